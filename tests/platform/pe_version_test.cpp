// Version resources read from PE files that windres and our writer (or the mingw-w64 linker)
// made from the resource scripts in fixtures/pe.
#include <gtest/gtest.h>

#include <optional>

#include "core/text.h"
#include "platform/pe_file.h"
#include "platform/version_resource.h"
#include "support/pe_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;
using test::BuildFixturePe;

std::string VersionText(const FixedFileInfo& info) {
    return std::to_string(info.fileVersionMS >> 16) + "." +
           std::to_string(info.fileVersionMS & 0xFFFF) + "." +
           std::to_string(info.fileVersionLS >> 16) + "." +
           std::to_string(info.fileVersionLS & 0xFFFF);
}

class PeVersionTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ASSERT_TRUE(test::WindresAvailable()) << "binutils-mingw-w64 needed"; }
    fs::path Build(const std::string& name) {
        return BuildFixturePe(name, GetParam(), env_.Root() / "pe");
    }
    test::ScratchEnv env_;
};

TEST_P(PeVersionTest, ReadsFixedInfoAndStringsByPath) {
    const fs::path file = Build("version_full");
    PeFile pe;
    ASSERT_TRUE(pe.Open(file));
    // A true parameter builds a PE32+ image, so Is64Bit must agree with it.
    EXPECT_EQ(pe.Is64Bit(), GetParam());

    auto resource = ReadFileVersionResource(file);
    ASSERT_TRUE(resource);
    auto fixed = QueryFixedFileInfo(*resource);
    ASSERT_TRUE(fixed);
    // 0xFEEF04BD is the signature that opens every VS_FIXEDFILEINFO block.
    EXPECT_EQ(fixed->signature, 0xFEEF04BDu);
    EXPECT_EQ(VersionText(*fixed), "1.2.3.4");  // not the product version, not the string

    struct Case {
        std::u16string path;
        std::optional<std::u16string> expected;
    };
    // The lookup ignores case and accepts a missing leading backslash; a name must match whole (so
    // "Product" and "ProductNameX" fail), the language block must exist, and nothing may follow a
    // string value.
    const Case cases[] = {
        {u"\\StringFileInfo\\040904b0\\ProductName", u"Road Runner"},
        {u"\\StringFileInfo\\040904b0\\CompanyName", u"Acme Corporation"},
        {u"\\STRINGFILEINFO\\040904B0\\companyname", u"Acme Corporation"},
        {u"StringFileInfo\\040904b0\\FileVersion", u"7.7.7.7"},
        {u"\\StringFileInfo\\040904b0\\Product", std::nullopt},
        {u"\\StringFileInfo\\040904b0\\ProductNameX", std::nullopt},
        {u"\\StringFileInfo\\040704b0\\ProductName", std::nullopt},
        {u"\\StringFileInfo\\040904b0\\ProductName\\Deeper", std::nullopt},
        {u"\\VarFileInfo\\Missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.path));
        EXPECT_EQ(QueryVersionString(*resource, c.path), c.expected);
    }
    auto table = QueryTranslations(*resource);
    ASSERT_TRUE(table);
    // One pair: language 0x0409 with code page 1200.
    EXPECT_EQ(*table, (std::vector<std::pair<uint16_t, uint16_t>>{{0x0409, 1200}}));
}

TEST_P(PeVersionTest, TranslationTablesAsWritten) {
    using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;
    auto second = ReadFileVersionResource(Build("version_second_pair"));
    ASSERT_TRUE(second);
    // Pairs come back in the order they were written, not sorted.
    EXPECT_EQ(QueryTranslations(*second), (Pairs{{0x0407, 1252}, {0x0409, 1200}}));
    // 0x04e4 is code page 1252, so this block matches the first translation pair.
    EXPECT_EQ(QueryVersionString(*second, u"\\StringFileInfo\\040704e4\\CompanyName"),
              u"Erste Firma");
    // A name missing from the 040704e4 block yields nullopt rather than a value from another
    // block.
    EXPECT_EQ(QueryVersionString(*second, u"\\StringFileInfo\\040704e4\\ProductName"),
              std::nullopt);

    auto none = ReadFileVersionResource(Build("version_no_translation"));
    ASSERT_TRUE(none);
    // Without a Translation value the table is nullopt, yet strings stay reachable through an
    // explicit block path.
    EXPECT_EQ(QueryTranslations(*none), std::nullopt);
    EXPECT_EQ(QueryVersionString(*none, u"\\StringFileInfo\\040904e4\\ProductName"),
              u"Default Block Product");
}

TEST_P(PeVersionTest, PrefersEnglishAmongSeveralLanguages) {
    auto resource = ReadFileVersionResource(Build("version_languages"));
    ASSERT_TRUE(resource);
    auto fixed = QueryFixedFileInfo(*resource);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(VersionText(*fixed), "5.0.0.2");
    EXPECT_EQ(QueryVersionString(*resource, u"\\StringFileInfo\\040904b0\\ProductName"),
              u"English");
}

TEST_P(PeVersionTest, NoVersionResource) {
    EXPECT_EQ(ReadFileVersionResource(Build("icon_only")), std::nullopt);
    // An image without any resources at all.
    const fs::path bare = env_.Root() / "bare.dll";
    // An empty resource string builds an image with no resource section, which PeFile::Open
    // rejects.
    test::WriteFileBytes(bare, test::BuildPeImage("", GetParam()));
    PeFile pe;
    EXPECT_FALSE(pe.Open(bare));
    EXPECT_EQ(ReadFileVersionResource(bare), std::nullopt);
    EXPECT_EQ(ReadFileVersionResource(env_.Root() / "missing.dll"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Formats, PeVersionTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pe32Plus" : "Pe32"; });

// The linker lays a resource section out its own way; the reader must not depend on ours.
TEST(PeLinkedTest, ReadsWhatTheLinkerMade) {
    // This test has no fixture SetUp, so it checks windres itself.
    ASSERT_TRUE(test::WindresAvailable());
    test::ScratchEnv env;
    const fs::path dll = env.Root() / "linked.dll";
    std::string error;
    // The rc script is compiled and linked into a DLL; on failure the reason is left in error and
    // streamed into the message.
    ASSERT_TRUE(test::LinkPeFromScript(test::FixturePath("platform/fixtures/pe/version_full.rc"),
                                       env.Root(), env.Root(), dll, error))
        << error;
    auto resource = ReadFileVersionResource(dll);
    ASSERT_TRUE(resource);
    auto fixed = QueryFixedFileInfo(*resource);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(VersionText(*fixed), "1.2.3.4");
    EXPECT_EQ(QueryVersionString(*resource, u"\\StringFileInfo\\040904b0\\ProductName"),
              u"Road Runner");
}

}  // namespace
}  // namespace updrift
