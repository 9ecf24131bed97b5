// The Windows environment of the prefix: what a program started in it finds in %NAME%.
#pragma once

#include <string>
#include <string_view>

namespace updrift {

// Replaces each %NAME% whose NAME (compared without regard to ASCII case) is a variable of the
// prefix's environment by its value. Unknown names stay as written, as Windows leaves them.
// Values are substituted once; a value that itself holds %...% is not expanded again.
std::u16string ExpandEnvironmentStrings(std::u16string_view text);

// The value of one variable of the prefix's environment; false when it has none.
bool GetPrefixEnvironmentVariable(std::u16string_view name, std::u16string& value);

// The prefix's Program Files folder (HKLM "Software\Microsoft\Windows\CurrentVersion" value
// "ProgramFilesDir"), else "C:\Program Files".
std::u16string ProgramFilesDirectory();

}  // namespace updrift
