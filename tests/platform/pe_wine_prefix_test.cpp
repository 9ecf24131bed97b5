// Every PE file of a freshly made Wine prefix, read by our PE reader and by windres: file
// version, translation table, product and company names must agree. Runs where Wine is
// installed; UPDRIFT_TEST_WINE_PREFIX may name a prefix made earlier, else one is made here.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/text.h"
#include "platform/icon_resource.h"
#include "platform/version_resource.h"
#include "support/pe_fixture.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;

// A VERSIONINFO statement as windres writes it back out.
struct RcVersion {
    // The LANGID taken from the most recent LANGUAGE line before this VERSIONINFO.
    uint16_t language = 0;
    std::string fileVersion;
    std::vector<std::pair<uint16_t, uint16_t>> translations;
    std::map<std::string, std::map<std::string, std::u16string>> strings;  // block -> name -> text
};

struct RcFile {
    // One entry per top-level VERSIONINFO, in the order they appear in windres's output.
    std::vector<RcVersion> versions;
    bool hasIconGroup = false;
};

// One string literal of windres's output, narrow or L"...", with its escapes.
std::u16string Unquote(std::string_view text, std::size_t& at) {
    // On entry `at` points at the L prefix or the opening quote; on return it points just past the
    // closing quote, so the caller can read adjacent literals one after another.
    std::u16string out;
    const bool wide = text[at] == 'L';
    if (wide)
        ++at;
    ++at;  // opening quote
    while (at < text.size()) {
        char c = text[at++];
        if (c == '"') {
            // Two quotes in a row stand for one literal quote inside the string.
            if (at < text.size() && text[at] == '"') {
                out.push_back(u'"');
                ++at;
                continue;
            }
            break;
        }
        if (c != '\\') {
            // Other characters are widened byte by byte, with no UTF-8 decoding.
            out.push_back(static_cast<unsigned char>(c));
            continue;
        }
        char e = text[at++];
        switch (e) {
            case 'n':
                out.push_back(u'\n');
                break;
            case 'r':
                out.push_back(u'\r');
                break;
            case 't':
                out.push_back(u'\t');
                break;
            case 'a':
                out.push_back(u'\a');
                break;
            case 'b':
                out.push_back(u'\b');
                break;
            case 'f':
                out.push_back(u'\f');
                break;
            case 'v':
                out.push_back(u'\v');
                break;
            case 'x': {
                unsigned value = 0;
                int digits = 0;
                // A \x escape takes at most 2 hex digits in a narrow literal and 4 in an L
                // literal, stopping early at the first non-hex character.
                while (digits < (wide ? 4 : 2) && at < text.size() && std::isxdigit(text[at])) {
                    value = value * 16 + std::stoi(std::string(1, text[at++]), nullptr, 16);
                    ++digits;
                }
                out.push_back(static_cast<char16_t>(value));
                break;
            }
            default:
                // An octal escape takes up to three digits in all, so \101 gives 65.
                if (e >= '0' && e <= '7') {
                    unsigned value = e - '0';
                    for (int i = 0; i < 2 && at < text.size() && text[at] >= '0' && text[at] <= '7';
                         ++i) {
                        value = value * 8 + (text[at++] - '0');
                    }
                    out.push_back(static_cast<char16_t>(value));
                } else {
                    // Any other escaped character, such as a backslash or a quote, is kept as
                    // itself.
                    out.push_back(static_cast<unsigned char>(e));
                }
        }
    }
    return out;
}

