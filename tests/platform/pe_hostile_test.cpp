// Damaged and hostile PE files: the reader answers "nothing found" and never reads outside what
// it was given, loops or allocates without bound. Bytes are handed over in buffers of their
// exact size, so a sanitizer build catches any read past the end.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/icon_resource.h"
#include "platform/pe_file.h"
#include "platform/version_resource.h"
#include "support/pe_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Copies the string's characters byte for byte.
Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Writes value little-endian. at() throws on an offset past the end, so a wrong offset fails the
// test instead of writing outside the image.
void Patch32(Bytes& image, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) image.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}
// Writes value little-endian over 2 bytes.
void Patch16(Bytes& image, std::size_t at, uint16_t value) {
    image.at(at) = static_cast<uint8_t>(value);
    image.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

std::optional<Bytes> VersionOf(const Bytes& image) {
    Bytes exact(image);  // a buffer of exactly this size
    // shrink_to_fit asks for spare capacity to be dropped, so a read past size() falls outside the
    // allocation.
    exact.shrink_to_fit();
    return ReadVersionResourceFromBytes(exact);
}

// SetUp compiles version_full.rc, expects exactly one resource, builds a PE image holding just
// that resource section, and checks the unpatched image reads. Tests copy versionOnly_ before
// patching it.
class PeHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WindresAvailable()) << "binutils-mingw-w64 needed";
        std::vector<test::PeResource> resources;
        std::string error;
        ASSERT_TRUE(
            test::CompileResourceScript(test::FixturePath("platform/fixtures/pe/version_full.rc"),
                                        env_.Root(), resources, error))
            << error;
        ASSERT_EQ(resources.size(), 1u);
        versionOnly_ = ToBytes(test::BuildPeImage(
            test::BuildResourceSection(resources, test::kFixtureSectionRva), true));
        ASSERT_TRUE(VersionOf(versionOnly_));
    }

    // Offsets in versionOnly_ of the one-resource tree our writer lays out.
    static constexpr std::size_t kTree = test::kFixtureSectionFileOffset;
    // Each directory level is a 16-byte header plus one 8-byte entry, so levels sit 24 bytes
    // apart, and +20 is an entry's target field. The type directory is at +24, the name directory
    // at +48, and the data entry at +72, with its address first and its size 4 bytes after.
    static constexpr std::size_t kRootEntryTarget = kTree + 20;
    static constexpr std::size_t kTypeEntryTarget = kTree + 24 + 20;
    static constexpr std::size_t kLanguageEntryTarget = kTree + 48 + 20;
    static constexpr std::size_t kDataEntry = kTree + 72;

    test::ScratchEnv env_;
    Bytes versionOnly_;
};

TEST_F(PeHostileTest, EveryTruncationGivesNothingOrTheRightThing) {
    // Every length from 0 to one byte short of the whole file, for both the PE32+ and PE32 builds.
    // Any version found must equal the full one, and any icon must be 32 by 32 pixels.
    for (bool pe32Plus : {true, false}) {
        const fs::path file = test::BuildFixturePe("app_with_icon", pe32Plus, env_.Root() / "pe");
        const Bytes whole = ToBytes(test::ReadFileBytes(file));
        const auto fullVersion = VersionOf(whole);
        ASSERT_TRUE(fullVersion);
        for (std::size_t size = 0; size < whole.size(); ++size) {
            Bytes cut(whole.begin(), whole.begin() + size);
            cut.shrink_to_fit();
            auto version = ReadVersionResourceFromBytes(cut);
            if (version) {
                ASSERT_EQ(*version, *fullVersion) << "size " << size;
            }
            PeFile pe;
            if (pe.OpenBytes(cut)) {
                IconHandle icon = ReadFirstIcon(pe);
                if (icon) {
                    ASSERT_EQ(icon->argb.size(), 32u * 32u) << "size " << size;
                }
            }
        }
        // The same through the file reader: a file cut short is read, not overrun.
        const fs::path cutFile = env_.Root() / "cut.dll";
        // Half the file written to disk; the file reader must find no version.
        test::WriteFileBytes(cutFile, std::string(whole.begin(), whole.begin() + whole.size() / 2));
        EXPECT_EQ(ReadFileVersionResource(cutFile), std::nullopt);
    }
}

