/*
 * Builds every server address from one base: the environment variable when set and non-empty,
 * otherwise the compiled base, with a fixed path appended. PercentEncoded escapes query values
 * byte by byte.
 */
#include "tracking/server_urls.h"

#include <cstdlib>

#include "build_config.h"

namespace updrift {

std::string ServerBaseUrl() {
    const char* configured = std::getenv("UPDRIFT_SERVER_URL");
    std::string base =
        (configured != nullptr && *configured != '\0') ? configured : build::kServerBaseUrl;
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string VendorHomeUrl() {
    return ServerBaseUrl();
}

std::string DefaultResultsUrl() {
    return ServerBaseUrl() + "/updrift";
}

std::string SyncUrl() {
    return ServerBaseUrl() + "/updrift/source.php";
}

std::string TrackUrl() {
    return ServerBaseUrl() + "/updrift/track.php";
}

std::string CheckUpdateUrl(std::string_view version) {
    // Example: version "1.2 beta" gives "...check_update.php?version=1.2%20beta".
    return ServerBaseUrl() + "/updrift/check_update.php?version=" + PercentEncoded(version);
}

std::string PercentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // This reserves only a lower bound, since each escaped byte takes three characters.
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            // The high nibble, then the low one, in upper-case hex: byte 0xC3 becomes "%C3" and a
            // space becomes "%20".
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

}  // namespace updrift
