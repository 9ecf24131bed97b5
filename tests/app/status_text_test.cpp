/*
 * Checks the texts built for the user once a scan ends and while it runs. CompletionText must give
 * the congratulation only when both counts are exactly "0", and StatusTextFor must return an empty
 * string for codes outside its table. Each case table runs in a loop, so a failing row shows its
 * own expected text.
 */
#include <gtest/gtest.h>

#include "app/status_text.h"
#include "tracking/progress.h"

namespace updrift {
namespace {

// The rows trace the rule. "00" is not "0", so it reads as updates found. The beta line is left
// out only when hideBeta is 1 and beta is "0". A hideBeta of 2 counts as not hiding, and a beta
// count of "2" shows its line even with hideBeta 1.
TEST(CompletionText, OnlyTheExactTextZeroCountsAsNothingFound) {
    struct Case {
        std::u16string fresh, beta;
        unsigned hideBeta;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"0", u"0", 0, u"Congratulations!\r\nYour computer is up to date!"},
        {u"0", u"0", 1, u"Congratulations!\r\nYour computer is up to date!"},
        {u"3", u"0", 1, u"You have 3 new updates!"},
        {u"3", u"0", 0, u"You have 3 new updates!\r\nand 0 beta updates."},
        {u"0", u"2", 1, u"You have 0 new updates!\r\nand 2 beta updates."},
        {u"00", u"0", 0, u"You have 00 new updates!\r\nand 0 beta updates."},
        {u"3", u"0", 2, u"You have 3 new updates!\r\nand 0 beta updates."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompletionText(c.fresh, c.beta, c.hideBeta), c.expected);
    }
}

// Codes taken from gaps in and around the table must give an empty string. The two named codes
// check that the table itself still maps.
TEST(StatusText, CodesOutsideTheTableChangeNothing) {
    for (int code : {0, 5, 9, 11, 19, 22}) EXPECT_TRUE(StatusTextFor(code).empty()) << code;
    EXPECT_EQ(StatusTextFor(SP_SCAN_BEGIN), u"Scanning computer...");
    EXPECT_EQ(StatusTextFor(SP_CONNECT_ERROR), u"Error: could not connect to server");
}

}  // namespace
}  // namespace updrift
