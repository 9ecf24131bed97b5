/*
 * Checks CompareVersions, IsNewerVersion and IsComparableVersion on tables of version pairs. Each
 * ordered pair is tested in both directions so the comparison stays antisymmetric. Cases include
 * numeric rather than text order, comma separators, pre-release tags, trailing letters, numbers
 * too long for any integer type, leading zeros, and differences in case or spacing.
 */
#include <gtest/gtest.h>

#include "version_compare.h"

namespace updrift::server {
namespace {

// In the ordering test, `older` must compare below `newer`; in the equality test, the two must
// compare equal.
struct Order {
    const char* older;
    const char* newer;
};

TEST(VersionCompareTest, NewerVersionsCompareGreaterBothWays) {
    const Order cases[] = {
        {"1.0", "2.0"},
        {"1.9", "1.10"},                       // numbers, not text
        {"9.0.8112.16421", "9.0.8112.20000"},  // version resources
        {"4.74.9273.0", "4.74.9274.0"},
        {"12,0,7601,18840", "12.0.7601.18841"},  // commas as separators
        {"1.0", "1.0.1"},
        {"1.0-beta", "1.0"},  // a pre-release comes before its release
        {"1.0 Beta 2", "1.0 RC 1"},
        {"2.0-alpha3", "2.0-beta1"},
        {"2.0beta2", "2.0beta10"},
        {"1.0", "1.0a"},  // a letter after the numbers is a later build
        {"1.0a", "1.0b"},
        {"99999999999999999999.1", "100000000000000000000.0"},  // longer than any integer type
        {"v1.2", "v1.3"},
        {"1.2.3", "01.02.04"},
    };
    for (const Order& c : cases) {
        EXPECT_LT(CompareVersions(c.older, c.newer), 0) << c.older << " < " << c.newer;
        EXPECT_GT(CompareVersions(c.newer, c.older), 0) << c.newer << " > " << c.older;
        // IsNewerVersion(a, b) means a is newer than b, which agrees with CompareVersions(a, b) >
        // 0 for these cases.
        EXPECT_TRUE(IsNewerVersion(c.newer, c.older));
        EXPECT_FALSE(IsNewerVersion(c.older, c.newer));
    }
}

TEST(VersionCompareTest, DifferentSpellingsOfOneVersionAreEqual) {
    const Order cases[] = {
        {"1.0", "1.0.0.0"},
        {"4.09.00.0904", "4.9.0.904"},
        {"12,0,7601,18840", "12.0.7601.18840"},
        {"2.1-BETA", "2.1 beta"},
        {" 3.2 ", "3.2"},
    };
    for (const Order& c : cases) {
        EXPECT_EQ(CompareVersions(c.older, c.newer), 0) << c.older << " == " << c.newer;
        EXPECT_FALSE(IsNewerVersion(c.older, c.newer));
    }
}

// A version needs at least one digit: "build 7" qualifies, while "", "unknown" and "..." do not.
TEST(VersionCompareTest, OnlyVersionsWithANumberCanBePlaced) {
    EXPECT_TRUE(IsComparableVersion("1"));
    EXPECT_TRUE(IsComparableVersion("build 7"));
    EXPECT_FALSE(IsComparableVersion(""));
    EXPECT_FALSE(IsComparableVersion("unknown"));
    EXPECT_FALSE(IsComparableVersion("..."));
}

}  // namespace
}  // namespace updrift::server
