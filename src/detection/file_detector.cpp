/*
 * Decides whether a file rule matches. The rule's folder is either expanded from the environment
 * or placed below Program Files, then joined with the file name. The result is searched by a walk
 * that expands one wildcard component per recursion level. For the first file found, the code
 * reads its version resource, takes the product and company names from the rule or from the file,
 * and stores it with its shell icon or the program's default icon.
 */
#include "detection/file_detector.h"

#include <vector>

#include "core/ascii_case.h"
#include "core/code_page.h"
#include "detection/shell_icon.h"
#include "detection/version_info.h"
#include "platform/environment.h"
#include "platform/windows_paths.h"

namespace updrift {

namespace {

// A longer expanded folder ends the rule with 0 before any search.
constexpr std::size_t kMaxExpandedFolder = 1022;
constexpr std::size_t kMaxPath = 1023;  // buffers of 1,024 units with the terminator
// Every level consumes one wildcard component of a pattern of at most kMaxPath units; this only
// guards the stack should that ever change.
constexpr int kMaxWildcardDepth = 256;

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Units treated as white space when the product name is trimmed; each UTF-16 unit is tested on its
// own.
bool IsWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::u16string Trimmed(std::u16string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
    return std::u16string(text);
}

int FindLevel(std::u16string_view pattern, std::u16string& out, const StopFlag* stop, int depth) {
    if (StopRequested(stop) || depth > kMaxWildcardDepth || pattern.size() > kMaxPath)
        return 0;

    std::u16string_view head = pattern;
    std::u16string_view rest;
    // The first wildcard splits the pattern. head runs up to the separator that ends the
    // wildcard's component, and rest is what follows. For C:\A*\B?\f.exe, head is C:\A* and rest
    // is B?\f.exe.
    const std::size_t wildcard = pattern.find_first_of(u"*?");
    if (wildcard != std::u16string_view::npos) {
        std::size_t separator = wildcard;
        while (separator < pattern.size() && !IsSeparator(pattern[separator])) ++separator;
        // With no separator after the wildcard, the wildcard is in the last component, so head
        // stays the whole pattern and rest is empty.
        if (separator < pattern.size()) {
            head = pattern.substr(0, separator);
            rest = pattern.substr(separator + 1);
        }
    }
    std::size_t folderEnd = head.size();
    while (folderEnd > 0 && !IsSeparator(head[folderEnd - 1])) --folderEnd;
    // A head without any separator has no folder to list, so it cannot match.
    if (folderEnd == 0)
        return 0;
    // The folder drops its trailing separator: C:\A* gives C:.
    const std::u16string_view folder = head.substr(0, folderEnd - 1);

    std::vector<DirectoryMatch> entries;
    if (!ListDirectoryMatches(head, entries, stop))
        return 0;
    for (const DirectoryMatch& entry : entries) {
        if (StopRequested(stop))
            return 0;
        if (entry.name == u"." || entry.name == u"..")
            continue;
        if (entry.isDirectory) {
            if (rest.empty())
                continue;
            std::u16string next;
            next.reserve(folder.size() + entry.name.size() + rest.size() + 2);
            next.append(folder).append(u"\\").append(entry.name).append(u"\\").append(rest);
            // The next level sees the entry's real name in place of the wildcard component, and
            // the first success ends the whole walk.
            if (next.size() <= kMaxPath && FindLevel(next, out, stop, depth + 1))
                return 1;
        } else if (rest.empty()) {
            std::u16string found;
            found.append(folder).append(u"\\").append(entry.name);
            // A match whose full path exceeds kMaxPath is skipped, and listing continues.
            if (found.size() > kMaxPath)
                continue;
            out = std::move(found);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int FindFirstMatch(std::u16string_view pattern, std::u16string& out, const StopFlag* stop) {
    return FindLevel(pattern, out, stop, 0);
}

int DetectByFile(std::string_view publisher, std::string_view productName, ProgramStore& store,
                 std::string_view filePath, std::string_view fileName, const StopFlag* stop,
                 std::u16string_view programFilesDir) {
    const std::u16string folderText = FromLocaleCodePage(filePath);
    const std::u16string nameText = FromLocaleCodePage(fileName);

    const std::u16string expanded = ExpandEnvironmentStrings(folderText);
    // A cut expansion would name some other folder.
    if (expanded.size() > kMaxExpandedFolder)
        return 0;
    std::u16string folder;
    // Example: a folder text with nothing to expand, such as Vendor\App, becomes the Program Files
    // folder followed by \Vendor\App.
    if (EqualsAsciiNoCase(expanded, folderText)) {
        folder =
            programFilesDir.empty() ? ProgramFilesDirectory() : std::u16string(programFilesDir);
        folder.append(u"\\").append(folderText);
    } else {
        folder = expanded;
    }
    const std::u16string pattern = folder + u"\\" + nameText;
    if (pattern.size() > kMaxPath)
        return 0;

    std::u16string found;
    if (!FindFirstMatch(pattern, found, stop))
        return 0;
    // The version texts always supply the version, and supply the names when the rule leaves them
    // empty.
    const VersionInfoTexts texts = ReadVersionInfo(found);

    const std::u16string ruleProduct = FromLocaleCodePage(productName);
    const std::u16string rulePublisher = FromLocaleCodePage(publisher);
    const std::u16string product = Trimmed(ruleProduct.empty() ? texts.productName : ruleProduct);
    const std::u16string& company = rulePublisher.empty() ? texts.companyName : rulePublisher;

    IconHandle icon = GetShellIcon(found);
    if (!icon)
        icon = LoadProgramDefaultIcon();
    // With no product name nothing is stored and the icon goes with the last handle.
    PutDetected(store, KIND_FILE, product, company, texts.fileVersion, std::move(icon));
    return 1;
}

}  // namespace updrift
