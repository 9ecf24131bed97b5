// The settings record and its registry form under HKCU\Software\Mireval\Updrift.
//
// The options half and the two hide lists live in the registry; the three result fields only in
// memory. LoadSettings normalises what is stored (missing or unreadable values are written back
// with their defaults, the Run value follows AutoStart); SaveSettings writes only what differs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"

namespace updrift {

inline constexpr char16_t kSettingsKey[] = u"Software\\Mireval\\Updrift";
inline constexpr char16_t kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char16_t kRunValueName[] = u"Updrift";
inline constexpr char16_t kDefaultCustomBrowser[] =
    u"%ProgramFiles%\\Internet Explorer\\iexplore.exe %1";
inline constexpr std::uint32_t kLanguageEnglish = 1033;

inline constexpr std::size_t kHideListChars = 262144;

struct AppSettings {
    // Options half.
    std::uint32_t Language = 0;
    std::uint32_t BrowserMode = 0;
    FixedText<1024> CustomBrowser;
    std::uint32_t ShowAll = 0;
    std::uint32_t HideBeta = 0;
    std::uint32_t ShowDetail = 0;
    std::uint32_t CloseNoFound = 0;
    std::uint32_t AutoStart = 0;
    // Results half.
    FixedText<1024> ResultUrl;
    FixedText<32> NewUpdates;
    FixedText<32> BetaUpdates;
    FixedText<kHideListChars> HideId;
    FixedText<kHideListChars> HideProg;

    // Every field zero or empty. The record is over a megabyte: keep it on the heap.
    void Clear();
    void CopyOptionsFrom(const AppSettings& other);
    void CopyResultsFrom(const AppSettings& other);
};

// Queries one value of an open key into `buffer` (size in bytes, updated as the registry does).
// Returns true on success; the registry's error code is left for RegistryLastError().
struct RegKey;
bool ReadRegistryValue(const RegKey& key, std::u16string_view valueName, void* buffer,
                       std::uint32_t* size);
// Creates or opens `keyPath` below HKEY_CURRENT_USER and sets the value. True on success; the
// error code of the set is left for RegistryLastError().
bool WriteRegistryValue(std::u16string_view keyPath, std::u16string_view valueName,
                        std::uint32_t type, const void* data, std::uint32_t byteCount);
// Error code of the calling thread's last ReadRegistryValue/WriteRegistryValue.
long RegistryLastError();

// The Run value's command text for a program path: the path in double quotes (with the quoting
// characters inside it escaped), a blank, "-b".
// Empty when it would not fit in 1,023 characters: a cut path would start something else.
std::u16string RunCommandFor(std::u16string_view programPath);

// Fills `current` (all fields reset first) and normalises the registry. Always returns 1.
int LoadSettings(AppSettings& current, std::u16string_view programPath);
// The same values LoadSettings would give, read without writing anything back: for the
// terminal twin, which must leave the settings and the autostart entry to the desktop tool.
void PeekSettings(AppSettings& current);
// Copies the chosen halves of `source` into `current` (unless they are the same record) and
// writes the values that differ from what is stored. Always returns 1.
int SaveSettings(AppSettings& current, const AppSettings& source, bool saveOptions,
                 bool saveResults, std::u16string_view programPath);

}  // namespace updrift
