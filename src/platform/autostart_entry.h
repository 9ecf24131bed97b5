// The start-with-the-session entry: an XDG autostart desktop file stands for the Run value
// "Updrift". The value exists exactly when the file does, and its text is the file's Exec=
// command line. The text is stored with the desktop-entry escapes (backslash, line breaks,
// tabs, spaces at the ends, "%" doubled) so it reads back identical. As an Exec= line it is
// parsed by the desktop-entry quoting rules: an argument with blanks or reserved characters is
// written in double quotes with `"`, "`", "$" and "\" escaped by a backslash (QuoteExecArgument).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace updrift {

// kErrorSuccess with the command, kErrorFileNotFound when there is no entry, kErrorAccessDenied
// when the file exists but cannot be read.
long ReadAutostartCommand(const std::filesystem::path& file, std::u16string& command);
// Writes a complete entry (Type=Application, Name=Updrift, Exec=command, ...) atomically.
long WriteAutostartCommand(const std::filesystem::path& file, std::u16string_view command);
// kErrorFileNotFound when there was no entry.
long DeleteAutostartEntry(const std::filesystem::path& file);

// The Exec= value text (UTF-8, escaped) of a command, and back.
std::string EncodeExecValue(std::u16string_view command);
std::u16string DecodeExecValue(std::string_view value);

// One argument of a command line as the desktop-entry Exec rules read it: in double quotes when
// it holds a blank or a reserved character, `"` "`" "$" "\" escaped inside the quotes. A plain
// path without those characters comes out as "path" (the form "\"%s\" -b" gives).
std::u16string QuoteExecArgument(std::u16string_view argument);

}  // namespace updrift
