/*
 * Maps progress codes and the server's update counts to the fixed English texts shown for a run.
 */
#include "app/status_text.h"

#include "core/text.h"
#include "tracking/progress.h"

namespace updrift {

std::u16string StatusTextFor(int progressCode) {
    switch (progressCode) {
        case SP_READY:
            return u"Ready...";
        case SP_START:
        // Starting a run and starting the sync show the same text.
        case SP_SYNC_BEGIN:
            return u"Synchronizing settings...";
        case SP_SYNC_DONE:
            return u"Synchronization completed";
        case SP_SCAN_BEGIN:
            return u"Scanning computer...";
        case SP_SENDING:
            return u"Sending data for analysis...";
        case SP_COMPLETED:
            return u"Track completed";
        case SP_ABORTED:
            return u"Scan aborted";
        case SP_CONNECT_ERROR:
            return u"Error: could not connect to server";
        case SP_FAILED:
            return u"Error: failed to update the apps";
        default:
            return {};
    }
}

std::u16string CompletionText(std::u16string_view newUpdates, std::u16string_view betaUpdates,
                              unsigned hideBeta) {
    // The counts fill at most 31 characters each, as their fields do.
    const FixedText<32> fresh(newUpdates);
    const FixedText<32> beta(betaUpdates);
    // Example: "3" and "0" with hideBeta 1 give "You have 3 new updates!"; with hideBeta 0 the
    // line "and 0 beta updates." follows. A count of "00" is not zero.
    if (fresh.View() == u"0" && beta.View() == u"0") {
        return u"Congratulations!\r\nYour computer is up to date!";
    }
    if (hideBeta == 1 && beta.View() == u"0") {
        return u"You have " + fresh.Str() + u" new updates!";
    }
    return u"You have " + fresh.Str() + u" new updates!\r\nand " + beta.Str() + u" beta updates.";
}

}  // namespace updrift
