/*
 * Writes a whole file through a hidden temporary file in the same folder, which is flushed and
 * then renamed over the target, and reads a whole file in chunks. Both report failure as an errno
 * value. WriteFileAtomically first resolves symbolic links, so the rename replaces the file a link
 * points to and not the link. WriteAll handles short writes, and SyncDirectory flushes the folder
 * so the rename itself reaches the disk.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace updrift {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxSymlinkHops = 8;

fs::path FollowSymlinks(fs::path path) {
    std::error_code ec;
    // At most eight hops, so a link loop ends. If the path is still a link after eight hops, the
    // rename replaces that link.
    for (int hop = 0; hop < kMaxSymlinkHops && fs::is_symlink(path, ec); ++hop) {
        fs::path target = fs::read_symlink(path, ec);
        if (ec)
            break;
        // A relative target is taken from the link's own folder, e.g. a link /a/b pointing to c
        // resolves to /a/c.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // write may take fewer bytes than asked; the rest goes out in the next round.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

void SyncDirectory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int WriteFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
    const fs::path target = FollowSymlinks(path);
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    std::error_code ec;
    fs::create_directories(dir, ec);

    // The temporary sits in the target's folder, so the rename stays within one file system.
    // mkostemp replaces the six X's in place, which is why the name is a mutable string.
    std::string temporary = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::fchmod(fd, mode) != 0)
        error = errno;
    if (!error)
        error = WriteAll(fd, bytes);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // close can report a delayed write error, so its result counts, but it never replaces an
    // earlier error.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    // On any failure the temporary file is removed and the target keeps its old content.
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    SyncDirectory(dir);
    return 0;
}

int ReadWholeFile(const fs::path& path, std::string& bytes) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    int error = 0;
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return error;
}

}  // namespace updrift
