// Tokens that name a results page: 128 random bits from the kernel, as 32 lower-case hex digits.
// Whoever knows a token sees that page, so tokens must not be guessable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace updrift::server {

// A new token, or nothing when the kernel gives no random bytes.
std::optional<std::string> NewResultToken();

// Has the form of a token; anything else cannot name a page.
bool IsResultToken(std::string_view text);

}  // namespace updrift::server
