/*
 * Builds an XML document into one string as calls arrive. The constructor writes the declaration.
 * Open and Close keep a stack of open element names whose size sets the four-space indentation,
 * and Finish closes whatever is still open and hands over the text. Text and attribute values pass
 * through EscapeXml, while element and attribute names are written as given.
 */
#include "xml_writer.h"

#include <cstdio>

namespace updrift::server {

std::string EscapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Every byte below 0x20, tab and line feed included, becomes a reference; for
                // example, "\n" becomes "&#x0A;", so readers cannot fold it into a blank.
                if (static_cast<unsigned char>(c) < 0x20) {
                    // "&#xHH;" takes 6 characters plus the terminating NUL, so 8 is enough.
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "&#x%02X;", static_cast<unsigned char>(c));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

XmlWriter::XmlWriter() {
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
}

void XmlWriter::Indent() {
    // The indentation is 4 blanks per element still open.
    out_.append(open_.size() * 4, ' ');
}

void XmlWriter::StartTag(std::string_view name, const Attributes& attributes) {
    Indent();
    out_ += '<';
    out_ += name;
    for (const auto& [key, value] : attributes) {
        out_ += ' ';
        out_ += key;
        out_ += "=\"";
        out_ += EscapeXml(value);
        out_ += '"';
    }
}

void XmlWriter::Open(std::string_view name, const Attributes& attributes) {
    StartTag(name, attributes);
    out_ += ">\n";
    open_.emplace_back(name);
}

void XmlWriter::Close() {
    // Close with nothing open does nothing, so extra calls add no stray end tag.
    if (open_.empty())
        return;
    // The name is moved out before pop_back destroys the stack entry.
    std::string name = std::move(open_.back());
    open_.pop_back();
    Indent();
    out_ += "</" + name + ">\n";
}

void XmlWriter::Empty(std::string_view name, const Attributes& attributes) {
    StartTag(name, attributes);
    out_ += " />\n";
}

void XmlWriter::TextElement(std::string_view name, std::string_view text) {
    if (text.empty()) {
        Empty(name);
        return;
    }
    Indent();
    out_ += '<';
    out_ += name;
    out_ += '>';
    out_ += EscapeXml(text);
    out_ += "</";
    out_ += name;
    out_ += ">\n";
}

std::string XmlWriter::Finish() {
    while (!open_.empty()) Close();
    // The text is moved out; the writer's buffer is left in a moved-from state.
    return std::move(out_);
}

}  // namespace updrift::server
