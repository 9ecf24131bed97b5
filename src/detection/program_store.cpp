/*
 * Keeps the store's two record maps, each keyed by the name as a record's productName field would
 * hold it, upper-cased. A put creates a record the first time its key is used and overwrites the
 * same record afterwards, so a returned pointer stays valid until its map is cleared. Finds give
 * null for empty names and unknown keys. Clearing a map destroys every record and drops each one's
 * icon handle.
 */
#include "detection/program_store.h"

#include <utility>

#include "core/ascii_case.h"

namespace updrift {

namespace {

// The name as the productName field holds it: up to its first zero unit, cut to the field.
// Keying by this form means a record is found again by the name it reports.
std::u16string_view FieldName(std::u16string_view name) {
    // For example, u"Foo\0bar" is taken as u"Foo". After the cut to kCapacity, two names that
    // agree in their first kCapacity units share one key.
    auto zero = name.find(u'\0');
    if (zero != std::u16string_view::npos)
        name = name.substr(0, zero);
    return name.substr(0, decltype(DetectedProgram::productName)::kCapacity);
}

template <typename Record>
Record* Find(std::map<ProgramKey, std::unique_ptr<Record>>& map, std::u16string_view name) {
    name = FieldName(name);
    // An empty name returns null before the map is searched.
    if (name.empty())
        return nullptr;
    auto it = map.find(MakeProgramKey(name));
    return it == map.end() ? nullptr : it->second.get();
}

template <typename Record>
Record& FindOrInsert(std::map<ProgramKey, std::unique_ptr<Record>>& map, std::u16string_view name) {
    // operator[] inserts an empty slot for a new key, which make_unique then fills. An existing
    // record is reused, so its address does not change.
    auto& slot = map[MakeProgramKey(FieldName(name))];
    if (!slot)
        slot = std::make_unique<Record>();
    return *slot;
}

}  // namespace

ProgramKey MakeProgramKey(std::u16string_view productName) {
    return AsciiUppered(FieldName(productName));
}

DetectedProgram* FindDetected(ProgramStore& store, std::u16string_view name, bool anyRecord) {
    DetectedProgram* record = Find(store.detectedPrograms, name);
    if (record && !anyRecord && record->inUse == 0)
        return nullptr;
    return record;
}

DetectedProgram* PutDetected(ProgramStore& store, int32_t kind, std::u16string_view productName,
                             std::u16string_view publisher, std::u16string_view version,
                             IconHandle icon) {
    // Checked before FindOrInsert so that an empty name never adds an entry under the empty key.
    if (FieldName(productName).empty())
        return nullptr;
    DetectedProgram& record = FindOrInsert(store.detectedPrograms, productName);
    record.inUse = 1;
    record.kind = kind;
    record.productName = productName;
    record.publisher = publisher;
    record.version = version;
    record.icon = std::move(icon);  // the old icon goes unless someone else still holds it
    return &record;
}

// Always returns 1.
int ClearDetected(ProgramStore& store) {
    store.detectedPrograms.clear();
    return 1;
}

ReportedRelease* FindRelease(ProgramStore& store, std::u16string_view name) {
    return Find(store.reportedReleases, name);
}

ReportedRelease* PutRelease(ProgramStore& store, std::u16string_view productName,
                            std::u16string_view version, std::u16string_view releaseId,
                            IconHandle icon) {
    if (FieldName(productName).empty())
        return nullptr;
    ReportedRelease& record = FindOrInsert(store.reportedReleases, productName);
    record.inUse = 1;
    record.productName = productName;
    record.version = version;
    record.releaseId = releaseId;
    record.icon = std::move(icon);
    return &record;
}

int ClearReleases(ProgramStore& store) {
    store.reportedReleases.clear();
    return 1;
}

}  // namespace updrift
