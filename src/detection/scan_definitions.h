// The scan definitions: the tracking server's document of detection rules, fetched at the start
// of every run and walked item by item, each rule handed to the file or registry detector.
//
//   <any-root>
//     <item>                                  one program; its rules are alternatives
//       <file>
//         <product_name>..</product_name>     optional
//         <publisher>..</publisher>           optional
//         <file_path>..</file_path>           one or more folders
//         <file_name>..</file_name>           one or more names, tried in every folder
//       </file>
//       <reg>
//         <product_name>..</product_name>     required
//         <publisher>..</publisher>           required
//         <reg_path key_path=".." value_name=".."/>   one or more
//       </reg>
//     </item>
//   </any-root>
#pragma once

#include <string>
#include <string_view>

#include "core/stop_flag.h"
#include "detection/program_store.h"
#include "tracking/progress.h"

namespace updrift {

// Downloads the rules (GET of SyncUrl, descrambled) and walks them in document order; the first
// rule that detects an item's program ends that item. Sends SP_SYNC_BEGIN, then SP_SYNC_DONE (1)
// or one failure (0): SP_CONNECT_ERROR 0 when the exchange fails, SP_FAILED 2 for an empty
// answer, SP_FAILED 3 when the answer holds no element. A document that breaks off is walked as
// far as it was read. A raised stop flag ends the call with 0 and nothing more is sent.
// programFilesDir: the prefix's Program Files folder when the caller has it; empty looks it up.
int SyncDefinitions(const ProgressSink& send, ProgramStore& store, const StopFlag* stop = nullptr,
                    std::u16string_view programFilesDir = {});

enum class WalkOutcome { Walked, Stopped, NoElement };

// The walk alone, over a document's text (read up to its first zero byte).
WalkOutcome WalkScanDefinitions(const std::string& document, ProgramStore& store,
                                const StopFlag* stop = nullptr,
                                std::u16string_view programFilesDir = {});

}  // namespace updrift
