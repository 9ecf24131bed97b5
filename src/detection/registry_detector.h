// Registry rules: a product is installed when a value exists under a key; its data is the
// version.
#pragma once

#include <string_view>

#include "detection/program_store.h"

namespace updrift {

// Texts arrive in the locale's code page, as the rule document gives them. keyPath is a root
// name, a backslash and the subkey; the root is HKEY_CURRENT_USER when that name occurs anywhere
// in keyPath (ASCII case ignored), else HKEY_LOCAL_MACHINE. Whatever its type, the value's bytes
// are read as UTF-16 up to the first zero unit; data over 2,046 bytes fails. The icon comes from
// the key's "DisplayIcon" text taken whole as a path, else the default icon.
// 1 when the value was read and the product stored, 0 otherwise (store unchanged).
int DetectByRegistry(std::string_view publisher, std::string_view keyPath, ProgramStore& store,
                     std::string_view productName, std::string_view valueName);

}  // namespace updrift
