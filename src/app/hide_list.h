// The two hide lists (HideId: release ids, HideProg: product names) in their stored form: every
// entry between vertical bars, "|a|b|", or the empty string for none. The results dialog edits
// them through these functions, so the form stays intact whatever the user clicks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_settings.h"

namespace updrift {

// What a results row lets the server show of its program; the values are the drop-down indexes.
enum RowChoice : std::int32_t {
    ShowAllReleases = 0,
    HideThisRelease = 1,
    HideAllReleases = 2,
};

// The most characters a hide list holds (its field keeps one unit for the terminator).
inline constexpr std::size_t kHideListMaxChars = kHideListChars - 1;

// Whether "|value|" occurs in the list (exact, case-sensitive). An empty value is never an
// entry: "||" would otherwise count as one.
bool HideListContains(std::u16string_view list, std::u16string_view value);

// Removes the first "|value|": the list keeps the bar before it and everything after it, and a
// list that held only this entry becomes "" (never a lone "|"). A later duplicate stays.
// False, list unchanged, when the value is not an entry.
bool RemoveHideEntry(std::u16string& list, std::u16string_view value);

// Appends value and a closing bar (an empty list first becomes "|"). No test for an existing
// entry. False, list unchanged, when the value is empty, holds a bar (it would split into other
// entries) or the result would not fit in maxChars.
bool AppendHideEntry(std::u16string& list, std::u16string_view value,
                     std::size_t maxChars = kHideListMaxChars);

// A list rebuilt from the rows' values in row order, skipping empty ones: "|a|b|". Rows whose
// values are all empty leave "|", no rows leave "". Values that do not fit are left out.
std::u16string BuildHideList(const std::vector<std::u16string>& values,
                             std::size_t maxChars = kHideListMaxChars);

// The choice a row opens with: its release hidden wins over its program hidden.
RowChoice InitialRowChoice(std::u16string_view hideId, std::u16string_view hideProg,
                           std::u16string_view releaseId, std::u16string_view productName);

// The list edits of one row's new choice. "Show all" takes the row out of both lists; "Hide
// this release" takes the name out of HideProg and puts the id into HideId; "Hide all" the
// reverse. Every copy is removed and an entry is put in only when absent, so a row that moves
// between choices never leaves a stale duplicate that would keep hiding it. Choices other than
// the three change nothing.
void ApplyRowChoice(std::u16string& hideId, std::u16string& hideProg, std::u16string_view releaseId,
                    std::u16string_view productName, std::int32_t choice);

}  // namespace updrift
