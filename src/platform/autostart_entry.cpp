/*
 * Maps the autostart setting onto a desktop entry file. Reading finds the Exec key in the [Desktop
 * Entry] group and undoes its escapes. Writing builds a complete entry around the escaped command
 * and replaces the file atomically, and deleting unlinks it. File errors are folded into the codes
 * kErrorSuccess, kErrorFileNotFound and kErrorAccessDenied. EncodeExecValue and DecodeExecValue
 * undo each other, so a stored command reads back unchanged.
 */
#include "platform/autostart_entry.h"

#include <unistd.h>
#include <cerrno>

#include "core/text.h"
#include "platform/atomic_file.h"
#include "platform/registry.h"

namespace updrift {

namespace {

constexpr std::string_view kGroupHeader = "[Desktop Entry]";

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The raw value of `key` in the [Desktop Entry] group; false when absent.
bool FindEntryValue(std::string_view text, std::string_view key, std::string_view& value) {
    // Turns on at the exact group header and off at any other header, so Exec keys of other groups
    // are ignored.
    bool inGroup = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only a line whose first character is '[' is a header. A line with blanks before '[' is
        // read as a plain key line.
        if (line.starts_with('[')) {
            inGroup = TrimBlanks(line) == kGroupHeader;
            continue;
        }
        if (!inGroup || line.starts_with('#'))
            continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)) != key)
            continue;
        // The first matching key wins. Leading blanks are stripped from the value, but trailing
        // blanks stay.
        value = line.substr(equals + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        return true;
    }
    return false;
}

long ErrorFromErrno(int error) {
    // A missing file and a missing folder in the path both mean no entry; every other errno is
    // reported as access denied.
    return (error == ENOENT || error == ENOTDIR) ? kErrorFileNotFound : kErrorAccessDenied;
}

}  // namespace

std::string EncodeExecValue(std::u16string_view command) {
    std::string utf8 = Utf16ToUtf8(command);
    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        switch (c) {
            case '%':
                out += "%%";
                break;  // a lone % would start a field code
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Blanks at either end would be trimmed by readers.
                out += (i == 0 || i + 1 == utf8.size()) ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::u16string DecodeExecValue(std::string_view value) {
    std::string unescaped;
    unescaped.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A backslash as the very last character has nothing to escape and is kept literally.
        if (c != '\\' || i + 1 == value.size()) {
            unescaped += c;
            continue;
        }
        char e = value[++i];
        switch (e) {
            case 's':
                unescaped += ' ';
                break;
            case 'n':
                unescaped += '\n';
                break;
            case 't':
                unescaped += '\t';
                break;
            case 'r':
                unescaped += '\r';
                break;
            case '\\':
                unescaped += '\\';
                break;
            // An unknown escape keeps its backslash, so \q stays \q.
            default:
                unescaped += '\\';
                unescaped += e;
        }
    }
    std::string command;
    command.reserve(unescaped.size());
    // This second pass runs after unescaping and turns "%%" into "%" while keeping a lone "%",
    // e.g. "100%% off" becomes "100% off".
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        command += unescaped[i];
        if (unescaped[i] == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%')
            ++i;
    }
    return Utf8ToUtf16(command);
}

std::u16string QuoteExecArgument(std::u16string_view argument) {
    std::u16string out = u"\"";
    for (char16_t c : argument) {
        // Only these four characters are escaped, and the result is always quoted, even when the
        // argument holds no blank.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

long ReadAutostartCommand(const std::filesystem::path& file, std::u16string& command) {
    command.clear();
    std::string text;
    // A read failure is mapped through ErrorFromErrno, so a missing file gives kErrorFileNotFound.
    if (int error = ReadWholeFile(file, text); error != 0)
        return ErrorFromErrno(error);
    std::string_view value;
    // A file without an Exec key still returns success, with an empty command.
    if (FindEntryValue(text, "Exec", value))
        command = DecodeExecValue(value);
    return kErrorSuccess;
}

long WriteAutostartCommand(const std::filesystem::path& file, std::u16string_view command) {
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=Updrift\n"
        "Comment=Looks for newer releases of the programs installed in Wine\n"
        "Exec=" +
        EncodeExecValue(command) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    int error = WriteFileAtomically(file, entry, 0644);
    // Any write failure is reported as access denied; the errno itself is dropped.
    return error == 0 ? kErrorSuccess : kErrorAccessDenied;
}

long DeleteAutostartEntry(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) == 0)
        return kErrorSuccess;
    // unlink sets errno on failure, so a missing entry gives kErrorFileNotFound.
    return ErrorFromErrno(errno);
}

}  // namespace updrift
