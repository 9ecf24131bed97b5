/*
 * Rebuilds, from the prefix's registry, the Windows environment variables a program in the prefix
 * would see, and expands %NAME% references against them. PrefixEnvironment fills an Environment
 * step by step. Each REG_EXPAND_SZ value is expanded against only the variables set before it, so
 * the order of the steps decides what resolves. The environment is rebuilt on every call to
 * ExpandEnvironmentStrings and GetPrefixEnvironmentVariable; nothing here is kept between calls.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <vector>

#include "core/ascii_case.h"
#include "core/text.h"
#include "platform/registry.h"
#include "platform/registry_read.h"
#include "platform/wine_prefix.h"

namespace updrift {

namespace {

constexpr std::u16string_view kCurrentVersion = u"Software\\Microsoft\\Windows\\CurrentVersion";
constexpr std::u16string_view kNtCurrentVersion =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::u16string_view kProfileList =
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr std::u16string_view kSystemEnvironment =
    u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr std::u16string_view kComputerName =
    u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
constexpr std::u16string_view kUserEnvironment = u"Environment";
constexpr std::u16string_view kVolatileEnvironment = u"Volatile Environment";
constexpr std::u16string_view kShellFolders =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::u16string_view kDefaultProgramFiles = u"C:\\Program Files";

// The variables of the prefix's environment; few enough for a list.
class Environment {
public:
    // A linear search with ASCII-only case folding. Set keeps names unique, so at most one
    // variable matches.
    const std::u16string* Find(std::u16string_view name) const {
        for (const auto& variable : variables_) {
            if (EqualsAsciiNoCase(variable.name, name))
                return &variable.value;
        }
        return nullptr;
    }
    // Replaces the value of an existing name, keeping that name's first spelling, or else appends
    // a new variable.
    void Set(std::u16string_view name, std::u16string value) {
        for (auto& variable : variables_) {
            if (EqualsAsciiNoCase(variable.name, name)) {
                variable.value = std::move(value);
                return;
            }
        }
        variables_.push_back({std::u16string(name), std::move(value)});
    }
    // An existing variable or an empty value leaves everything as it is. Derived defaults
    // therefore never override values already read and never create empty variables.
    void SetIfMissing(std::u16string_view name, std::u16string value) {
        if (!Find(name) && !value.empty())
            Set(name, std::move(value));
    }

private:
    struct Variable {
        std::u16string name;
        std::u16string value;
    };
    std::vector<Variable> variables_;
};

// Windows' rule: %NAME% of a known variable is replaced; otherwise the "%" is kept and the scan
// goes on after it, so the closing "%" of an unknown name may open the next one.
std::u16string Expand(std::u16string_view text, const Environment& environment) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != u'%') {
            out.push_back(text[i++]);
            continue;
        }
        // With no closing '%' left, the rest of the text is copied as it is.
        std::size_t close = text.find(u'%', i + 1);
        if (close == std::u16string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        std::u16string_view name = text.substr(i + 1, close - i - 1);
        // An empty name (%%) is never looked up. For "%X%Y%", with X unknown and Y set to "1": '%'
        // is kept, 'X' is copied, then %Y% becomes "1", giving "%X1".
        if (const std::u16string* value = name.empty() ? nullptr : environment.Find(name)) {
            out.append(*value);
            i = close + 1;
        } else {
            out.push_back(u'%');
            ++i;
        }
    }
    return out;
}

// A text value, REG_EXPAND_SZ expanded once against what is known so far.
bool ReadExpanded(RegRoot root, std::u16string_view path, std::u16string_view name,
                  const Environment& environment, std::u16string& text) {
    std::uint32_t type = 0;
    // type receives the stored registry type, so only REG_EXPAND_SZ values are expanded.
    if (!ReadRegistryText(root, path, name, text, &type))
        return false;
    if (type == kRegExpandSz)
        text = Expand(text, environment);
    return true;
}

void SetFromValue(Environment& environment, std::u16string_view variable, RegRoot root,
                  std::u16string_view path, std::u16string_view name) {
    std::u16string text;
    // An empty or missing value leaves the variable unset, not set to an empty string.
    if (ReadExpanded(root, path, name, environment, text) && !text.empty()) {
        environment.Set(variable, std::move(text));
    }
}

// Every text value of a key becomes a variable. A user "PATH" extends the machine's.
void SetAllFromKey(Environment& environment, RegRoot root, std::u16string_view path,
                   bool appendPath) {
    RegKey key;
    if (RegOpenKey(root, path, key) != kErrorSuccess)
        return;
    std::u16string name;
    std::uint32_t type = 0;
    // Enumeration stops at the first index for which RegEnumValue does not return success.
    for (std::uint32_t index = 0; RegEnumValue(key, index, name, &type) == kErrorSuccess; ++index) {
        if (name.empty() || (type != kRegSz && type != kRegExpandSz))
            continue;
        std::u16string text;
        // The value is read again by name, and this read refreshes type before the expansion
        // check.
        if (!ReadRegistryText(key, name, text, &type))
            continue;
        if (type == kRegExpandSz)
            text = Expand(text, environment);
        const std::u16string* existing = environment.Find(name);
        // Only with appendPath set and a non-empty PATH already present: a machine value "C:\a"
        // and a user value "C:\b" give "C:\a;C:\b". In every other case a later key replaces the
        // earlier value.
        if (appendPath && existing && EqualsAsciiNoCase(name, u"PATH") && !existing->empty()) {
            text = *existing + u";" + text;
        }
        environment.Set(name, std::move(text));
    }
}

std::u16string UnixUserName() {
    // The first non-empty one of USER and LOGNAME in this process's environment; empty when
    // neither is set.
    for (const char* variable : {"USER", "LOGNAME"}) {
        if (const char* value = std::getenv(variable); value && *value)
            return Utf8ToUtf16(value);
    }
    return {};
}

// What a program started in the prefix finds in its environment, built as Wine builds it:
// the system's folders first, then the machine's, the user's and the session's variables.
Environment PrefixEnvironment() {
    Environment environment;
    const RegRoot machine = RegRoot::LocalMachine;
    const RegRoot user = RegRoot::CurrentUser;

    std::u16string systemRoot;
    if (ReadRegistryText(machine, kNtCurrentVersion, u"SystemRoot", systemRoot) &&
        !systemRoot.empty()) {
        environment.Set(u"SystemRoot", systemRoot);
        // SystemDrive is set only when the second unit is ':', e.g. "C:\windows" gives "C:".
        if (systemRoot.size() >= 2 && systemRoot[1] == u':') {
            environment.Set(u"SystemDrive", systemRoot.substr(0, 2));
        }
    }
    const bool is64Bit = PrefixIs64Bit();
    SetFromValue(environment, u"ProgramFiles", machine, kCurrentVersion, u"ProgramFilesDir");
    SetFromValue(environment, u"CommonProgramFiles", machine, kCurrentVersion, u"CommonFilesDir");
    if (is64Bit) {
        SetFromValue(environment, u"ProgramW6432", machine, kCurrentVersion, u"ProgramFilesDir");
        SetFromValue(environment, u"CommonProgramW6432", machine, kCurrentVersion,
                     u"CommonFilesDir");
        SetFromValue(environment, u"ProgramFiles(x86)", machine, kCurrentVersion,
                     u"ProgramFilesDir (x86)");
        SetFromValue(environment, u"CommonProgramFiles(x86)", machine, kCurrentVersion,
                     u"CommonFilesDir (x86)");
    }
    // ProgramData and ALLUSERSPROFILE are both taken from the same registry value.
    SetFromValue(environment, u"ProgramData", machine, kProfileList, u"ProgramData");
    SetFromValue(environment, u"ALLUSERSPROFILE", machine, kProfileList, u"ProgramData");
    SetFromValue(environment, u"PUBLIC", machine, kProfileList, u"Public");
    SetFromValue(environment, u"COMPUTERNAME", machine, kComputerName, u"ComputerName");

    // The session's variables (USERPROFILE, APPDATA, ...); derived from the profile folders
    // when the prefix did not keep them.
    SetAllFromKey(environment, user, kVolatileEnvironment, false);
    // When the session key has no USERNAME, the host's user name is used.
    environment.SetIfMissing(u"USERNAME", UnixUserName());
    std::u16string profiles;
    if (const std::u16string* userName = environment.Find(u"USERNAME");
        userName &&
        ReadExpanded(machine, kProfileList, u"ProfilesDirectory", environment, profiles) &&
        !profiles.empty()) {
        environment.SetIfMissing(u"USERPROFILE", profiles + u"\\" + *userName);
    }
    std::u16string folder;
    // These values can expand %USERPROFILE%, because USERPROFILE is settled just above.
    if (ReadExpanded(user, kShellFolders, u"AppData", environment, folder)) {
        environment.SetIfMissing(u"APPDATA", folder);
    }
    if (ReadExpanded(user, kShellFolders, u"Local AppData", environment, folder)) {
        environment.SetIfMissing(u"LOCALAPPDATA", folder);
    }
    if (const std::u16string* profile = environment.Find(u"USERPROFILE");
        profile && profile->size() >= 2 && (*profile)[1] == u':') {
        std::u16string drive = profile->substr(0, 2);
        std::u16string rest = profile->substr(2);
        environment.SetIfMissing(u"HOMEDRIVE", std::move(drive));
        environment.SetIfMissing(u"HOMEPATH", std::move(rest));
    }

    // The order matters: machine variables are read first, then the user's (PATH is appended),
    // then the session's.
    SetAllFromKey(environment, machine, kSystemEnvironment, false);
    SetAllFromKey(environment, user, kUserEnvironment, true);
    SetAllFromKey(environment, user, kVolatileEnvironment, false);  // the session's values win
    return environment;
}

}  // namespace

std::u16string ExpandEnvironmentStrings(std::u16string_view text) {
    // Text without any '%' is returned at once, without building the environment, which takes many
    // registry reads.
    if (text.find(u'%') == std::u16string_view::npos)
        return std::u16string(text);
    return Expand(text, PrefixEnvironment());
}

bool GetPrefixEnvironmentVariable(std::u16string_view name, std::u16string& value) {
    const Environment environment = PrefixEnvironment();
    const std::u16string* found = environment.Find(name);
    if (!found)
        return false;
    value = *found;
    return true;
}

std::u16string ProgramFilesDirectory() {
    std::u16string folder;
    std::uint32_t type = 0;
    if (ReadRegistryText(RegRoot::LocalMachine, kCurrentVersion, u"ProgramFilesDir", folder,
                         &type) &&
        !folder.empty()) {
        // Expanding builds the whole prefix environment, whose own ProgramFiles comes from this
        // same registry value.
        if (type == kRegExpandSz)
            folder = ExpandEnvironmentStrings(folder);
        return folder;
    }
    // Used when the value is missing or empty.
    return std::u16string(kDefaultProgramFiles);
}

}  // namespace updrift
