// The locale's narrow code page: the LC_CTYPE charset of the process (nl_langinfo(CODESET) after
// setlocale). Texts that enter or leave the XML documents pass through it, so a report carries
// exactly the characters that this code page can hold.
#pragma once

#include <string>
#include <string_view>

namespace updrift {

// Name of the current charset, e.g. "UTF-8", "ANSI_X3.4-1968", "ISO-8859-1".
std::string LocaleCodePageName();

// UTF-16 -> code page. Characters the code page cannot hold become '?'.
std::string ToLocaleCodePage(std::u16string_view text);
// Code page -> UTF-16. Bytes that do not decode become U+FFFD.
std::u16string FromLocaleCodePage(std::string_view bytes);

}  // namespace updrift
