// Windows paths mapped into the prefix's drives and listed by pattern.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text.h"
#include "platform/windows_paths.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

namespace fs = std::filesystem;

// Each test gets a prefix with dosdevices links: c: points relatively at ../drive_c inside the
// prefix, and z: points absolutely at a separate zroot folder, so both kinds of link are
// exercised.
class WindowsPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(env_.Prefix() / "dosdevices");
        fs::create_directories(DriveC());
        fs::create_symlink("../drive_c", env_.Prefix() / "dosdevices" / "c:");
        fs::create_directories(env_.Root() / "zroot");
        fs::create_symlink(env_.Root() / "zroot", env_.Prefix() / "dosdevices" / "z:");
    }
    // Drive C's folder lives inside the prefix, which is where the c: link points.
    fs::path DriveC() const { return env_.Prefix() / "drive_c"; }
    void Touch(const fs::path& file) { test::WriteFileBytes(file, "x"); }

    // What the folder holds, in the order the file system lists it.
    std::vector<std::string> DiskOrder(const fs::path& folder) {
        std::vector<std::string> names;
        // Lists entries with readdir in the order the file system returns them, including . and
        // .., which the listing tests compare against.
        DIR* dir = opendir(folder.c_str());
        while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
        closedir(dir);
        return names;
    }

    test::ScratchEnv env_;
};

TEST_F(WindowsPathsTest, MapsThroughDrivesIgnoringCase) {
    const fs::path app = DriveC() / "Program Files" / "Vendor" / "App.exe";
    Touch(app);
    Touch(DriveC() / "windows" / "system32" / "kernel32.dll");
    Touch(env_.Prefix() / "outside.txt");
    Touch(env_.Root() / "zroot" / "etc" / "hosts");
    struct Case {
        std::u16string windowsPath;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {u"C:\\Program Files\\Vendor\\App.exe", app},
        {u"c:\\PROGRAM FILES\\vendor\\app.EXE", app},
        {u"C:/Program Files/Vendor/App.exe", app},
        {u"C:\\Program Files\\.\\..\\Program Files\\\\Vendor\\App.exe", app},
        {u"\\\\?\\C:\\Program Files\\Vendor\\App.exe", app},
        {u"C:\\WINDOWS\\System32\\KERNEL32.DLL",
         DriveC() / "windows" / "system32" / "kernel32.dll"},
        {u"C:\\", env_.Prefix() / "dosdevices" / "c:"},
        {u"Z:\\etc\\hosts", env_.Root() / "zroot" / "etc" / "hosts"},
        {u"C:\\..\\outside.txt", std::nullopt},  // ".." stops at the drive's root
        {u"C:\\Program Files\\Vendor\\App.exe\\more", std::nullopt},
        {u"C:\\Program Files\\Vendor\\Other.exe", std::nullopt},
        {u"D:\\Program Files", std::nullopt},
        {u"C:Program Files", std::nullopt},
        {u"Program Files\\Vendor", std::nullopt},
        {u"\\\\server\\share\\App.exe", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.windowsPath));
        auto mapped = MapWindowsPath(c.windowsPath);
        ASSERT_EQ(mapped.has_value(), c.expected.has_value());
        if (mapped) {
            EXPECT_TRUE(fs::equivalent(*mapped, *c.expected));
        }
    }
    // The disk's spelling is what the path ends up with.
    EXPECT_EQ(MapWindowsPath(u"c:\\program files\\VENDOR\\app.exe")->filename(), "App.exe");
}

TEST_F(WindowsPathsTest, MissingPrefixHasNoDrives) {
    env_.Set("WINEPREFIX", (env_.Root() / "nowhere").string());
    // Without a prefix there is no dosdevices folder, so neither mapping nor listing finds a
    // drive.
    EXPECT_EQ(MapWindowsPath(u"C:\\"), std::nullopt);
    std::vector<DirectoryMatch> out;
    EXPECT_FALSE(ListDirectoryMatches(u"C:\\*", out));
}

TEST_F(WindowsPathsTest, WildcardMatching) {
    struct Case {
        std::u16string pattern, name;
        bool matches;
    };
    // Matching folds ASCII case; a pattern ending in .* also matches a name with no dot, as
    // setup.* against Setup shows, and *.* matches any name.
    const Case cases[] = {
        {u"*", u"anything.at.all", true},
        {u"*.exe", u"APP.EXE", true},
        {u"*.exe", u"app.exe.txt", false},
        {u"*.exe", u"exe", false},
        {u"app?.exe", u"app1.exe", true},
        {u"app?.exe", u"app12.exe", false},
        {u"a*b*c", u"aXbYbZc", true},
        {u"a*b*c", u"aXbYbZ", false},
        {u"*abc*", u"xxabxabcx", true},
        {u"*.*", u"noext", true},
        {u"setup.*", u"Setup", true},
        {u"setup.*", u"Setup.msi", true},
        {u"setup.*", u"Setupx", false},
        {u"\u00e9*", u"\u00c9t\u00e9", false},  // only ASCII letters fold
        {u"\u00e9*", u"\u00e9t\u00e9", true},
        {u"?", u"", false},
        {u"**", u"", true},
        {u"", u"a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern) + " / " + Utf16ToUtf8(c.name));
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches);
    }
    // A long run of stars against a long non-matching name still ends promptly.
    EXPECT_FALSE(MatchesWildcard(std::u16string(200, u'*') + u"b", std::u16string(5000, u'a')));
}

