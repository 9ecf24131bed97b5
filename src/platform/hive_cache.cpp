/*
 * Keeps up to eight parsed hives in a process-wide map keyed by path and parse mode. Each entry is
 * stamped with the device, inode, size and modification time of the file it came from. LoadHive
 * returns the cached hive when a stat matches that stamp. Otherwise it opens, reads and parses the
 * file, stores the result and evicts the least recently used entries. Missing and unreadable files
 * map to two shared empty hives that are not stored. Callers hold a shared_ptr to const, so a hive
 * stays alive for them after eviction or ClearHiveCache.
 */
#include "platform/hive_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace updrift {

namespace {

constexpr std::size_t kMaxCachedHives = 8;

// Two stats with equal fields are taken to mean unchanged content; the nanosecond part tells apart
// rewrites within the same second.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

struct CacheEntry {
    FileIdentity identity;
    std::shared_ptr<const LoadedHive> hive;
    // The cache clock's value at the last hit or store; the entry with the smallest value is
    // evicted first.
    std::uint64_t lastUse = 0;
};

struct HiveCache {
    std::mutex mutex;
    std::map<std::pair<std::string, HiveParseMode>, CacheEntry> entries;
    std::uint64_t clock = 0;
};

HiveCache& Cache() {
    static HiveCache cache;
    return cache;
}

// One shared hive with present and readable both false.
std::shared_ptr<const LoadedHive> MissingHive() {
    static const auto missing = std::make_shared<const LoadedHive>();
    return missing;
}

// One shared hive that is present but not readable.
std::shared_ptr<const LoadedHive> UnreadableHive() {
    static const auto unreadable = [] {
        auto hive = std::make_shared<LoadedHive>();
        hive->present = true;
        return std::shared_ptr<const LoadedHive>(std::move(hive));
    }();
    return unreadable;
}

bool ReadFd(int fd, std::string& bytes) {
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::shared_ptr<const LoadedHive> LoadHive(const std::filesystem::path& path, HiveParseMode mode) {
    auto key = std::make_pair(path.string(), mode);
    HiveCache& cache = Cache();
    // One stat per call while nothing changed; the file is opened only to parse it.
    if (struct stat info{}; ::stat(path.c_str(), &info) == 0) {
        FileIdentity identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                              info.st_mtim.tv_nsec};
        std::lock_guard lock(cache.mutex);
        auto found = cache.entries.find(key);
        // A changed identity falls through to a fresh parse, which replaces this entry.
        if (found != cache.entries.end() && found->second.identity == identity) {
            found->second.lastUse = ++cache.clock;
            return found->second.hive;
        }
    }

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // ENOENT or ENOTDIR means there is no file; any other open failure means it is unreadable.
    // Neither result is stored in the cache.
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? MissingHive() : UnreadableHive();
    // Identity and content both come from the open file, so they always belong together.
    struct stat info {};
    // Directories and other non-regular files count as unreadable.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return UnreadableHive();
    }
    FileIdentity identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                          info.st_mtim.tv_nsec};
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    bool read = ReadFd(fd, bytes);
    ::close(fd);
    if (!read)
        return UnreadableHive();

    auto hive = std::make_shared<LoadedHive>();
    hive->present = true;
    hive->readable = ParseHive(bytes, hive->file, mode).ok;
    if (hive->readable) {
        hive->index = HiveIndex(hive->file);
    } else {
        // A failed parse leaves an empty HiveFile and a default index. It is cached like a success
        // until the file changes.
        hive->file = HiveFile{};
    }
    std::shared_ptr<const LoadedHive> shared = std::move(hive);

    // Hives let go of are freed after the lock is released: a big one takes a while.
    std::vector<std::shared_ptr<const LoadedHive>> released;
    std::lock_guard lock(cache.mutex);
    CacheEntry& entry = cache.entries[key];
    // The old hive of an entry replaced under the same key is also moved out here.
    released.push_back(std::move(entry.hive));
    entry = CacheEntry{identity, shared, ++cache.clock};
    // A linear scan for the smallest lastUse. The entry just stored holds the highest clock value,
    // so it is never the one evicted.
    while (cache.entries.size() > kMaxCachedHives) {
        auto oldest = cache.entries.begin();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        released.push_back(std::move(oldest->second.hive));
        cache.entries.erase(oldest);
    }
    return shared;
}

void ClearHiveCache() {
    HiveCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

}  // namespace updrift
