/*
 * Makes and checks result tokens: 16 bytes from getrandom, written as 32 lower-case hex digits.
 */
#include "result_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace updrift::server {

namespace {
constexpr std::size_t kTokenBytes = 16;
}

std::optional<std::string> NewResultToken() {
    unsigned char bytes[kTokenBytes];
    std::size_t filled = 0;
    while (filled < kTokenBytes) {
        // getrandom may fill fewer bytes than asked, so the loop asks again for the rest. An
        // interrupt is retried, and any other error gives no token.
        ssize_t got = getrandom(bytes + filled, kTokenBytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    token.reserve(kTokenBytes * 2);
    for (unsigned char byte : bytes) {
        // The high nibble comes first, so byte 0x3c becomes "3c".
        token += kHex[byte >> 4];
        token += kHex[byte & 0x0F];
    }
    return token;
}

bool IsResultToken(std::string_view text) {
    if (text.size() != kTokenBytes * 2)
        return false;
    for (char c : text) {
        // Only lower-case digits match what NewResultToken writes, so "3C" fails.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace updrift::server
