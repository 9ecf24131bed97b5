// The commands the Results settings page offers for "Custom Browser": the five Windows browser
// presets at fixed indexes, then the browsers installed on this system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace updrift {

inline constexpr std::size_t kBrowserPresetCount = 5;

// Chrome's per-user install below the prefix's local application-data folder; the
// "%ProgramFiles%" form when the prefix has no such folder.
std::u16string ChromePresetCommand();

// Index 0 Internet Explorer, 1 Firefox, 2 Opera, 3 Safari, 4 Chrome.
std::vector<std::u16string> BrowserPresetCommands();

// "<name> %1" for each well-known Linux browser found on PATH, in a fixed order.
std::vector<std::u16string> InstalledBrowserCommands();

// The entry to select for a stored command: the first entry that begins with it (ASCII case
// ignored), searched from index 1 to the end and then index 0, so the first preset is chosen
// only when nothing else matches. -1 when none matches or the stored command is empty.
int FindBrowserCommand(const std::vector<std::u16string>& entries, std::u16string_view stored);

}  // namespace updrift
