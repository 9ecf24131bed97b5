// The texts the tool shows for the stages of a run: the status line of the main window, the
// terminal twin's lines, the tray tip after a completed run.
#pragma once

#include <string>
#include <string_view>

namespace updrift {

// Status line text of a progress code; empty for a code that changes nothing.
std::u16string StatusTextFor(int progressCode);

// The text shown when a run completed. Counts are the server's texts; only the exact text "0"
// counts as zero, and hideBeta counts only when it is exactly 1.
std::u16string CompletionText(std::u16string_view newUpdates, std::u16string_view betaUpdates,
                              unsigned hideBeta);

}  // namespace updrift
