// The store of detected programs and reported releases: keys, order, replacement, field widths
// and the icons the records hold.
#include <gtest/gtest.h>

#include "core/text.h"
#include "detection/program_store.h"

namespace updrift {
namespace {

// Each call makes a fresh shared icon whose resourceId lets a test tell which put supplied a
// record's icon.
IconHandle Icon(int id) {
    auto icon = std::make_shared<IconImage>();
    icon->resourceId = id;
    return icon;
}

// Collects product names in the map's iteration order, which is the order of its keys.
std::vector<std::u16string> DetectedNames(const ProgramStore& store) {
    std::vector<std::u16string> names;
    for (const auto& [key, record] : store.detectedPrograms)
        names.push_back(record->productName.Str());
    return names;
}

// MakeProgramKey upper-cases only a to z and leaves é, digits and punctuation as they are. The
// second half shows that PutDetected folds names the same way, so a differently cased name
// replaces the record instead of adding one.
TEST(ProgramStoreTest, KeysFoldOnlyAsciiLetters) {
    struct Case {
        std::u16string name;
        std::u16string key;
    };
    const Case cases[] = {
        {u"Foo Editor", u"FOO EDITOR"},
        {u"caf\u00e9 2.0", u"CAF\u00e9 2.0"},
        {u"\u00e9t\u00e9", u"\u00e9T\u00e9"},
        {u"a_b-[z]", u"A_B-[Z]"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeProgramKey(c.name), c.key) << Utf16ToUtf8(c.name);

    ProgramStore store;
    ASSERT_TRUE(PutDetected(store, KIND_REG, u"Foo Editor", u"Foo Inc", u"1.0", Icon(1)));
    DetectedProgram* replaced =
        PutDetected(store, KIND_FILE, u"FOO EDITOR", u"Foo Ltd", u"2.0", Icon(2));
    ASSERT_TRUE(replaced);
    ASSERT_EQ(store.detectedPrograms.size(), 1u);
    // The query is folded as well, so the lower-case spelling finds the record.
    EXPECT_EQ(FindDetected(store, u"foo editor", false), replaced);
    // The last put decides everything, the spelling of the name included.
    EXPECT_EQ(replaced->productName, u"FOO EDITOR");
    EXPECT_EQ(replaced->kind, KIND_FILE);
    EXPECT_EQ(replaced->publisher, u"Foo Ltd");
    EXPECT_EQ(replaced->version, u"2.0");
    EXPECT_EQ(replaced->icon->resourceId, 2);
    // A record just put is in use, which FindDetected with false requires.
    EXPECT_EQ(replaced->inUse, 1);

    // Letters outside a-z keep their case: two records.
    PutDetected(store, KIND_REG, u"\u00e9diteur", u"", u"1", nullptr);
    PutDetected(store, KIND_REG, u"\u00c9diteur", u"", u"2", nullptr);
    EXPECT_EQ(store.detectedPrograms.size(), 3u);
    // Only the record put as "Éditeur" has the key "ÉDITEUR", because é is not folded to É.
    EXPECT_EQ(FindDetected(store, u"\u00c9DITEUR", false)->version, u"2");
}

TEST(ProgramStoreTest, IteratesInCodeUnitOrderOfKeys) {
    ProgramStore store;
    // Every name is put with the same kind and empty fields, so only the key decides the order.
    for (const char16_t* name : {u"Zeta", u"A_B", u"alpha", u"AB", u"\u00e9clair", u"Z", u"ab c"}) {
        PutDetected(store, KIND_FILE, name, u"", u"", nullptr);
    }
    // Upper-cased keys, compared unit by unit: "AB" is a prefix of "AB C"; "ALPHA" < "A_B"
    // because "L" (0x4C) < "_" (0x5F) < "a"; "\u00e9" (0xE9) is above every ASCII letter.
    const std::vector<std::u16string> expected = {u"AB", u"ab c", u"alpha",      u"A_B",
                                                  u"Z",  u"Zeta", u"\u00e9clair"};
    EXPECT_EQ(DetectedNames(store), expected);
}

// Every put with an empty name returns null and stores nothing, lookups for empty or unknown names
// return null, and clearing an empty store still returns 1.
TEST(ProgramStoreTest, EmptyNamesStoreNothing) {
    ProgramStore store;
    EXPECT_EQ(PutDetected(store, KIND_FILE, u"", u"Pub", u"1", Icon(1)), nullptr);
    // The view is four units long but is read only up to its leading zero, so the name counts as
    // empty.
    EXPECT_EQ(PutDetected(store, KIND_FILE, std::u16string_view(u"\0abc", 4), u"", u"", nullptr),
              nullptr);
    EXPECT_EQ(PutRelease(store, u"", u"1", u"id", nullptr), nullptr);
    EXPECT_TRUE(store.detectedPrograms.empty());
    EXPECT_TRUE(store.reportedReleases.empty());
    EXPECT_EQ(FindDetected(store, u"", true), nullptr);
    EXPECT_EQ(FindRelease(store, u""), nullptr);
    EXPECT_EQ(FindDetected(store, u"Nothing", true), nullptr);
    EXPECT_EQ(ClearDetected(store), 1);
    EXPECT_EQ(ClearReleases(store), 1);
}

// FindDetected's last argument decides whether records with inUse 0 are matched too.
TEST(ProgramStoreTest, RecordsNotInUseCountOnlyWhenAsked) {
    ProgramStore store;
    DetectedProgram* record = PutDetected(store, KIND_FILE, u"Tool", u"", u"", nullptr);
    record->inUse = 0;
    EXPECT_EQ(FindDetected(store, u"TOOL", false), nullptr);
    EXPECT_EQ(FindDetected(store, u"TOOL", true), record);
}

// Product names and publishers are cut to 255 units, and versions and release ids to 31. The name
// array still has a terminating zero at index 255.
TEST(ProgramStoreTest, LongTextsAreCutToTheirFields) {
    ProgramStore store;
    const std::u16string longName(300, u'n');
    const std::u16string longVersion = u"1.2.3.4-build-0123456789-abcdefghij";
    DetectedProgram* record =
        PutDetected(store, KIND_REG, longName, std::u16string(400, u'p'), longVersion, nullptr);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->productName.View(), longName.substr(0, 255));
    EXPECT_EQ(record->publisher.Length(), 255u);
    EXPECT_EQ(record->version.View(), longVersion.substr(0, 31));
    EXPECT_EQ(record->productName.units[255], u'\0');
    // Found again both by the name as given and as the record reports it.
    EXPECT_EQ(FindDetected(store, longName, false), record);
    EXPECT_EQ(FindDetected(store, record->productName.View(), false), record);

    ReportedRelease* release = PutRelease(store, record->productName.View(), longVersion,
                                          std::u16string(40, u'r'), nullptr);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version.Length(), 31u);
    EXPECT_EQ(release->releaseId.View(), std::u16string(31, u'r'));
}

// How the tracking result applies releases: only for detected products, with their icon.
ReportedRelease* ApplyResultItem(ProgramStore& store, std::u16string_view name,
                                 std::u16string_view version, std::u16string_view id) {
    // Only a detected record in use can carry a release, and the release receives that record's
    // icon handle.
    DetectedProgram* detected = FindDetected(store, name, false);
    if (!detected)
        return nullptr;
    return PutRelease(store, name, version, id, detected->icon);
}

TEST(ProgramStoreTest, ReleasesFollowDetectedProgramsAndKeepTheirIcon) {
    ProgramStore store;
    PutDetected(store, KIND_FILE, u"Foo Editor", u"Foo", u"1.0", Icon(7));
    // Bar Viewer was never detected, so no release is stored.
    EXPECT_EQ(ApplyResultItem(store, u"Bar Viewer", u"2.0", u"55"), nullptr);
    EXPECT_TRUE(store.reportedReleases.empty());

    ASSERT_TRUE(ApplyResultItem(store, u"FOO EDITOR", u"1.1", u"100"));
    // A second result for the same product in another case replaces the first release, and its
    // name takes the last spelling.
    ReportedRelease* second = ApplyResultItem(store, u"foo editor", u"1.2", u"101");
    ASSERT_TRUE(second);
    ASSERT_EQ(store.reportedReleases.size(), 1u);
    EXPECT_EQ(FindRelease(store, u"Foo Editor"), second);
    EXPECT_EQ(second->productName, u"foo editor");
    EXPECT_EQ(second->version, u"1.2");
    EXPECT_EQ(second->releaseId, u"101");

    // The release's icon stays valid when the program's icon is replaced or the detected
    // records go first.
    const IconImage* shown = second->icon.get();
    ASSERT_NE(shown, nullptr);
    PutDetected(store, KIND_FILE, u"Foo Editor", u"Foo", u"1.0", Icon(8));
    EXPECT_EQ(FindDetected(store, u"Foo Editor", false)->icon->resourceId, 8);
    EXPECT_EQ(ClearDetected(store), 1);
    EXPECT_TRUE(store.detectedPrograms.empty());
    EXPECT_EQ(second->icon.get(), shown);
    EXPECT_EQ(second->icon->resourceId, 7);
    EXPECT_EQ(ClearReleases(store), 1);
    EXPECT_TRUE(store.reportedReleases.empty());
}

// Once the first icon is moved in, the store holds its only reference, so replacing it must free
// it.
TEST(ProgramStoreTest, ReplacedIconIsReleased) {
    ProgramStore store;
    IconHandle first = Icon(1);
    std::weak_ptr<const IconImage> watch = first;
    PutDetected(store, KIND_REG, u"App", u"", u"", std::move(first));
    PutDetected(store, KIND_REG, u"App", u"", u"", Icon(2));
    EXPECT_TRUE(watch.expired());
    IconHandle same = Icon(3);
    PutDetected(store, KIND_REG, u"App", u"", u"", same);
    PutDetected(store, KIND_REG, u"App", u"", u"", same);  // the same icon again stays alive
    EXPECT_EQ(FindDetected(store, u"App", false)->icon, same);
}

}  // namespace
}  // namespace updrift
