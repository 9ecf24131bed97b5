// The programs a tracking run detected and the releases the server reported for them, each kept
// in an ordered map keyed by the product name with "a"-"z" upper-cased (no other folding).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/icon_image.h"
#include "core/text.h"

namespace updrift {

inline constexpr int32_t KIND_FILE = 1;
inline constexpr int32_t KIND_REG = 2;

// Compared as plain sequences of 16-bit code units, so "AB" < "A_B" and a prefix sorts first.
using ProgramKey = std::u16string;

// The key of a product name: "a"-"z" become "A"-"Z"; everything else stays (so é and É differ).
// Only the part of the name that a record's productName field can hold takes part.
ProgramKey MakeProgramKey(std::u16string_view productName);

struct DetectedProgram {
    int32_t inUse = 0;
    int32_t kind = 0;
    FixedText<256> productName;
    FixedText<256> publisher;
    FixedText<32> version;
    IconHandle icon;  // the record's own icon
};

struct ReportedRelease {
    int32_t inUse = 0;
    FixedText<256> productName;
    FixedText<32> version;
    FixedText<32> releaseId;
    // The detected program's icon when the release was put. Shared, so it stays valid even when
    // a later PutDetected replaces the program's icon or the detected map is cleared first.
    IconHandle icon;
};

struct ProgramStore {
    std::map<ProgramKey, std::unique_ptr<DetectedProgram>> detectedPrograms;
    std::map<ProgramKey, std::unique_ptr<ReportedRelease>> reportedReleases;
};

// An empty name gives none. With anyRecord false a record whose inUse is 0 counts as absent.
DetectedProgram* FindDetected(ProgramStore& store, std::u16string_view name, bool anyRecord);
// Creates or overwrites the record of productName's key; none (and nothing stored) when the name
// is empty. A later put for the same key replaces every field, the spelling of the name included.
DetectedProgram* PutDetected(ProgramStore& store, int32_t kind, std::u16string_view productName,
                             std::u16string_view publisher, std::u16string_view version,
                             IconHandle icon);
int ClearDetected(ProgramStore& store);

ReportedRelease* FindRelease(ProgramStore& store, std::u16string_view name);
// Callers put a release only for a product that FindDetected(name, false) finds, with that
// record's icon.
ReportedRelease* PutRelease(ProgramStore& store, std::u16string_view productName,
                            std::u16string_view version, std::u16string_view releaseId,
                            IconHandle icon);
int ClearReleases(ProgramStore& store);

}  // namespace updrift
