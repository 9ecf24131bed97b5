// The three texts a file rule takes from a file's version resource.
#pragma once

#include <string>
#include <string_view>

namespace updrift {

struct VersionInfoTexts {
    std::u16string productName;  // at most 255 units
    std::u16string companyName;  // at most 255 units
    std::u16string fileVersion;  // "a.b.c.d" of the fixed file info
};

// Reads the file at a Windows path. Each text is empty when it cannot be had. The strings are
// looked up in the blocks the translation table lists, in its order, until one gives a product
// name; without a table, in language 0x0409 code page 0x04E4. A value found in an earlier block
// stays when a later block has none.
VersionInfoTexts ReadVersionInfo(std::u16string_view windowsPath);

}  // namespace updrift
