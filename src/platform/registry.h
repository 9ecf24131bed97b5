// The registry as the tool sees it: two roots whose keys live in Wine-format hive files.
//
// Mounts, longest prefix wins:
//   HKCU\Software\Mireval\Updrift  -> $XDG_CONFIG_HOME/updrift/settings.reg (read-write)
//   HKCU\Software\Microsoft\Windows\CurrentVersion\Run, value "Updrift"
//                                -> $XDG_CONFIG_HOME/autostart/updrift.desktop
//   rest of HKCU                 -> <prefix>/user.reg   (read-only, writes answer 5)
//   HKLM                         -> <prefix>/system.reg (read-only, writes answer 5)
// The prefix is $WINEPREFIX, else ~/.wine; $XDG_CONFIG_HOME defaults to ~/.config. Locations are
// taken from the environment at every open, so a test that points them elsewhere sees its own
// files. Key and value names compare without regard to ASCII case and keep their case.
//
// Every call returns a Windows error code (kErrorSuccess on success). The functions are safe to
// call from several threads; no lock is held when they return.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace updrift {

inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorInvalidData = 13;
inline constexpr long kErrorWriteFault = 29;
inline constexpr long kErrorInvalidParameter = 87;
inline constexpr long kErrorMoreData = 234;
inline constexpr long kErrorNoMoreItems = 259;

enum RegType : std::uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
};

enum class RegRoot { CurrentUser, LocalMachine };

// An open key: where it is, nothing cached. Cheap to copy; "closing" is letting it go.
struct RegKey {
    RegRoot root = RegRoot::CurrentUser;
    std::u16string path;  // below the root, components joined by '\', no leading/trailing '\'
};

struct RegistryLocations {
    std::filesystem::path settingsFile;   // $XDG_CONFIG_HOME/updrift/settings.reg
    std::filesystem::path autostartFile;  // $XDG_CONFIG_HOME/autostart/updrift.desktop
    std::filesystem::path userHive;       // <prefix>/user.reg
    std::filesystem::path systemHive;     // <prefix>/system.reg
};
RegistryLocations CurrentRegistryLocations();

// Opens an existing key. kErrorFileNotFound when it does not exist.
long RegOpenKey(RegRoot root, std::u16string_view subkey, RegKey& key);
// Opens or creates a key. kErrorAccessDenied below a read-only mount.
long RegCreateKey(RegRoot root, std::u16string_view subkey, RegKey& key);

// Reads a value. `data` may be null to ask for type and size only. `size` is in bytes: on entry
// the room in `data`, on return the value's size. A value larger than the room gives
// kErrorMoreData (size set to what it needs, nothing copied); a missing one kErrorFileNotFound.
// An empty name is the key's default value.
long RegQueryValue(const RegKey& key, std::u16string_view name, std::uint32_t* type,
                   unsigned char* data, std::uint32_t* size);
long RegSetValue(const RegKey& key, std::u16string_view name, std::uint32_t type,
                 const unsigned char* data, std::uint32_t size);
// kErrorFileNotFound when the value does not exist.
long RegDeleteValue(const RegKey& key, std::u16string_view name);
// Name of the index-th direct subkey, in the order the hive file holds them;
// kErrorNoMoreItems past the last.
long RegEnumKey(const RegKey& key, std::uint32_t index, std::u16string& name);
// Name and type of the index-th value, in the order the hive file holds them (the Run value
// "Updrift" last when it exists); kErrorNoMoreItems past the last.
long RegEnumValue(const RegKey& key, std::uint32_t index, std::u16string& name,
                  std::uint32_t* type);

}  // namespace updrift