TEST_F(WindowsPathsTest, ListsMatchesInDiskOrderWithDiskNames) {
    const fs::path folder = DriveC() / "Tools";
    for (const char* name : {"b.exe", "A.EXE", "c.exe.txt", "noext", "Zeta.Exe", "d.dll"}) {
        Touch(folder / name);
    }
    fs::create_directories(folder / "sub.exe");
    fs::create_directories(DriveC() / "Elsewhere");
    fs::create_directory_symlink(DriveC() / "Elsewhere", folder / "link.exe");

    std::vector<std::string> expected;
    // The expected names come from the same matcher applied to the raw disk order, so the check
    // pins the listing's order and spelling rather than a sorted result.
    for (const auto& name : DiskOrder(folder)) {
        if (MatchesWildcard(u"*.exe", Utf8ToUtf16(name)))
            expected.push_back(name);
    }
    ASSERT_EQ(expected.size(), 5u);  // b, A, Zeta, sub, link

    std::vector<DirectoryMatch> out;
    ASSERT_TRUE(ListDirectoryMatches(u"c:\\TOOLS\\*.EXE", out));
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(Utf16ToUtf8(out[i].name), expected[i]);
        const bool folderEntry = expected[i] == "sub.exe" || expected[i] == "link.exe";
        // A real folder and a symlink to a folder are both reported as directories.
        EXPECT_EQ(out[i].isDirectory, folderEntry) << expected[i];
    }

    ASSERT_TRUE(ListDirectoryMatches(u"C:\\Tools\\*", out));
    std::vector<std::string> all;
    for (const auto& entry : out) all.push_back(Utf16ToUtf8(entry.name));
    EXPECT_EQ(all, DiskOrder(folder));  // "." and ".." included, as listed
    EXPECT_NE(std::find(all.begin(), all.end(), ".."), all.end());

    // A pattern with no wildcard lists its single match under the disk spelling.
    ASSERT_TRUE(ListDirectoryMatches(u"C:\\Tools\\a.exe", out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, u"A.EXE");
}

TEST_F(WindowsPathsTest, ListingThatCannotStart) {
    Touch(DriveC() / "Tools" / "a.exe");
    std::vector<DirectoryMatch> out;
    // No match, a missing folder, an empty last component, a file used as a folder, a wildcard in
    // a folder component, and a pattern with no drive all return false and leave out empty.
    for (const char16_t* pattern : {u"C:\\Tools\\*.msi", u"C:\\Missing\\*", u"C:\\Tools\\",
                                    u"C:\\Tools\\a.exe\\*", u"C:\\T*\\a.exe", u"*.exe"}) {
        SCOPED_TRACE(Utf16ToUtf8(pattern));
        EXPECT_FALSE(ListDirectoryMatches(pattern, out));
        EXPECT_TRUE(out.empty());
    }
    // A stop flag that is already set makes the listing give up and return false.
    StopFlag stop{true};
    EXPECT_FALSE(ListDirectoryMatches(u"C:\\Tools\\*", out, &stop));
}

TEST_F(WindowsPathsTest, NamesWindowsCannotHold) {
    // Linux allows "*", "?" and "\" in names; they come back as private characters, so they
    // never act as wildcards or separators, and map back to the same file.
    const fs::path folder = DriveC() / "odd";
    Touch(folder / "star*name");
    Touch(folder / "back\\slash");
    Touch(folder / "plain");
    std::vector<DirectoryMatch> out;
    ASSERT_TRUE(ListDirectoryMatches(u"C:\\odd\\star*", out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, u"star\uF02Aname");
    auto mapped = MapWindowsPath(u"C:\\odd\\" + out[0].name);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->filename(), "star*name");
    ASSERT_TRUE(ListDirectoryMatches(u"C:\\odd\\back*", out));
    EXPECT_EQ(out[0].name, u"back\uF05Cslash");
    EXPECT_TRUE(MapWindowsPath(u"C:\\odd\\back\uF05Cslash"));
    // A literal * in a path does not reach the oddly named file; only the private character maps
    // to it.
    EXPECT_FALSE(MapWindowsPath(u"C:\\odd\\star*name"));
}

}  // namespace
}  // namespace updrift
