// The answer to a scan report: the results page address and the two counts on a "result"
// element, and one "item" per offered release beside it, directly under the root.
#pragma once

#include <string>
#include <string_view>

#include "update_finder.h"

namespace updrift::server {

std::string BuildResultDocument(const TrackingOutcome& outcome, std::string_view results_url);

}  // namespace updrift::server
