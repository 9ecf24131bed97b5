// Showing a web page to the user: the results page after a run, the vendor's pages from the
// window and the tray. The page opens with the desktop's default handler, or with the user's own
// browser command, a template in which "%1" stands for the address.
//
// Only web addresses are opened, and an address always reaches the browser as one argument: it
// holds no blank, tab, quote or control character, nothing goes through a shell, and a command
// whose program would be taken from the address itself is refused. An expanded template or a
// command line longer than 1,023 characters starts nothing (a cut command could start something
// else).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace updrift {

struct AppSettings;

// "http://" or "https://" (letters in any case) and no blank, tab, double quote or control
// character anywhere.
bool IsWebAddress(std::u16string_view address);

struct BrowserCommand {
    std::u16string commandLine;
    bool placeholderFound = false;
    // Where the address starts in commandLine (npos without a placeholder).
    std::size_t addressOffset = std::u16string::npos;
};

// The template with its first "%1" replaced by the address, as it is (no quotes added; later
// "%1"s stay). Without "%1" the command line is the template: the browser starts without the
// address.
BrowserCommand ExpandBrowserCommand(std::u16string_view address,
                                    std::u16string_view commandTemplate);

// Opens the address as the settings choose: BrowserMode 0 the default handler, otherwise the
// CustomBrowser template with the prefix's environment variables expanded. Failures are silent
// for the user; the result only tells whether a process was started (callers need not look).
bool OpenResultsPage(std::u16string_view address, const AppSettings& settings);

}  // namespace updrift
