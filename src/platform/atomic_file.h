// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string>
#include <string_view>

namespace updrift {

// Replaces `path` with `bytes` so that it holds either the old or the new content at every
// moment, also across a crash or power loss: a temporary file in the same folder is written and
// flushed to disk, renamed over the target, and the folder is flushed. Missing folders are
// created. A symbolic link at `path` is followed, so the file it points to is replaced.
// Returns 0 or an errno value.
int WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Whole file into `bytes`. Returns 0 or an errno value (ENOENT when it does not exist).
int ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

}  // namespace updrift
