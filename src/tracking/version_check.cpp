/*
 * Asks the server whether this version is still supported and, if not, stores the new version's
 * address and either asks the user about it now or leaves it pending for the window.
 */
#include "tracking/version_check.h"

#include "app/updrift_app.h"
#include "core/code_page.h"
#include "core/text.h"
#include "platform/process_launch.h"
#include "tracking/results_page.h"
#include "tracking/server_client.h"
#include "tracking/server_urls.h"

namespace updrift {

bool CheckForNewVersion(CUpdriftApp& app, const AskYesNo& askYesNo) {
    ServerClient client(CheckUpdateUrl(Utf16ToUtf8(kProgramVersion)));
    if (client.Post({}, false) != kExchangeOk || !ServerClient::HasAnswer(client.Answer())) {
        return false;
    }
    const std::u16string decoded = FromLocaleCodePage(client.Answer());
    // The cut counts UTF-16 units, not characters: a 1,030-unit answer keeps units 0 to 1021.
    std::u16string_view answer = std::u16string_view(decoded).substr(0, kUpdateUrlMaxChars);
    // Never keep half of a surrogate pair.
    if (!answer.empty() && answer.back() >= 0xD800 && answer.back() <= 0xDBFF) {
        answer.remove_suffix(1);
    }
    app.UpdateUrl = answer;

    if (app.StartHidden == 0) {
        // An empty askYesNo counts as No, so the program still ends without opening anything.
        const bool yes = askYesNo && askYesNo(kUpdateCaption, kUpdateQuestion);
        if (yes && IsWebAddress(app.UpdateUrl.View()))
            OpenWithDefaultHandler(app.UpdateUrl.View());
        return true;
    }
    // A hidden start shows no question; the flag makes the window offer the new version later.
    app.UpdatePending = 1;
    return false;
}

}  // namespace updrift
