// Writes the XML documents the server sends: declaration, four-space indentation, "\n" line
// ends, every text and attribute value escaped. Written by hand rather than with TinyXML's
// printer because that printer passes "&#x" in a text through unescaped, which would change a
// product name on its way back to the client.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace updrift::server {

// Escapes & < > " ' and writes other control characters as character references.
std::string EscapeXml(std::string_view text);

class XmlWriter {
public:
    using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;

    XmlWriter();  // starts with <?xml version="1.0" encoding="UTF-8" ?>

    void Open(std::string_view name, const Attributes& attributes = {});
    void Close();
    // <name attributes/>
    void Empty(std::string_view name, const Attributes& attributes = {});
    // <name>text</name>, or <name /> for an empty text.
    void TextElement(std::string_view name, std::string_view text);

    // The document; every open element is closed first.
    std::string Finish();

private:
    void StartTag(std::string_view name, const Attributes& attributes);
    void Indent();

    std::string out_;
    std::vector<std::string> open_;
};

}  // namespace updrift::server
