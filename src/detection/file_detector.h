// File rules: a product is installed when a file of a given name exists in a given folder.
#pragma once

#include <string>
#include <string_view>

#include "core/stop_flag.h"
#include "detection/program_store.h"

namespace updrift {

// Texts arrive in the locale's code page, as the rule document gives them; publisher and
// productName may be empty (then the file's own names are used). A folder whose environment
// expansion leaves it unchanged (ASCII case ignored) is taken below the Program Files folder,
// even when it looks absolute. The product name, wherever it came from, is stored without white
// space at its ends. 1 when a matching file was found (even if nothing could be stored for want
// of a product name), 0 otherwise. programFilesDir: the folder the caller obtained once; empty
// asks the prefix. A raised stop flag ends the search with 0.
int DetectByFile(std::string_view publisher, std::string_view productName, ProgramStore& store,
                 std::string_view filePath, std::string_view fileName,
                 const StopFlag* stop = nullptr, std::u16string_view programFilesDir = {});

// The first file, depth first in listing order, that a full Windows path with wildcards in any
// of its components names; each wildcard component is expanded in turn from left to right.
// Folders never match the last component. `out` gets the path with the names as the disk spells
// them. Paths over 1,023 units are not followed. 1 when found, 0 otherwise.
int FindFirstMatch(std::u16string_view pattern, std::u16string& out,
                   const StopFlag* stop = nullptr);

}  // namespace updrift
