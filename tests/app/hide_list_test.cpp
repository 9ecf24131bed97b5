/*
 * Checks the bar-delimited hide lists: removing and appending whole entries, building a list from
 * row values, and turning a row's release id and program name into a row choice and back. The
 * table tests copy each case's list, call the function on the copy, and compare both the returned
 * flag and the edited list. A non-empty list is always expected in the form "|a|b|", and a list
 * emptied of its last entry is expected as "" rather than "|".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/hide_list.h"

namespace updrift {
namespace {

// One row of the removal table: the list before the call, the value to remove, the list expected
// afterwards, and whether the call should report a removal.
struct RemoveCase {
    const char* label;
    std::u16string list;
    std::u16string value;
    std::u16string expected;
    bool removed;
};

// Only the first whole entry equal to the value leaves, and the bars around it are shared with its
// neighbours, so "|a|b|c|" minus "b" is "|a|c|". Matching is exact and case-sensitive, so "b"
// inside "|abc|" and "firefox" against "|Firefox|" both fail and leave the list unchanged.
TEST(RemoveHideEntry, KeepsTheBarFormAroundTheRemovedEntry) {
    const std::vector<RemoveCase> cases = {
        {"first", u"|a|b|c|", u"a", u"|b|c|", true},
        {"middle", u"|a|b|c|", u"b", u"|a|c|", true},
        {"last", u"|a|b|c|", u"c", u"|a|b|", true},
        {"only entry", u"|a|", u"a", u"", true},
        {"first of duplicates goes", u"|a|b|a|", u"a", u"|b|a|", true},
        {"later duplicate goes after the first", u"|b|a|c|a|", u"a", u"|b|c|a|", true},
        {"absent", u"|a|b|", u"c", u"|a|b|", false},
        {"part of an entry is no entry", u"|abc|", u"b", u"|abc|", false},
        {"case-sensitive", u"|Firefox|", u"firefox", u"|Firefox|", false},
        {"empty list", u"", u"a", u"", false},
        {"empty value", u"||a|", u"", u"||a|", false},
        {"lone bar", u"|", u"a", u"|", false},
        {"value with blanks", u"|Mozilla Firefox|Opera|", u"Mozilla Firefox", u"|Opera|", true},
    };
    for (const auto& c : cases) {
        // All cases share one test, so the label is what tells a failure's case apart.
        SCOPED_TRACE(c.label);
        // The function edits the list in place and the case is const, so it works on a copy.
        std::u16string list = c.list;
        EXPECT_EQ(RemoveHideEntry(list, c.value), c.removed);
        EXPECT_EQ(list, c.expected);
    }
}

struct AppendCase {
    const char* label;
    std::u16string list;
    std::u16string value;
    std::u16string expected;
    bool appended;
};

// An empty list or a lone "|" gets the opening bar as well, so both become "|a|", not "||a|". An
// empty value or one holding a bar is refused with the list untouched, because a bar would split
// the value into two entries.
TEST(AppendHideEntry, OpensAnEmptyListAndClosesEveryEntry) {
    const std::vector<AppendCase> cases = {
        {"to empty", u"", u"a", u"|a|", true},
        {"second", u"|a|", u"b", u"|a|b|", true},
        {"to a lone bar", u"|", u"a", u"|a|", true},
        {"duplicate is not tested for", u"|a|", u"a", u"|a|a|", true},
        {"empty value", u"|a|", u"", u"|a|", false},
        {"empty value to empty list", u"", u"", u"", false},
        {"value holding a bar would split", u"|a|", u"b|c", u"|a|", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::u16string list = c.list;
        EXPECT_EQ(AppendHideEntry(list, c.value), c.appended);
        EXPECT_EQ(list, c.expected);
    }
}

TEST(AppendHideEntry, AnEntryThatDoesNotFitLeavesTheListAsItWas) {
    // A list one entry short of the field: "|" + 'x' * n + "|".
    std::u16string list = u"|" + std::u16string(kHideListMaxChars - 6, u'x') + u"|";
    ASSERT_EQ(list.size(), kHideListMaxChars - 4);
    const std::u16string before = list;

    // Appending to a non-empty list adds the value plus one closing bar: "abcd|" is 5 more
    // characters, one over the limit, so the list is unchanged.
    EXPECT_FALSE(AppendHideEntry(list, u"abcd"));  // would need kHideListMaxChars + 1
    EXPECT_EQ(list, before);

    // "abc|" adds 4 and reaches the limit exactly; the list's old closing bar serves as the new
    // entry's opening bar, hence "|abc|" at the end.
    EXPECT_TRUE(AppendHideEntry(list, u"abc"));  // exactly fills the field
    EXPECT_EQ(list.size(), kHideListMaxChars);
    EXPECT_EQ(list.substr(list.size() - 5), u"|abc|");

    // Once the field is full, even a one-character value needs two more characters and is refused.
    EXPECT_FALSE(AppendHideEntry(list, u"z"));
    EXPECT_EQ(list.size(), kHideListMaxChars);

    // Into an empty list the opening bar counts too.
    std::u16string empty;
    // The third argument sets the limit; into an empty list "abc" needs "|abc|", 5 characters, so
    // a limit of 4 refuses it and 5 accepts it.
    EXPECT_FALSE(AppendHideEntry(empty, u"abc", 4));
    EXPECT_EQ(empty, u"");
    EXPECT_TRUE(AppendHideEntry(empty, u"abc", 5));
    EXPECT_EQ(empty, u"|abc|");
}

// Empty values are skipped, yet rows that are all empty still give a lone "|", unlike no rows at
// all. With a limit of 10, "|aaaa|" is 6 characters, "bbbbbbbb|" would reach 15 and is skipped,
// and "c|" brings the list to 8.
TEST(BuildHideList, CollectsTheRowsValuesInRowOrder) {
    EXPECT_EQ(BuildHideList({}), u"");
    EXPECT_EQ(BuildHideList({u"a"}), u"|a|");
    EXPECT_EQ(BuildHideList({u"b", u"a", u"c"}), u"|b|a|c|");
    EXPECT_EQ(BuildHideList({u"", u"a", u"", u"b", u""}), u"|a|b|");
    EXPECT_EQ(BuildHideList({u"", u""}), u"|");  // rows, but none with a value
    // A value that does not fit is left out; the list stays well-formed.
    EXPECT_EQ(BuildHideList({u"aaaa", u"bbbbbbbb", u"c"}, 10), u"|aaaa|c|");
}

// The release id found as a whole entry of HideId gives HideThisRelease even when the program is
// also in HideProg. Otherwise the program name in HideProg gives HideAllReleases, and anything
// else gives ShowAllReleases. Both matches are whole-entry and case-sensitive, so "|142|" does not
// hide release 42.
TEST(InitialRowChoice, ReleaseHiddenWinsOverProgramHidden) {
    struct Case {
        const char* label;
        std::u16string hideId, hideProg;
        RowChoice expected;
    };
    const std::vector<Case> cases = {
        {"neither", u"|9|", u"|Other|", ShowAllReleases},
        {"release", u"|9|42|", u"", HideThisRelease},
        {"program", u"", u"|Other|Opera|", HideAllReleases},
        {"both", u"|42|", u"|Opera|", HideThisRelease},
        {"program name differs in case", u"", u"|opera|", ShowAllReleases},
        {"id only inside another id", u"|142|", u"", ShowAllReleases},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(InitialRowChoice(c.hideId, c.hideProg, u"42", u"Opera"), c.expected);
    }
    // A row without a release id is never "Hide this release", even with "||" in the list.
    EXPECT_EQ(InitialRowChoice(u"||", u"", u"", u"Opera"), ShowAllReleases);
}

// ShowAllReleases takes the id and the name out of both lists, every copy of each. HideThisRelease
// puts the id into HideId and takes the name out of HideProg, and HideAllReleases does the
// reverse. An entry already present is not added twice.
TEST(ApplyRowChoice, EditsBothListsForEachChoice) {
    struct Case {
        const char* label;
        std::u16string hideId, hideProg;
        // The choice is a plain integer so that a case can pass 3, which matches no choice and
        // edits neither list.
        std::int32_t choice;
        std::u16string expectedId, expectedProg;
    };
    const std::vector<Case> cases = {
        {"show all: out of both", u"|7|42|", u"|Opera|Other|", ShowAllReleases, u"|7|", u"|Other|"},
        {"show all: only entries leave empty lists", u"|42|", u"|Opera|", ShowAllReleases, u"",
         u""},
        {"hide this: from hide all", u"", u"|Opera|", HideThisRelease, u"|42|", u""},
        {"hide this: appended after others", u"|7|", u"|Other|", HideThisRelease, u"|7|42|",
         u"|Other|"},
        {"hide all: from hide this", u"|42|", u"", HideAllReleases, u"", u"|Opera|"},
        {"hide all: appended after others", u"|7|42|", u"|Other|", HideAllReleases, u"|7|",
         u"|Other|Opera|"},
        {"hide this twice adds no duplicate", u"|42|", u"", HideThisRelease, u"|42|", u""},
        {"stale duplicates all go", u"|42|7|42|", u"|Opera|Opera|", ShowAllReleases, u"|7|", u""},
        {"unknown choice changes nothing", u"|42|", u"|Opera|", 3, u"|42|", u"|Opera|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::u16string hideId = c.hideId, hideProg = c.hideProg;
        ApplyRowChoice(hideId, hideProg, u"42", u"Opera", c.choice);
        EXPECT_EQ(hideId, c.expectedId);
        EXPECT_EQ(hideProg, c.expectedProg);
    }
}

// The row starts hidden both ways. Going to "Hide all" drops the id, and "Show all" then drops the
// name, so InitialRowChoice afterwards finds nothing that hides the row.
TEST(ApplyRowChoice, ARowOpenedHiddenBothWaysCanBeShownAgain) {
    // Opened as "Hide this release" with the program also in HideProg; going through "Hide all"
    // back to "Show all" must leave nothing that still hides it.
    std::u16string hideId = u"|42|", hideProg = u"|Opera|";
    ApplyRowChoice(hideId, hideProg, u"42", u"Opera", HideAllReleases);
    EXPECT_EQ(hideId, u"");
    EXPECT_EQ(hideProg, u"|Opera|");
    ApplyRowChoice(hideId, hideProg, u"42", u"Opera", ShowAllReleases);
    EXPECT_EQ(hideId, u"");
    EXPECT_EQ(hideProg, u"");
    EXPECT_EQ(InitialRowChoice(hideId, hideProg, u"42", u"Opera"), ShowAllReleases);
}

// With an empty release id nothing is appended to HideId, and HideProg stays empty because "Opera"
// was not in it.
TEST(ApplyRowChoice, ARowWithoutIdLeavesHideIdAlone) {
    std::u16string hideId = u"|7|", hideProg = u"";
    ApplyRowChoice(hideId, hideProg, u"", u"Opera", HideThisRelease);
    EXPECT_EQ(hideId, u"|7|");
    EXPECT_EQ(hideProg, u"");
}

}  // namespace
}  // namespace updrift
