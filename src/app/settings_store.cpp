/*
 * Moves the tool's settings between an AppSettings record and per-user registry values. Loading
 * reads each value, falls back to a default when it is missing or too large, and when normalising
 * writes that default back; the language is always forced to English and AutoStart follows whether
 * the autostart Run value exists. Saving copies the chosen half of a record into the current one
 * and rewrites only values that differ from what is stored, keeping the Run value in step with
 * AutoStart.
 */
#include <cstring>
#include <optional>
#include <vector>

#include "app/app_settings.h"
#include "core/little_endian.h"
#include "platform/autostart_entry.h"
#include "platform/registry.h"

namespace updrift {

namespace {

// Read limits are byte counts: 2046 bytes hold 1023 UTF-16 units and 524286 bytes hold 262143.
constexpr std::uint32_t kDwordLimit = 4;
constexpr std::uint32_t kCustomBrowserLimit = 2046;
constexpr std::uint32_t kRunValueLimit = 2046;
constexpr std::uint32_t kHideListLimit = 524286;
// Longest command RunCommandFor returns, in UTF-16 units.
constexpr std::size_t kRunCommandChars = 1023;

// A value counts as missing when the key cannot be opened, the value does not exist or its
// data is larger than the read limit. Its type plays no part.
std::optional<std::uint32_t> ReadDword(const char16_t* keyPath, std::u16string_view name) {
    RegKey key;
    if (RegOpenKey(RegRoot::CurrentUser, keyPath, key) != kErrorSuccess) return std::nullopt;
    // Zeroed first, so bytes a shorter value leaves unfilled read as zero.
    unsigned char buffer[kDwordLimit] = {};
    std::uint32_t size = kDwordLimit;
    if (!ReadRegistryValue(key, name, buffer, &size)) return std::nullopt;
    return ReadLe32(buffer);
}

std::optional<std::u16string> ReadText(const char16_t* keyPath, std::u16string_view name,
                                       std::uint32_t limit) {
    RegKey key;
    if (RegOpenKey(RegRoot::CurrentUser, keyPath, key) != kErrorSuccess) return std::nullopt;
    // Zero-filled and two bytes longer than offered, so the text always ends in a zero unit.
    std::vector<unsigned char> buffer(limit + 2, 0);
    // The read is offered only limit bytes, so a larger value fails and counts as missing.
    std::uint32_t size = limit;
    if (!ReadRegistryValue(key, name, buffer.data(), &size)) return std::nullopt;
    return Utf16FromBytes(buffer.data(), buffer.size());
}

void WriteDword(std::u16string_view name, std::uint32_t value) {
    // Little-endian byte order, e.g. 0x01020304 is stored as 04 03 02 01.
    unsigned char bytes[4] = {static_cast<unsigned char>(value & 0xFF),
                              static_cast<unsigned char>((value >> 8) & 0xFF),
                              static_cast<unsigned char>((value >> 16) & 0xFF),
                              static_cast<unsigned char>((value >> 24) & 0xFF)};
    WriteRegistryValue(kSettingsKey, name, kRegDword, bytes, 4);
}

void WriteText(const char16_t* keyPath, std::u16string_view name, std::u16string_view text) {
    // One extra zero unit ends the string: "ab" becomes 6 bytes, low byte of each unit first.
    std::vector<unsigned char> bytes((text.size() + 1) * 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    WriteRegistryValue(keyPath, name, kRegSz, bytes.data(),
                       static_cast<std::uint32_t>(bytes.size()));
}

// Writes `value` unless the stored one already equals it.
void SyncDword(std::u16string_view name, std::uint32_t value) {
    // A failed read, whatever its cause, also leads to a write.
    auto stored = ReadDword(kSettingsKey, name);
    if (!stored || *stored != value) WriteDword(name, value);
}

void SyncText(std::u16string_view name, std::u16string_view value, std::uint32_t limit) {
    auto stored = ReadText(kSettingsKey, name, limit);
    if (!stored || *stored != value) WriteText(kSettingsKey, name, value);
}

// The Run value's existence is the master copy of the start-with-the-desktop choice.
std::uint32_t RunValueExists() {
    RegKey key;
    if (RegOpenKey(RegRoot::CurrentUser, kRunKey, key) != kErrorSuccess) return 0;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // A null buffer with size 0 only probes for the value; any result other than not-found,
    // including one for data that does not fit, counts as present.
    return RegQueryValue(key, kRunValueName, &type, nullptr, &size) == kErrorFileNotFound ? 0 : 1;
}

void SyncRunValue(std::uint32_t autoStart, std::u16string_view programPath) {
    // Only exactly 1 writes the command; any other number, 2 included, deletes the Run value.
    if (autoStart == 1) {
        const std::u16string command = RunCommandFor(programPath);
        if (command.empty()) return;  // leave what is stored rather than write a cut path
        auto stored = ReadText(kRunKey, kRunValueName, kRunValueLimit);
        // A stored command naming another path, e.g. after the program file moved, is rewritten.
        if (!stored || *stored != command) WriteText(kRunKey, kRunValueName, command);
        return;
    }
    RegKey key;
    if (RegOpenKey(RegRoot::CurrentUser, kRunKey, key) == kErrorSuccess) {
        RegDeleteValue(key, kRunValueName);  // a value that does not exist is no error
    }
}

}  // namespace

void AppSettings::Clear() {
    Language = BrowserMode = ShowAll = HideBeta = ShowDetail = CloseNoFound = AutoStart = 0;
    CustomBrowser.Clear();
    ResultUrl.Clear();
    NewUpdates.Clear();
    BetaUpdates.Clear();
    HideId.Clear();
    HideProg.Clear();
}

// Options and results copy separately so SaveSettings can take either half from an edited record
// without touching the other.
void AppSettings::CopyOptionsFrom(const AppSettings& other) {
    Language = other.Language;
    BrowserMode = other.BrowserMode;
    CustomBrowser = other.CustomBrowser;
    ShowAll = other.ShowAll;
    HideBeta = other.HideBeta;
    ShowDetail = other.ShowDetail;
    CloseNoFound = other.CloseNoFound;
    AutoStart = other.AutoStart;
}

void AppSettings::CopyResultsFrom(const AppSettings& other) {
    ResultUrl = other.ResultUrl;
    NewUpdates = other.NewUpdates;
    BetaUpdates = other.BetaUpdates;
    HideId = other.HideId;
    HideProg = other.HideProg;
}

std::u16string RunCommandFor(std::u16string_view programPath) {
    // The path in double quotes, a blank, "-b"; quotes, backquotes, "$" and "\" inside the path
    // are escaped so the autostart entry still names this program.
    std::u16string command = QuoteExecArgument(programPath) + u" -b";
    // Empty tells the caller the quoted command would pass kRunCommandChars.
    if (command.size() > kRunCommandChars) return {};
    return command;
}

namespace {

// Reads every value as LoadSettings does; writes the defaults and the Run value back only when
// asked to normalise.
void ReadAllSettings(AppSettings& current, std::u16string_view programPath, bool normalise) {
    auto writeDword = [normalise](std::u16string_view name, std::uint32_t value) {
        if (normalise) WriteDword(name, value);
    };
    auto writeText = [normalise](std::u16string_view name, std::u16string_view text) {
        if (normalise) WriteText(kSettingsKey, name, text);
    };
    current.Clear();

    auto language = ReadDword(kSettingsKey, u"Language");
    // Whatever is stored, the record always gets English; a different stored number is overwritten
    // when normalising.
    if (!language || *language != kLanguageEnglish) writeDword(u"Language", kLanguageEnglish);
    current.Language = kLanguageEnglish;

    auto closeNoFound = ReadDword(kSettingsKey, u"CloseNoFound");
    if (!closeNoFound) writeDword(u"CloseNoFound", 0);
    current.CloseNoFound = closeNoFound.value_or(0);

    const std::uint32_t runExists = RunValueExists();
    auto autoStart = ReadDword(kSettingsKey, u"AutoStart");
    // The stored AutoStart is only corrected; the record follows the Run value, so a stored 1 with
    // no Run value loads as 0.
    if (!autoStart || *autoStart != runExists) writeDword(u"AutoStart", runExists);
    current.AutoStart = runExists;
    // With the Run value present this rewrites its command for the current program path; with it
    // absent, AutoStart is 0 and the delete finds nothing.
    if (normalise) SyncRunValue(current.AutoStart, programPath);

    auto browserMode = ReadDword(kSettingsKey, u"BrowserMode");
    if (!browserMode) writeDword(u"BrowserMode", 0);
    current.BrowserMode = browserMode.value_or(0);

    auto customBrowser = ReadText(kSettingsKey, u"CustomBrowser", kCustomBrowserLimit);
    if (!customBrowser) {
        // A missing or over-long CustomBrowser falls back to kDefaultCustomBrowser.
        customBrowser = kDefaultCustomBrowser;
        writeText(u"CustomBrowser", *customBrowser);
    }
    current.CustomBrowser = *customBrowser;

    auto showAll = ReadDword(kSettingsKey, u"ShowAll");
    if (!showAll) writeDword(u"ShowAll", 1);
    // ShowAll is the only flag whose default is 1.
    current.ShowAll = showAll.value_or(1);

    auto hideBeta = ReadDword(kSettingsKey, u"HideBeta");
    if (!hideBeta) writeDword(u"HideBeta", 0);
    current.HideBeta = hideBeta.value_or(0);

    auto showDetail = ReadDword(kSettingsKey, u"ShowDetail");
    if (!showDetail) writeDword(u"ShowDetail", 0);
    current.ShowDetail = showDetail.value_or(0);

    // Both hide lists load the same way; a missing list becomes "" and is stored as such when
    // normalising.
    for (auto [name, field] : {std::pair{u"HideId", &current.HideId},
                               std::pair{u"HideProg", &current.HideProg}}) {
        auto list = ReadText(kSettingsKey, name, kHideListLimit);
        if (!list) {
            list.emplace();
            writeText(name, *list);
        }
        field->Assign(*list);
    }
}

}  // namespace

int LoadSettings(AppSettings& current, std::u16string_view programPath) {
    ReadAllSettings(current, programPath, true);
    // Always reports success; failed reads only show as defaults in the record.
    return 1;
}

// Needs no program path because the Run value is never synced without normalising.
void PeekSettings(AppSettings& current) { ReadAllSettings(current, {}, false); }

int SaveSettings(AppSettings& current, const AppSettings& source, bool saveOptions,
                 bool saveResults, std::u16string_view programPath) {
    if (saveOptions) {
        // The check skips a self-copy when the caller passes the current record as source.
        if (&source != &current) current.CopyOptionsFrom(source);
        SyncDword(u"Language", source.Language);
        SyncDword(u"CloseNoFound", source.CloseNoFound);
        // Values are written from source even when it is the current record, so saving that record
        // brings the registry in line with it.
        SyncDword(u"AutoStart", source.AutoStart);
        SyncRunValue(source.AutoStart, programPath);
        SyncDword(u"BrowserMode", source.BrowserMode);
        SyncText(u"CustomBrowser", source.CustomBrowser.View(), kCustomBrowserLimit);
        SyncDword(u"ShowAll", source.ShowAll);
        SyncDword(u"HideBeta", source.HideBeta);
        SyncDword(u"ShowDetail", source.ShowDetail);
    }
    if (saveResults) {
        if (&source != &current) current.CopyResultsFrom(source);
        // Of the results half only the hide lists are stored; ResultUrl and the update counts stay
        // in memory.
        SyncText(u"HideId", source.HideId.View(), kHideListLimit);
        SyncText(u"HideProg", source.HideProg.View(), kHideListLimit);
    }
    return 1;
}

}  // namespace updrift
