/*
 * Builds the commands offered for a custom browser. It gives fixed Windows-style presets, with
 * Chrome's path taken from the prefix's environment, and commands for Linux browsers found
 * executable on PATH. It also maps a stored command back to the index of the list entry to select.
 */
#include "ui/dialogs/browser_presets.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/ascii_case.h"
#include "core/text.h"
#include "platform/environment.h"

namespace updrift {

namespace {

// Splits PATH on ':' and tests each non-empty folder for an executable file of that name; false
// when PATH is unset or nothing matches.
bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string folders = path;
    std::size_t start = 0;
    // The loop runs while start <= size so the last entry is still checked: for "/usr/bin:",
    // "/usr/bin" is tested, then the empty entry at start 9 is skipped, and start 10 ends the
    // loop.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // An empty entry would mean the current folder: never offer what happens to lie there.
        if (end > start) {
            const std::string folder = folders.substr(start, end - start);
            if (access((folder + "/" + name).c_str(), X_OK) == 0)
                return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::u16string ChromePresetCommand() {
    std::u16string folder;
    // An unset or empty variable falls back to the %ProgramFiles% form, which leaves the variable
    // unexpanded in the command.
    if (GetPrefixEnvironmentVariable(u"LOCALAPPDATA", folder) && !folder.empty()) {
        return folder + u"\\Google\\Chrome\\Application\\chrome.exe %1";
    }
    return u"%ProgramFiles%\\Google\\Chrome\\Application\\chrome.exe %1";
}

std::vector<std::u16string> BrowserPresetCommands() {
    // The order is the preset indexes that kBrowserPresetCount (five) counts.
    return {
        u"%ProgramFiles%\\Internet Explorer\\iexplore.exe %1",
        u"%ProgramFiles%\\Mozilla Firefox\\firefox.exe %1",
        u"%ProgramFiles%\\Opera\\Opera.exe %1",
        u"%ProgramFiles%\\Safari\\Safari.exe -url %1",
        ChromePresetCommand(),
    };
}

std::vector<std::u16string> InstalledBrowserCommands() {
    static const char* const kBrowsers[] = {"firefox",       "firefox-esr",      "chromium",
                                            "google-chrome", "epiphany-browser", "falkon",
                                            "konqueror"};
    std::vector<std::u16string> commands;
    for (const char* name : kBrowsers) {
        // The command holds the bare name as found on PATH, not its folder, followed by %1.
        if (OnPath(name))
            commands.push_back(Utf8ToUtf16(name) + u" %1");
    }
    return commands;
}

int FindBrowserCommand(const std::vector<std::u16string>& entries, std::u16string_view stored) {
    if (stored.empty())
        return -1;
    // Index 0 is tried last: a stored "%ProgramFiles%\" begins every preset, and the loop returns
    // 1 (Firefox) before index 0 is ever checked.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (StartsWithAsciiNoCase(entries[i], stored))
            return static_cast<int>(i);
    }
    if (!entries.empty() && StartsWithAsciiNoCase(entries[0], stored))
        return 0;
    return -1;
}

}  // namespace updrift
