// Changes to the tool's own hive file ($XDG_CONFIG_HOME/updrift/settings.reg). Its sections
// are named as in a user.reg, relative to HKEY_CURRENT_USER. Every change is a whole-file
// atomic save, so the file is always the old or the new content.
//
// A file that cannot be read or is not in the format reads as empty; the first change keeps
// it beside itself as "settings.reg.bad" (".bad.1", ".bad.2", ... when that name is taken)
// before writing a new one, so the user's file is never replaced unseen.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/hive_file.h"

namespace updrift {

// Runs `edit` on the current content (under a process-wide lock) and saves the result when it
// returns kErrorSuccess with `changed` set. Returns edit's code or a write error.
long ModifySettingsHive(const std::filesystem::path& file,
                        const std::function<long(HiveFile& hive, bool& changed)>& edit);

// Helpers for edits.
HiveKey* FindHiveKey(HiveFile& hive, std::u16string_view path);
HiveKey& CreateHiveKey(HiveFile& hive, std::u16string_view path);
// Puts a value in Wine's order (names compared with ASCII letters lowered), replacing one of
// the same name. Marks the key as changed now.
void SetHiveValue(HiveKey& key, HiveValue value);
// False when there is no such value.
bool DeleteHiveValue(HiveKey& key, std::u16string_view name);

}  // namespace updrift