TEST_F(PeHostileTest, LoopingResourceTreeEnds) {
    struct Case {
        const char* what;
        std::size_t at;
        uint32_t target;
    };
    // The high bit marks a subdirectory target, with the offset from the tree's start below it. So
    // 0x80000000 | 24 aims at the type directory, and 0x80000000 alone aims at the root.
    const Case cases[] = {
        {"type directory is the root", kRootEntryTarget, 0x80000000u},
        {"name directory is the type directory", kTypeEntryTarget, 0x80000000u | 24},
        {"language entry points at its own directory", kLanguageEntryTarget, 0x80000000u | 48},
        {"language entry points back at the root", kLanguageEntryTarget, 0x80000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = versionOnly_;
        Patch32(image, c.at, c.target);
        EXPECT_EQ(VersionOf(image), std::nullopt);
    }
}

TEST_F(PeHostileTest, OffsetsAndSizesOutOfRange) {
    struct Case {
        const char* what;
        std::size_t at;
        uint32_t value;
        bool sixteenBits = false;
    };
    // The header offsets read as PE32+ fields with the PE header at 0x40. These are e_lfanew at
    // 0x3C, section count at 0x46 and optional-header size at 0x54. The resource entry of the data
    // directories is at 0x58 + 112 + 16. The first section's raw-data size is at 0x58 + 240 + 16
    // and its file offset at 0x58 + 240 + 20.
    const Case cases[] = {
        {"data far past the end", kDataEntry, 0x7FFFFFF0u},
        {"data straddling the end of the section", kDataEntry, test::kFixtureSectionRva + 0x1F0},
        {"data size of 4 GiB", kDataEntry + 4, 0xFFFFFFFFu},
        {"directory past the end", kRootEntryTarget, 0x80000000u | 0x7FFFFFF0u},
        {"data entry past the end", kLanguageEntryTarget, 0x7FFFFFF0u},
        {"65535 root entries", kTree + 14, 0xFFFF, true},
        {"PE header offset past the end", 0x3C, 0xFFFFFFF0u},
        {"65535 sections", 0x46, 0xFFFF, true},
        {"no optional header", 0x54, 0, true},
        {"resource directory outside every section", 0x58 + 112 + 16, 0x00F00000u},
        {"section data past the end of the file", 0x58 + 240 + 20, 0x7FFFFFF0u},
        {"section reaching past the end of the file", 0x58 + 240 + 16, 0xFFFFFFF0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = versionOnly_;
        if (c.sixteenBits) {
            Patch16(image, c.at, static_cast<uint16_t>(c.value));
        } else {
            Patch32(image, c.at, c.value);
        }
        auto version = VersionOf(image);
        // Cases are picked by their what text, so renaming a case changes which rule it is held
        // to.
        if (std::string(c.what) == "data size of 4 GiB" ||
            std::string(c.what) == "section reaching past the end of the file") {
            // The size is capped and the bytes that exist are read, no more.
            if (version) {
                EXPECT_LE(version->size(), 0xFFFFu);
            }
        } else {
            EXPECT_EQ(version, std::nullopt);
        }
    }
}

// Version blocks whose lengths lie: lookups stay inside the resource and end.
TEST(VersionBlockTest, LyingLengths) {
    // Builds a block with a 6-byte header of length, value length and type, then the key in
    // UTF-16LE and a null, padded to a multiple of 4. Example: "VS_VERSION_INFO" gives 6 + 30 + 2
    // = 38 bytes, padded to 40.
    auto block = [](uint16_t length, uint16_t valueLength, uint16_t type, std::u16string key) {
        Bytes out(6);
        Patch16(out, 0, length);
        Patch16(out, 2, valueLength);
        Patch16(out, 4, type);
        for (char16_t c : key) {
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
        out.push_back(0);
        out.push_back(0);
        while (out.size() % 4) out.push_back(0);
        return out;
    };
    Bytes root = block(0, 0, 0, u"VS_VERSION_INFO");
    Bytes child = block(0, 0, 1, u"StringFileInfo");
    Bytes resource = root;
    resource.insert(resource.end(), child.begin(), child.end());
    // Children of zero length, a root longer than its buffer, a key without an end.
    Patch16(resource, 0, static_cast<uint16_t>(resource.size()));
    EXPECT_EQ(QueryVersionValue(resource, u"\\StringFileInfo"), std::nullopt);
    Patch16(resource, 0, 0xFFFF);
    EXPECT_EQ(QueryVersionValue(resource, u"\\StringFileInfo"), std::nullopt);
    // The child's length is patched, and the child is found with empty bytes rather than read past
    // the end.
    Patch16(resource, root.size(), 0xFFFF);  // child claims more than there is
    auto value = QueryVersionValue(resource, u"\\StringFileInfo");
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->bytes.empty());

    // Length 40, value length 200 and type 1, then 34 'A' bytes with no null, so the key never
    // ends inside the 40 bytes.
    Bytes unterminated = {40, 0, 200, 0, 1, 0};
    for (int i = 0; i < 34; ++i) unterminated.push_back('A');
    EXPECT_EQ(QueryVersionValue(unterminated, u"\\AAAA"), std::nullopt);
    // The root path gives the root block itself with empty bytes, even though its key is
    // unterminated.
    auto rootValue = QueryVersionValue(unterminated, u"\\");
    ASSERT_TRUE(rootValue);
    EXPECT_TRUE(rootValue->bytes.empty());
    EXPECT_EQ(QueryFixedFileInfo(unterminated), std::nullopt);
    EXPECT_EQ(QueryVersionValue(Bytes{}, u"\\"), std::nullopt);
}

TEST(IconHostileTest, ImpossibleBitmaps) {
    // Builds a 40-byte bitmap header: header size, width, height, 1 plane, bits per pixel,
    // compression and colours used. No pixel data follows.
    auto header = [](int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                     uint32_t colors) {
        Bytes out(40);
        Patch32(out, 0, 40);
        Patch32(out, 4, static_cast<uint32_t>(width));
        Patch32(out, 8, static_cast<uint32_t>(height));
        Patch16(out, 12, 1);
        Patch16(out, 14, bits);
        Patch32(out, 16, compression);
        Patch32(out, 32, colors);
        return out;
    };
    struct Case {
        const char* what;
        Bytes entry;
    };
    // Icon headers give twice the image height, so a height of 1 leaves zero rows. "pixels
    // missing" has a valid header with no pixels after it, and "too short" has 12 bytes, fewer
    // than the header needs.
    const Case cases[] = {
        {"huge width", header(1 << 30, 64, 32, 0, 0)},
        {"negative height", header(32, -64, 32, 0, 0)},
        {"zero height", header(32, 1, 32, 0, 0)},
        {"seven bits", header(32, 64, 7, 0, 0)},
        {"compressed", header(32, 64, 8, 1, 0)},
        {"a million colours", header(32, 64, 8, 0, 1000000)},
        {"pixels missing", header(32, 64, 32, 0, 0)},
        {"header longer than the entry",
         [&] {
             Bytes b = header(1, 2, 32, 0, 0);
             Patch32(b, 0, 0x7FFFFFFF);
             return b;
         }()},
        {"too short", Bytes(12, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every impossible bitmap must decode to nullptr rather than an image.
        EXPECT_EQ(DecodeIconEntry(c.entry), nullptr);
    }
}

}  // namespace
}  // namespace updrift
