/*
 * Helpers for debug copies: checking that a folder exists, joining a folder and a file name into a
 * UTF-8 path, and writing a buffer to that path in full.
 */
#include "tracking/debug_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/text.h"

namespace updrift {

bool IsExistingDirectory(std::u16string_view path) {
    // One trailing separator of either kind is dropped, so "/" alone becomes empty and counts as
    // no folder.
    if (!path.empty() && (path.back() == u'/' || path.back() == u'\\'))
        path.remove_suffix(1);
    if (path.empty())
        return false;
    struct stat info {};
    return ::stat(Utf16ToUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string DebugFilePath(std::u16string_view folder, std::u16string_view fileName) {
    std::string path = Utf16ToUtf8(folder);
    // A folder already ending in '/' gets no second one; one ending in a backslash still gets '/'
    // added.
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    return path + Utf16ToUtf8(fileName);
}

bool WriteDebugCopy(std::u16string_view folder, std::u16string_view fileName,
                    std::string_view bytes) {
    const std::string path = DebugFilePath(folder, fileName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = true;
    while (!bytes.empty()) {
        // write may store fewer bytes than asked; the loop continues from where it stopped and
        // retries after a signal interruption.
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    // close runs even after a failed write, so the descriptor is released on every path past open.
    return ::close(fd) == 0 && written;
}

}  // namespace updrift