// The script is read one line at a time: the LANGUAGE last seen is remembered, an unindented
// VERSIONINFO line opens a record, and a line that is exactly "END" closes it; nested END lines
// are indented, so they do not close it.
RcFile ParseRc(const std::string& rc) {
    RcFile file;
    std::istringstream in(rc);
    std::string line;
    uint16_t language = 0;
    RcVersion* current = nullptr;
    std::string block;
    while (std::getline(in, line)) {
        unsigned primary = 0, sub = 0;
        if (std::sscanf(line.c_str(), "LANGUAGE %u, %u", &primary, &sub) == 2) {
            // The LANGID is the sublanguage shifted left by 10 bits, OR-ed with the primary
            // language; "LANGUAGE 9, 1" gives 0x0409.
            language = static_cast<uint16_t>((sub << 10) | primary);
        } else if (line.find(" 14 /* RT_GROUP_ICON */") != std::string::npos) {
            file.hasIconGroup = true;
        } else if (line.find(" VERSIONINFO") != std::string::npos && line[0] != ' ') {
            file.versions.emplace_back();
            current = &file.versions.back();
            current->language = language;
        } else if (current && line == "END") {
            current = nullptr;
        } else if (current) {
            unsigned a, b, c, d;
            std::size_t quote = line.find('"');
            if (std::sscanf(line.c_str(), " FILEVERSION %u, %u, %u, %u", &a, &b, &c, &d) == 4) {
                current->fileVersion = std::to_string(a) + "." + std::to_string(b) + "." +
                                       std::to_string(c) + "." + std::to_string(d);
            } else if (line.find("BLOCK \"") != std::string::npos) {
                // Both the StringFileInfo BLOCK and the language BLOCK pass through here, and the
                // inner one is seen last, so VALUE lines are stored under the language key, for
                // example "040904b0".
                block = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
            } else if (line.find("VALUE \"Translation\",") != std::string::npos) {
                // Numbers after the first comma are parsed with base 0, so 0x0409 reads as hex and
                // 1200 as decimal; they are taken in pairs, and an odd number left over is
                // dropped.
                std::istringstream values(line.substr(line.find(',') + 1));
                std::string item;
                std::vector<unsigned> numbers;
                while (std::getline(values, item, ','))
                    numbers.push_back(std::stoul(item, nullptr, 0));
                for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
                    current->translations.emplace_back(numbers[i], numbers[i + 1]);
                }
            } else if (line.find("VALUE \"") != std::string::npos) {
                const std::string name =
                    line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
                // The value may be several adjacent literals, narrow or L, separated by spaces;
                // they are joined until something other than a literal appears.
                std::size_t at = line.find(',', quote) + 1;
                std::u16string value;
                while (at < line.size()) {
                    while (at < line.size() && line[at] == ' ') ++at;
                    if (at >= line.size() || (line[at] != '"' && line[at] != 'L'))
                        break;
                    value += Unquote(line, at);
                }
                // Text ends at its first zero, as the tool reads it.
                value = value.substr(0, value.find(u'\0'));
                current->strings[block][name] = value;
            }
        }
    }
    return file;
}

// The neutral language 0x0000 is tried first, then 0x0409, then 0x0009, each across all records;
// otherwise the first record is used, and nullptr is returned only when there is none.
const RcVersion* Preferred(const RcFile& file) {
    for (uint16_t language : {0x0000, 0x0409, 0x0009}) {
        for (const auto& version : file.versions) {
            if (version.language == language)
                return &version;
        }
    }
    return file.versions.empty() ? nullptr : &file.versions.front();
}

