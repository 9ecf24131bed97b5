// A look at untrusted XML before TinyXML sees it. TinyXML parses nested elements by recursion
// and builds a node for every element, so a document nested a million levels deep overflows the
// stack and one of a few million tiny elements eats memory. The check accepts the plain XML that
// the client writes (declaration, elements, attributes, text) and refuses everything else:
// comments (unless allowed), CDATA, DOCTYPE, processing instructions, and "<" anywhere but at
// a tag.
//
// Every "<" that TinyXML could take for a start tag is a start tag here, and every end tag here
// is one for TinyXML too, so the depth counted here is never below the depth TinyXML reaches.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace updrift::server {

struct XmlLimits {
    std::size_t max_depth = 32;
    std::size_t max_elements = 250'000;
    bool allow_comments = false;  // catalog files written by people may explain themselves
};

// Nothing when the document may be parsed, else why it may not.
std::optional<std::string> CheckXmlShape(std::string_view document, const XmlLimits& limits);

}  // namespace updrift::server
