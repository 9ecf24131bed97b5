// Ordering of version texts as programs write them: "9.0.8112.16421", "12,0,7601,18840",
// "2.1-beta3", "1.0a". Numbers compare as numbers, separators do not matter, missing trailing
// parts count as zero, and pre-release words (alpha, beta, rc, ...) sort before the release.
#pragma once

#include <string_view>

namespace updrift::server {

// A version the server can place: it holds at least one digit. Empty or purely textual versions
// (a program without a version resource) cannot be compared with anything.
bool IsComparableVersion(std::string_view version);

// <0 when a is older than b, 0 when they name the same version, >0 when a is newer.
int CompareVersions(std::string_view a, std::string_view b);

inline bool IsNewerVersion(std::string_view candidate, std::string_view installed) {
    return CompareVersions(candidate, installed) > 0;
}

}  // namespace updrift::server