// The file counts as PE when its first 64 bytes start with "MZ" and the offset stored at 0x3C
// points to "PE\0\0"; a file shorter than 64 bytes is rejected.
bool IsPeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char dos[64] = {};
    if (!in.read(dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    uint32_t offset = 0;
    std::memcpy(&offset, dos + 0x3C, 4);
    char signature[4] = {};
    in.seekg(offset);
    return in.read(signature, 4) && std::memcmp(signature, "PE\0\0", 4) == 0;
}

fs::path MakePrefix(const fs::path& where) {
    fs::path log = where.parent_path() / "wineboot.log";
    // WINEPREFIX is set for the whole process, so the wine, wineboot and wineserver calls below
    // all act on this directory.
    setenv("WINEPREFIX", where.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    const bool made = test::RunProgram({"wine", "wineboot", "-i"}, log);
    // wineserver -w waits for the server to exit, so the prefix is fully written before it is
    // scanned.
    test::RunProgram({"wineserver", "-w"}, "/dev/null");
    if (!made)
        ADD_FAILURE() << "wineboot failed: " << test::ReadFileBytes(log);
    return where;
}

TEST(PeWinePrefixTest, AgreesWithWindresOnEveryPeFile) {
    if (!test::RunProgram({"wine", "--version"}, "/dev/null"))
        GTEST_SKIP() << "Wine not installed";
    ASSERT_TRUE(test::WindresAvailable());
    test::ScratchEnv env;
    env.Set("WINEDEBUG", "-all");
    const char* given = std::getenv("UPDRIFT_TEST_WINE_PREFIX");
    // An empty UPDRIFT_TEST_WINE_PREFIX is treated as unset, and a fresh prefix is made.
    const fs::path prefix = given && *given ? fs::path(given) : MakePrefix(env.Root() / "wine");
    ASSERT_TRUE(fs::is_directory(prefix / "drive_c"));

    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(prefix / "drive_c"); it != fs::end(it); ++it) {
        // Symlinked entries are left out, so only regular files in the tree are read.
        if (it->is_regular_file() && !it->is_symlink() && IsPeFile(it->path())) {
            files.push_back(it->path());
        }
    }
    // Asking for more than 100 PE files shows that a full prefix was scanned.
    ASSERT_GT(files.size(), 100u);

    // windres is the slow part; run it on two files at a time.
    std::vector<std::string> outputs(files.size());
    // Each thread claims the next index with next++, so every file goes to exactly one thread and
    // each outputs[i] has a single writer; the per-index file name keeps the two windres runs
    // apart.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            const fs::path out = env.Root() / ("rc" + std::to_string(i) + ".txt");
            // -J coff reads the PE file, and -O rc writes the resources back out as a script for
            // ParseRc.
            test::RunProgram({"x86_64-w64-mingw32-windres", "-J", "coff", "-i", files[i].string(),
                              "-O", "rc", "-o", out.string()},
                             out.string() + ".log");
            outputs[i] = test::ReadFileBytes(out);
            fs::remove(out);
        }
    };
    std::thread helper(work);
    // The calling thread works as the second worker, and join finishes before any output is read.
    work();
    helper.join();

    std::size_t withVersion = 0, withIcon = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        const RcFile rc = ParseRc(outputs[i]);
        const RcVersion* expected = Preferred(rc);
        auto resource = ReadFileVersionResource(files[i]);
        // Our reader must find a version resource exactly when windres lists at least one
        // VERSIONINFO.
        ASSERT_EQ(resource.has_value(), expected != nullptr);
        if (rc.hasIconGroup) {
            // Wine's icon groups all hold bitmap entries besides any PNG ones.
            IconHandle icon = ReadFirstIconOfFile(files[i]);
            EXPECT_NE(icon, nullptr);
            withIcon += icon != nullptr;
        } else {
            EXPECT_EQ(ReadFirstIconOfFile(files[i]), nullptr);
        }
        if (!expected)
            continue;
        ++withVersion;
        auto fixed = QueryFixedFileInfo(*resource);
        ASSERT_TRUE(fixed);
        // The same split into four 16-bit parts as in the version test, for comparison with
        // FILEVERSION.
        const std::string version = std::to_string(fixed->fileVersionMS >> 16) + "." +
                                    std::to_string(fixed->fileVersionMS & 0xFFFF) + "." +
                                    std::to_string(fixed->fileVersionLS >> 16) + "." +
                                    std::to_string(fixed->fileVersionLS & 0xFFFF);
        EXPECT_EQ(version, expected->fileVersion);
        if (expected->translations.empty()) {
            // Windres listing no Translation value means our table must be nullopt, not an empty
            // list.
            EXPECT_EQ(QueryTranslations(*resource), std::nullopt);
        } else {
            EXPECT_EQ(QueryTranslations(*resource), expected->translations);
        }
        // For each block windres listed, three names are compared; a name windres lacks must be
        // nullopt from our reader as well.
        for (const auto& [block, values] : expected->strings) {
            for (const char* name : {"ProductName", "CompanyName", "FileVersion"}) {
                auto ours = QueryVersionString(
                    *resource, Utf8ToUtf16("\\StringFileInfo\\" + block + "\\" + name));
                auto theirs = values.find(name);
                if (theirs == values.end()) {
                    EXPECT_EQ(ours, std::nullopt) << block << " " << name;
                } else {
                    EXPECT_EQ(ours, theirs->second) << block << " " << name;
                }
            }
        }
    }
    // Sanity of the comparison itself: Wine's programs carry both.
    EXPECT_GT(withVersion, 100u);
    // Fewer decoded icons than this would mean the icon comparison hardly ran.
    EXPECT_GT(withIcon, 10u);
    std::printf("%zu PE files, %zu with a version resource, %zu icons decoded\n", files.size(),
                withVersion, withIcon);
}

}  // namespace
}  // namespace updrift
