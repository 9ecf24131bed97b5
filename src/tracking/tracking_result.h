// The server's answer to a scan report: the results page, the two counts, and the releases it
// knows for the detected programs.
//
//   <any_root>
//       <result url="..." new_updates="3" beta_updates="0" />
//       <item><product_name>..</product_name><version>..</version><id>..</id></item>
//       ...
//   </any_root>
//
// Items count only as direct children of the root, and only for programs the run detected.
#pragma once

#include <string>
#include <string_view>

#include "tracking/debug_copy.h"
#include "tracking/run_results.h"

namespace updrift {

struct ProgramStore;

enum class TrackingOutcome {
    Applied,
    NoRoot,    // the answer has no root element (the run fails with SP_FAILED 5)
    NoResult,  // the root has no "result" element (SP_FAILED 6)
};

// Parses the answer. Applied: `results` holds the page (DefaultResultsUrl when the server named
// none) and the counts ("0" when absent), each cut to its field, and every complete item for a
// detected program is put into the store's releases with that program's icon. When `debug` is
// set, the parsed document is saved as debugDir/up_drift_result.xml (failures ignored). On the
// two failures nothing is stored and no copy is written.
TrackingOutcome ApplyTrackingResult(std::string_view answer, bool debug,
                                    std::u16string_view debugDir, ProgramStore& store,
                                    RunResults& results);

}  // namespace updrift
