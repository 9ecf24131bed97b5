/*
 * Scans a document once, building nothing, to decide whether it may go to the XML parser. After an
 * optional byte order mark, blanks and a restricted declaration, it jumps from one "<" to the
 * next. Each is classified as an end tag, an allowed comment, refused markup or a start tag, with
 * elements counted against max_elements and open elements against max_depth. Text between tags is
 * only checked at depth zero, where nothing but blanks may stand. The first violation found is
 * returned as the reason. A document passes only with one root element and every element closed.
 */
#include "xml_guard.h"

namespace updrift::server {

namespace {

bool IsNameStart(unsigned char c) {
    // Bytes from 0x80 up count as name starts, so a tag name beginning with a multi-byte character
    // is still counted as a start tag.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The XML declaration: "<?xml", then only the characters of version, encoding and standalone
// attributes, then "?>". No ">" may occur before the end, so no reader can end it elsewhere.
std::optional<std::size_t> SkipDeclaration(std::string_view doc, std::size_t pos) {
    // The first "?>" ends the declaration. The loop starts at pos + 5 to skip "<?xml".
    std::size_t end = doc.find("?>", pos);
    if (end == std::string_view::npos)
        return std::nullopt;
    for (std::size_t i = pos + 5; i < end; ++i) {
        char c = doc[i];
        // ">", "<" and "?" are all outside this set, so no reader can end the declaration anywhere
        // else.
        bool allowed = IsBlank(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '=' || c == '"' || c == '\'' || c == '.' ||
                       c == '-' || c == '_';
        if (!allowed)
            return std::nullopt;
    }
    return end + 2;
}

}  // namespace

std::optional<std::string> CheckXmlShape(std::string_view doc, const XmlLimits& limits) {
    std::size_t pos = 0;
    // An optional three-byte UTF-8 byte order mark is skipped before blanks and the declaration.
    if (doc.substr(0, 3) == "\xEF\xBB\xBF")
        pos = 3;
    while (pos < doc.size() && IsBlank(doc[pos])) ++pos;
    if (doc.substr(pos, 5) == "<?xml") {
        auto after = SkipDeclaration(doc, pos);
        if (!after)
            return "malformed XML declaration";
        pos = *after;
    }

    std::size_t depth = 0;
    std::size_t elements = 0;
    bool root_seen = false;
    while (pos < doc.size()) {
        std::size_t open = doc.find('<', pos);
        if (open == std::string_view::npos)
            break;
        // find_first_not_of returns npos when only blanks follow. Since npos exceeds open, that
        // case passes.
        if (depth == 0 && doc.find_first_not_of(" \t\r\n", pos) < open) {
            return "text outside the root element";
        }
        // A "<" as the last byte can start nothing complete.
        if (open + 1 >= doc.size())
            return "document ends inside a tag";
        char next = doc[open + 1];
        if (next == '/') {
            if (depth == 0)
                return "end tag without a start tag";
            std::size_t close = doc.find('>', open);
            if (close == std::string_view::npos)
                return "document ends inside a tag";
            // The end tag's name is not examined. Refusing "<" keeps this ">" the same one any
            // reader takes as its end.
            if (doc.substr(open + 2, close - open - 2).find('<') != std::string_view::npos) {
                return "\"<\" inside an end tag";
            }
            --depth;
            pos = close + 1;
            continue;
        }
        // Allowed comments are skipped at any depth, before or after the root element too.
        if (limits.allow_comments && doc.substr(open, 4) == "<!--") {
            // Both readers end a comment at the first "-->" after its opening.
            std::size_t close = doc.find("-->", open + 4);
            if (close == std::string_view::npos)
                return "document ends inside a comment";
            pos = close + 3;
            continue;
        }
        // With comments refused, "<!--" also lands here.
        if (next == '!' || next == '?')
            return "comments, CDATA, DOCTYPE and instructions are not accepted";
        if (!IsNameStart(static_cast<unsigned char>(next)))
            return "\"<\" that starts no tag";
        // A second start tag at depth zero after the root has closed.
        if (depth == 0 && root_seen)
            return "more than one root element";

        // A start tag: up to the first ">" outside quotes. A quote anywhere in the tag opens a
        // quoted stretch, which ends at the same quote character.
        char quote = 0;
        std::size_t i = open + 1;
        // This is the last character outside quotes. A closing quote counts, so `<a x="/">` ends
        // on '"' and is not taken as self-closing, while `<a/>` ends on "/".
        char last_outside = 0;
        for (; i < doc.size(); ++i) {
            char c = doc[i];
            if (c == '<')
                return "\"<\" inside a tag";
            if (quote) {
                if (c == quote) {
                    quote = 0;
                    last_outside = c;
                }
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                continue;
            }
            if (c == '>')
                break;
            last_outside = c;
        }
        if (i >= doc.size())
            return "document ends inside a tag";
        // Self-closing tags count toward max_elements as well.
        if (++elements > limits.max_elements)
            return "too many elements";
        root_seen = true;
        // Only elements that stay open deepen the nesting; "<a/>" leaves depth unchanged.
        if (last_outside != '/') {
            if (++depth > limits.max_depth)
                return "elements nested too deeply";
        }
        pos = i + 1;
    }
    // Empty or blank-only documents, or ones holding only comments, end here.
    if (!root_seen)
        return "no root element";
    if (depth != 0)
        return "document ends inside an element";
    return std::nullopt;
}

}  // namespace updrift::server
