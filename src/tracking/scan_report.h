// The scan report: the one XML document a tracking run posts to the server. It carries the
// client's version and timing, the system's name and machine code, the user's result options,
// the detected programs, the installed programs and the two hide lists.
//
// Every text passes through the locale's code page before it enters the document, and the
// printed document comes back from that code page as UTF-8: the server receives valid UTF-8
// holding exactly the characters the local code page can hold (the others arrive as "?").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "detection/inventory.h"
#include "tracking/debug_copy.h"

class TiXmlDocument;

namespace updrift {

struct AppSettings;
struct ProgramStore;

inline constexpr char kNoMachineCode[] = "00-00-00-00-00-00";

struct ScanReportInputs {
    const AppSettings& settings;  // the result options and the hide lists
    const ProgramStore& store;    // detected programs, in key order
    const InstalledInventory& inventory;
    std::u16string osName;    // the system's display name (may be empty)
    std::string machineCode;  // the adapter's code; empty gives kNoMachineCode
};

// The entries of a hide list "|a|b|": the texts between consecutive bars, empty ones skipped.
// Text before the first and after the last bar is no entry, so "a|b" holds none.
std::vector<std::u16string> SplitHideList(std::u16string_view list);

// Builds the report into an empty document. "scan_time" is written last, with elapsedMs.
void BuildScanReport(const ScanReportInputs& inputs, std::uint32_t elapsedMs,
                     TiXmlDocument& document);

// The request body: EF BB BF, then the printed document (four-space indentation, "\n" line
// ends) converted from the locale's code page to UTF-8.
std::string EncodeScanReport(const TiXmlDocument& document);

// BuildScanReport and EncodeScanReport in one.
std::string BuildEncodedScanReport(const ScanReportInputs& inputs, std::uint32_t elapsedMs);

}  // namespace updrift
