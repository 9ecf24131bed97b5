// The outcome of a tracking run that the window shows: the results page and the two counts, as
// the server sent them.
#pragma once

#include "core/text.h"

namespace updrift {

struct RunResults {
    FixedText<1024> ResultUrl;
    FixedText<32> NewUpdates;
    FixedText<32> BetaUpdates;
};

}  // namespace updrift
