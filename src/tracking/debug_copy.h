// The debug copies of a run: when a folder "debug" exists beside the program, the report and the
// server's answer of every run are also written there. Writing a copy never fails a run.
#pragma once

#include <string>
#include <string_view>

namespace updrift {

inline constexpr char16_t kReportCopyName[] = u"up_drift_scan.xml";
inline constexpr char16_t kAnswerCopyName[] = u"up_drift_result.xml";

// True only when the path names an existing folder (or a link to one); one trailing separator
// is ignored. A plain file of that name is not a folder.
bool IsExistingDirectory(std::u16string_view path);

// The file `fileName` inside `folder`, as a path for the file system (UTF-8).
std::string DebugFilePath(std::u16string_view folder, std::u16string_view fileName);

// Creates or truncates folder/fileName and writes the bytes. False when it could not, which the
// caller ignores.
bool WriteDebugCopy(std::u16string_view folder, std::u16string_view fileName,
                    std::string_view bytes);

}  // namespace updrift
