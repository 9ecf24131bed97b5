/*
 * Serves registry calls from files. Each call first turns root and subkey into a Location through
 * Locate, which cleans the path and decides whether it falls in the settings mount, on the Run
 * key, or elsewhere in HKCU or HKLM. Reads go through FindKey, which loads the matching hive
 * (Strict for the settings file, Lenient for the prefix's hives) and looks the path up in its
 * index; the Run value "Updrift" goes to the autostart entry functions instead. Writes are taken
 * only for the settings mount and that Run value. HKCU keys on the way to a mount count as
 * existing and list the mount's next component.
 */
#include "platform/registry.h"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include "core/ascii_case.h"
#include "core/text.h"
#include "platform/autostart_entry.h"
#include "platform/hive_cache.h"
#include "platform/settings_hive.h"
#include "platform/wine_prefix.h"

namespace updrift {

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kSettingsMount[] = {u"Software", u"Mireval", u"Updrift"};
constexpr std::u16string_view kRunKey[] = {u"Software", u"Microsoft", u"Windows", u"CurrentVersion",
                                           u"Run"};
constexpr std::u16string_view kRunValueName = u"Updrift";
// The same components as kSettingsMount joined by '\'; the two must stay in step.
constexpr std::u16string_view kSettingsMountPath = u"Software\\Mireval\\Updrift";

// System for all of HKLM, User for HKCU outside the settings mount (the Run key included),
// Settings for the mount and below.
enum class Area { System, User, Settings };

// Where a key path lands among the mounts.
struct Location {
    // For an HKLM path only `path` is filled: `parts` stays empty and every flag false.
    Area area = Area::System;
    std::u16string path;                // components joined by one '\'
    std::vector<std::u16string> parts;  // its components
    bool runKey = false;                // HKCU\...\CurrentVersion\Run itself
    bool aboveRunKey = false;           // a key on the way to it (the root included)
    bool aboveSettings = false;         // a key on the way to the settings mount
};

// Counts leading components that match the mount without regard to ASCII case; {"software",
// "Mireval", "X"} against kSettingsMount gives 2.
template <std::size_t N>
std::size_t CommonPrefix(const std::vector<std::u16string>& parts,
                         const std::u16string_view (&mount)[N]) {
    std::size_t n = 0;
    while (n < parts.size() && n < N && EqualsAsciiNoCase(parts[n], mount[n])) ++n;
    return n;
}

Location Locate(RegRoot root, std::u16string_view subkey) {
    Location where;
    std::size_t start = 0;
    // `<=` lets the last component, with no '\' after it, be taken. Empty runs between separators
    // are dropped, so "\A\\B\" becomes "A\B" and an empty subkey gives an empty path.
    while (start <= subkey.size()) {
        std::size_t end = subkey.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = subkey.size();
        if (end > start) {
            if (!where.path.empty())
                where.path.push_back(u'\\');
            where.path.append(subkey.substr(start, end - start));
        }
        start = end + 1;
    }
    if (root == RegRoot::LocalMachine)
        return where;  // no mounts there
    std::u16string_view path = where.path;
    start = 0;
    // The cleaned path has no empty runs, so every part is non-empty.
    while (start < path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        where.parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }

    const std::size_t depth = where.parts.size();
    const std::size_t inSettings = CommonPrefix(where.parts, kSettingsMount);
    // All three components matched: the path is the mount itself or below it.
    if (inSettings == std::size(kSettingsMount)) {
        where.area = Area::Settings;
        return where;
    }
    where.area = Area::User;
    where.aboveSettings = inSettings == depth;
    const std::size_t inRun = CommonPrefix(where.parts, kRunKey);
    where.runKey = inRun == std::size(kRunKey) && depth == inRun;
    where.aboveRunKey = inRun == depth && depth < std::size(kRunKey);
    return where;
}

// The shared pointer keeps the loaded hive alive while `node` and any HiveValue pointer taken from
// it are used.
struct Found {
    std::shared_ptr<const LoadedHive> hive;
    std::int32_t node = HiveIndex::kNone;
};

// Relies on LoadHive returning a hive object even for a missing or unparsable file.
Found FindKey(const Location& where, const RegistryLocations& files) {
    Found found;
    switch (where.area) {
        case Area::System:
            found.hive = LoadHive(files.systemHive, HiveParseMode::Lenient);
            break;
        case Area::User:
            found.hive = LoadHive(files.userHive, HiveParseMode::Lenient);
            break;
        case Area::Settings:
            found.hive = LoadHive(files.settingsFile, HiveParseMode::Strict);
            break;
    }
    found.node = found.hive->index.Find(where.path);  // an unreadable hive has only its root
    return found;
}

// True only when the settings file parses strictly and holds the mount key itself; decides whether
// keys above the mount show it.
bool SettingsMountExists(const RegistryLocations& files) {
    auto hive = LoadHive(files.settingsFile, HiveParseMode::Strict);
    return hive->readable && hive->index.Find(kSettingsMountPath) != HiveIndex::kNone;
}

// The order matters: an empty path is either root; every HKCU key up to and including the Run key
// exists whatever user.reg holds; keys above the settings mount exist when the mount does;
// anything else must be in its hive.
bool KeyExists(const Location& where, const RegistryLocations& files) {
    if (where.path.empty())
        return true;  // a root always opens
    if (where.area == Area::User) {
        if (where.runKey || where.aboveRunKey)
            return true;
        if (where.aboveSettings && SettingsMountExists(files))
            return true;
    }
    return FindKey(where, files).node != HiveIndex::kNone;
}

// A node without a section has no values. Names compare without ASCII case, and the first match
// wins.
const HiveValue* FindValue(const Found& found, std::u16string_view name) {
    if (found.node == HiveIndex::kNone)
        return nullptr;
    std::int32_t section = found.hive->index.Section(found.node);
    if (section == HiveIndex::kNone)
        return nullptr;
    for (const auto& value : found.hive->file.keys[section].values) {
        if (EqualsAsciiNoCase(value.name, name))
            return &value;
    }
    return nullptr;
}

// Only the value "Updrift" of the Run key itself, in any ASCII case.
bool IsRunValue(const Location& where, std::u16string_view name) {
    return where.runKey && EqualsAsciiNoCase(name, kRunValueName);
}

// The type is written whenever asked for. With no buffer the call is a size query and succeeds
// even without `size`. A buffer without a size is refused. A 10-byte value with *size 8 gives
// *size 10 and kErrorMoreData, with nothing copied.
long AnswerQuery(std::uint32_t valueType, const std::vector<unsigned char>& bytes,
                 std::uint32_t* type, unsigned char* data, std::uint32_t* size) {
    if (type)
        *type = valueType;
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    if (!data) {
        if (size)
            *size = needed;
        return kErrorSuccess;
    }
    if (!size)
        return kErrorInvalidParameter;
    if (*size < needed) {
        *size = needed;
        return kErrorMoreData;
    }
    if (needed)
        std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return kErrorSuccess;
}

// An unset variable and an empty one both give "".
std::string EnvironmentOr(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// $HOME when non-empty, else the password entry of the real user, else "/".
fs::path HomeDirectory() {
    std::string home = EnvironmentOr("HOME");
    if (!home.empty())
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

RegistryLocations LocationsFromEnvironment() {
    RegistryLocations files;
    std::string config = EnvironmentOr("XDG_CONFIG_HOME");
    // A relative $XDG_CONFIG_HOME (not starting with '/') is ignored, as is an empty one.
    fs::path configHome =
        (!config.empty() && config.front() == '/') ? fs::path(config) : HomeDirectory() / ".config";
    files.settingsFile = configHome / "updrift" / "settings.reg";
    files.autostartFile = configHome / "autostart" / "updrift.desktop";
    fs::path prefix = WinePrefixDir();
    files.userHive = prefix / "user.reg";
    files.systemHive = prefix / "system.reg";
    return files;
}

// The locations, rebuilt only when a variable they come from changed: every registry call needs
// them, and building the paths cost more than the lookup itself.
const RegistryLocations& Locations() {
    // The memo is keyed on the three variables read here; a change to any other input of
    // LocationsFromEnvironment or WinePrefixDir would not be seen.
    struct Memo {
        bool valid = false;
        std::string config, home, prefix;
        RegistryLocations files;
    };
    // One memo per thread, so no lock is needed. A reference a thread holds is overwritten by that
    // thread's next call that sees a changed variable.
    thread_local Memo memo;
    std::string config = EnvironmentOr("XDG_CONFIG_HOME");
    std::string home = EnvironmentOr("HOME");
    std::string prefix = EnvironmentOr("WINEPREFIX");
    // The variables are read on every call, so a setenv takes effect at the next registry call.
    if (!memo.valid || memo.config != config || memo.home != home || memo.prefix != prefix) {
        memo.files = LocationsFromEnvironment();
        memo.config = std::move(config);
        memo.home = std::move(home);
        memo.prefix = std::move(prefix);
        memo.valid = true;
    }
    return memo.files;
}

}  // namespace

// Returns a copy, so the caller is not tied to the calling thread's memo.
RegistryLocations CurrentRegistryLocations() {
    return Locations();
}

// Nothing is opened: the key keeps only the root and the cleaned path, checked for existence now.
long RegOpenKey(RegRoot root, std::u16string_view subkey, RegKey& key) {
    Location where = Locate(root, subkey);
    if (!KeyExists(where, Locations()))
        return kErrorFileNotFound;
    key.root = root;
    key.path = std::move(where.path);
    return kErrorSuccess;
}

// Outside the Run key, only keys at or below the settings mount can be created. Any other HKCU or
// HKLM key, even one that exists, and the keys above the mount give kErrorAccessDenied.
long RegCreateKey(RegRoot root, std::u16string_view subkey, RegKey& key) {
    Location where = Locate(root, subkey);
    const RegistryLocations& files = Locations();
    // Returns at once and creates nothing.
    if (where.area == Area::User && where.runKey) {
        // The Run key holds the one writable value "Updrift"; it needs no file of its own.
        key = RegKey{root, std::move(where.path)};
        return kErrorSuccess;
    }
    if (where.area != Area::Settings)
        return kErrorAccessDenied;
    // Checked outside the write lock, so another thread may add the same keys first; the
    // FindHiveKey test inside the edit keeps them from being added twice.
    if (!KeyExists(where, files)) {
        long result = ModifySettingsHive(files.settingsFile, [&](HiveFile& hive, bool& changed) {
            // Every key down from the mount gets a section, so each can carry values later.
            std::u16string path;
            for (std::size_t i = 0; i < where.parts.size(); ++i) {
                if (i)
                    path.push_back(u'\\');
                path.append(where.parts[i]);
                // `i + 1 >= 3` skips "Software" and "Software\Mireval". For
                // "Software\Mireval\Updrift\A\B" the sections "...\Updrift", "...\A" and "...\A\B"
                // are added when missing.
                if (i + 1 >= std::size(kSettingsMount) && !FindHiveKey(hive, path)) {
                    CreateHiveKey(hive, path);
                    // Set only when a section was added, so creating keys that all exist writes
                    // nothing.
                    changed = true;
                }
            }
            return kErrorSuccess;
        });
        if (result != kErrorSuccess)
            return result;
    }
    key = RegKey{root, std::move(where.path)};
    return kErrorSuccess;
}

// Does not check that the key still exists: a missing key and a missing value both give
// kErrorFileNotFound.
long RegQueryValue(const RegKey& key, std::u16string_view name, std::uint32_t* type,
                   unsigned char* data, std::uint32_t* size) {
    Location where = Locate(key.root, key.path);
    const RegistryLocations& files = Locations();
    if (IsRunValue(where, name)) {
        std::u16string command;
        long result = ReadAutostartCommand(files.autostartFile, command);
        if (result != kErrorSuccess)
            return result;
        // The autostart command is answered as REG_SZ; errors from reading the entry are returned
        // as they are.
        return AnswerQuery(kRegSz, StringValueData(command), type, data, size);
    }
    Found found = FindKey(where, files);
    const HiveValue* value = FindValue(found, name);
    if (!value)
        return kErrorFileNotFound;
    return AnswerQuery(value->type, value->data, type, data, size);
}

long RegSetValue(const RegKey& key, std::u16string_view name, std::uint32_t type,
                 const unsigned char* data, std::uint32_t size) {
    // A null buffer with size 0 is allowed and stores an empty value.
    if (!data && size)
        return kErrorInvalidParameter;
    Location where = Locate(key.root, key.path);
    const RegistryLocations& files = Locations();
    if (IsRunValue(where, name)) {
        // The bytes are taken as UTF-16 text and `type` is ignored for this value.
        return WriteAutostartCommand(files.autostartFile, Utf16FromBytes(data, size));
    }
    if (where.area != Area::Settings)
        return kErrorAccessDenied;
    // Built before the lock is taken; with size 0 the byte range is empty.
    HiveValue value{std::u16string(name), type, std::vector<unsigned char>(data, data + size)};
    return ModifySettingsHive(files.settingsFile, [&](HiveFile& hive, bool& changed) {
        HiveKey* section = FindHiveKey(hive, where.path);
        // Only this key's own section is added when missing, not its parents.
        if (!section)
            section = &CreateHiveKey(hive, where.path);
        SetHiveValue(*section, std::move(value));
        // Always set, so every call rewrites the file, even with an unchanged value.
        changed = true;
        return kErrorSuccess;
    });
}

long RegDeleteValue(const RegKey& key, std::u16string_view name) {
    Location where = Locate(key.root, key.path);
    const RegistryLocations& files = Locations();
    // Removes the autostart entry and returns its result.
    if (IsRunValue(where, name))
        return DeleteAutostartEntry(files.autostartFile);
    if (where.area != Area::Settings)
        return kErrorAccessDenied;
    return ModifySettingsHive(files.settingsFile, [&](HiveFile& hive, bool& changed) {
        HiveKey* section = FindHiveKey(hive, where.path);
        // A missing section or value returns before `changed` is set, so nothing is written.
        if (!section || !DeleteHiveValue(*section, name))
            return kErrorFileNotFound;
        changed = true;
        return kErrorSuccess;
    });
}

long RegEnumKey(const RegKey& key, std::uint32_t index, std::u16string& name) {
    Location where = Locate(key.root, key.path);
    const RegistryLocations& files = Locations();
    Found found = FindKey(where, files);
    // HKCU keys above either mount, the root included, get the mount's component merged in.
    const bool virtualParent =
        where.area == Area::User && (where.aboveRunKey || where.aboveSettings);
    if (!virtualParent) {
        if (found.node == HiveIndex::kNone)
            return kErrorFileNotFound;
        if (index >= found.hive->index.ChildCount(found.node))
            return kErrorNoMoreItems;
        name = found.hive->index.ChildName(found.node, index);
        return kErrorSuccess;
    }
    // Keys on the way to a mount also list the mount's next component when the prefix lacks it.
    std::vector<std::u16string_view> names;
    // The hive's own children come first, in file order; the mount's component follows unless a
    // child already has that name in some ASCII case.
    if (found.node != HiveIndex::kNone) {
        for (std::size_t i = 0; i < found.hive->index.ChildCount(found.node); ++i) {
            names.push_back(found.hive->index.ChildName(found.node, i));
        }
    }
    auto addMissing = [&names](std::u16string_view child) {
        for (auto existing : names) {
            if (EqualsAsciiNoCase(existing, child))
                return;
        }
        names.push_back(child);
    };
    const std::size_t depth = where.parts.size();
    // aboveRunKey means depth < 5, so kRunKey[depth] is in range. For "Software\Microsoft\Windows"
    // without "CurrentVersion" in user.reg, that name is listed last.
    if (where.aboveRunKey)
        addMissing(kRunKey[depth]);
    // aboveSettings here means depth < 3, because the mount itself and keys below it are Settings.
    if (where.aboveSettings && SettingsMountExists(files))
        addMissing(kSettingsMount[depth]);
    // Checked after the names are gathered; a key only above the settings mount, absent from
    // user.reg while the mount is absent, gives kErrorFileNotFound.
    if (!KeyExists(where, files))
        return kErrorFileNotFound;
    if (index >= names.size())
        return kErrorNoMoreItems;
    // The views point into the hive held by `found` and into the constants, both alive here.
    name = std::u16string(names[index]);
    return kErrorSuccess;
}

long RegEnumValue(const RegKey& key, std::uint32_t index, std::u16string& name,
                  std::uint32_t* type) {
    Location where = Locate(key.root, key.path);
    const RegistryLocations& files = Locations();
    if (!KeyExists(where, files))
        return kErrorFileNotFound;
    Found found = FindKey(where, files);
    std::vector<const HiveValue*> values;
    if (found.node != HiveIndex::kNone) {
        if (std::int32_t section = found.hive->index.Section(found.node);
            section != HiveIndex::kNone) {
            for (const auto& value : found.hive->file.keys[section].values) {
                // The prefix's own "Updrift" in the Run key is hidden behind the mounted one.
                if (!IsRunValue(where, value.name))
                    values.push_back(&value);
            }
        }
    }
    if (index < values.size()) {
        name = values[index]->name;
        if (type)
            *type = values[index]->type;
        return kErrorSuccess;
    }
    // The Run value comes exactly one past the hive's values, with REG_SZ reported without reading
    // the file; an error checking the file counts as no file.
    if (where.runKey && index == values.size()) {
        std::error_code ec;
        if (fs::exists(files.autostartFile, ec)) {
            name = std::u16string(kRunValueName);
            if (type)
                *type = kRegSz;
            return kErrorSuccess;
        }
    }
    return kErrorNoMoreItems;
}

}  // namespace updrift
