// The start-up check whether the server still supports this version. An empty answer means it
// does; any other answer is the address of the new version, and the old one must not go on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace updrift {

struct CUpdriftApp;

inline constexpr char16_t kUpdateCaption[] = u"Updrift Update Notification";
inline constexpr char16_t kUpdateQuestion[] =
    u"Updrit new version is available now.\r\nCurrent version is not supported by our "
    u"platform.\r\n\r\nClick Yes to free download the new version or click No to quit the "
    u"program.";
// The most characters of the answer kept in UpdateUrl.
inline constexpr std::size_t kUpdateUrlMaxChars = 1022;

// Asks a Yes/No question (caption, text); true for Yes. Supplied by the window system.
using AskYesNo = std::function<bool(const std::u16string& caption, const std::u16string& text)>;

// Asks the server about ProgramVersion. A failed exchange or an empty answer: false, nothing
// shown. Otherwise the answer (decoded from the locale's code page, at most 1,022 characters)
// goes into UpdateUrl and:
//   - foreground start: the question is asked; on Yes a web address in UpdateUrl is opened with
//     the default handler (never the custom browser; anything else is not opened); true either
//     way: the program ends;
//   - background start (StartHidden): UpdatePending becomes 1; false: start-up goes on and the
//     window offers the new version later.
bool CheckForNewVersion(CUpdriftApp& app, const AskYesNo& askYesNo);

}  // namespace updrift
