/*
 * Edits the bar-delimited hide lists by plain text search: a value is found or removed as the
 * value wrapped in bars, and added at the end within a character limit. ApplyRowChoice turns one
 * row's choice into removals from the lists and at most one addition, and InitialRowChoice reads
 * the same lists back into a choice.
 */
#include "app/hide_list.h"

namespace updrift {

namespace {

// Wraps a value in bars, so "ab" becomes "|ab|" and cannot match inside an entry such as "|xab|".
std::u16string Barred(std::u16string_view value) {
    std::u16string text;
    text.reserve(value.size() + 2);
    text += u'|';
    text += value;
    text += u'|';
    return text;
}

void RemoveEveryEntry(std::u16string& list, std::u16string_view value) {
    // Each successful call shortens the list, so the loop ends once no copy is left.
    while (RemoveHideEntry(list, value)) {
    }
}

void AppendIfAbsent(std::u16string& list, std::u16string_view value) {
    // Uses the default size limit; an entry that does not fit leaves the list as it was.
    if (!HideListContains(list, value))
        AppendHideEntry(list, value);
}

}  // namespace

bool HideListContains(std::u16string_view list, std::u16string_view value) {
    if (value.empty())
        return false;
    return list.find(Barred(value)) != std::u16string_view::npos;
}

bool RemoveHideEntry(std::u16string& list, std::u16string_view value) {
    if (value.empty())
        return false;
    const std::u16string needle = Barred(value);
    const std::size_t at = list.find(needle);
    if (at == std::u16string::npos)
        return false;
    // Example: in "|a|b|" the value "b" sits at 2; erasing two units from 3 leaves "|a|".
    const std::size_t after = at + needle.size();
    // Example: "|a|" holding only "a" has at 0 and after 3, the whole list, so it empties instead
    // of leaving "|".
    if (at == 0 && after == list.size()) {
        list.clear();
        return true;
    }
    // Keep the opening bar: it closes the entry before (or opens the list).
    list.erase(at + 1, needle.size() - 1);
    return true;
}

bool AppendHideEntry(std::u16string& list, std::u16string_view value, std::size_t maxChars) {
    if (value.empty() || value.find(u'|') != std::u16string_view::npos)
        return false;
    // The first entry also needs an opening bar. Example: an empty list, value "ab" and maxChars 4
    // count 0+1+2+1 = 4, which fits and gives "|ab|".
    const std::size_t opening = list.empty() ? 1 : 0;
    if (list.size() + opening + value.size() + 1 > maxChars)
        return false;
    if (opening)
        list += u'|';
    list += value;
    list += u'|';
    return true;
}

std::u16string BuildHideList(const std::vector<std::u16string>& values, std::size_t maxChars) {
    std::u16string list;
    for (const auto& value : values) AppendHideEntry(list, value, maxChars);
    // Also reached when no value fit or every value held a bar.
    if (list.empty() && !values.empty())
        list = u"|";
    return list;
}

RowChoice InitialRowChoice(std::u16string_view hideId, std::u16string_view hideProg,
                           std::u16string_view releaseId, std::u16string_view productName) {
    if (HideListContains(hideId, releaseId))
        return HideThisRelease;
    if (HideListContains(hideProg, productName))
        return HideAllReleases;
    return ShowAllReleases;
}

void ApplyRowChoice(std::u16string& hideId, std::u16string& hideProg, std::u16string_view releaseId,
                    std::u16string_view productName, std::int32_t choice) {
    switch (choice) {
        case ShowAllReleases:
            RemoveEveryEntry(hideId, releaseId);
            RemoveEveryEntry(hideProg, productName);
            break;
        case HideThisRelease:
            RemoveEveryEntry(hideProg, productName);
            AppendIfAbsent(hideId, releaseId);
            break;
        case HideAllReleases:
            RemoveEveryEntry(hideId, releaseId);
            AppendIfAbsent(hideProg, productName);
            break;
        default:
            break;
    }
}

}  // namespace updrift
