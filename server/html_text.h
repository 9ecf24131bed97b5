// Text into HTML: every piece of text a page shows, and every attribute value, goes through
// EscapeHtml, whatever its source.
#pragma once

#include <string>
#include <string_view>

namespace updrift::server {

// Escapes & < > " ' so the text can stand in element content and in quoted attributes.
std::string EscapeHtml(std::string_view text);

}  // namespace updrift::server
