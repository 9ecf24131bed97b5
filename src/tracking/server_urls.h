// The tracking server's addresses. The base is compiled in (UPDRIFT_SERVER_BASE_URL) and can be
// replaced at run time with $UPDRIFT_SERVER_URL, for self-hosting and tests. One trailing "/" of
// the base is dropped so the paths below join cleanly.
#pragma once

#include <string>
#include <string_view>

namespace updrift {

std::string ServerBaseUrl();
// The vendor's home page: the base itself.
std::string VendorHomeUrl();
// The results page used until a server names another: base + "/updrift".
std::string DefaultResultsUrl();
// The detection rules (GET, scrambled answer).
std::string SyncUrl();
// Where the scan report is posted.
std::string TrackUrl();
// The version check; the version is percent-encoded into the query.
std::string CheckUpdateUrl(std::string_view version);

// Percent-encodes everything but the unreserved characters (letters, digits, "-._~").
std::string PercentEncoded(std::string_view text);

}  // namespace updrift
