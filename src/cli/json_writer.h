// A small JSON text builder for the terminal twin's --json outcome.
#pragma once

#include <string>
#include <string_view>

namespace updrift {

// The text as a JSON string literal, quotes included; control characters escaped.
std::string JsonString(std::string_view utf8);

}  // namespace updrift
