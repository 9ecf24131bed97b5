/*
 * ModifySettingsHive runs each change under one process-wide mutex. It loads the file strictly,
 * passes the edit a copy of its content (or a fresh hive when the file did not parse), and saves
 * the printed result atomically only when the edit succeeded and set `changed`. Before replacing a
 * file that exists but did not parse, it keeps that file under a ".bad" name. The key and value
 * helpers stamp each changed key with the current time through Touch.
 */
#include "platform/settings_hive.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "core/ascii_case.h"
#include "platform/atomic_file.h"
#include "platform/hive_cache.h"
#include "platform/registry.h"

namespace updrift {

namespace fs = std::filesystem;

namespace {

// Names tried: ".bad", then ".bad.1" to ".bad.99"; when all are taken the change is refused.
constexpr int kMaxBadCopies = 100;

std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

std::int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

HiveFile NewSettingsHive() {
    HiveFile hive;
    hive.headerLines = {std::string(kHiveSignature),
                        ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"};
    return hive;
}

// The stamp is whole seconds. The first "#time=" meta line is replaced, or a new one goes first.
void Touch(HiveKey& key) {
    std::int64_t now = NowSeconds();
    key.stamp = std::to_string(now);
    std::string timeLine = HiveTimeLine(now);
    for (auto& meta : key.metaLines) {
        if (meta.starts_with("#time=")) {
            meta = timeLine;
            return;
        }
    }
    key.metaLines.insert(key.metaLines.begin(), timeLine);
}

// O_EXCL never overwrites an existing name. EINTR is retried, a zero-byte write counts as failure,
// and a partial copy is unlinked.
bool CopyFileExclusive(const fs::path& from, const fs::path& to) {
    std::string bytes;
    if (ReadWholeFile(from, bytes) != 0)
        return false;
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::string_view rest = bytes;
    bool ok = true;
    while (ok && !rest.empty()) {
        ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
            rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok)
        ::unlink(to.c_str());
    return ok;
}

// Keeps the unreadable file under a free ".bad" name: a second link to it when the file
// system allows, else a copy. False when neither works (the file must then stay untouched).
bool KeepUnreadableFile(const fs::path& file) {
    // A hard link is tried first; EEXIST moves to the next name. Other link errors fall back to a
    // copy, and a copy that fails because the name appeared meanwhile also moves on.
    for (int n = 0; n < kMaxBadCopies; ++n) {
        fs::path copy = file;
        copy += n == 0 ? ".bad" : ".bad." + std::to_string(n);
        if (::link(file.c_str(), copy.c_str()) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (CopyFileExclusive(file, copy))
            return true;
        std::error_code ec;
        if (fs::exists(copy, ec))
            continue;  // raced with another copy: try the next name
        return false;
    }
    return false;
}

long WriteErrorCode(int error) {
    // Permission and read-only errors give kErrorAccessDenied; every other error gives
    // kErrorWriteFault.
    return (error == EACCES || error == EPERM || error == EROFS) ? kErrorAccessDenied
                                                                 : kErrorWriteFault;
}

}  // namespace

HiveKey* FindHiveKey(HiveFile& hive, std::u16string_view path) {
    for (auto& key : hive.keys) {
        if (EqualsAsciiNoCase(key.path, path))
            return &key;
    }
    return nullptr;
}

HiveKey& CreateHiveKey(HiveFile& hive, std::u16string_view path) {
    HiveKey& key = hive.keys.emplace_back();
    key.path = std::u16string(path);
    Touch(key);
    return key;
}

void SetHiveValue(HiveKey& key, HiveValue value) {
    Touch(key);
    auto it = key.values.begin();
    for (; it != key.values.end(); ++it) {
        // Keeps the values sorted: with "a" and "c" present, "B" goes between them, and an equal
        // name is replaced in place.
        int order = CompareAsciiNoCase(it->name, value.name);
        if (order == 0) {
            *it = std::move(value);
            return;
        }
        if (order > 0)
            break;
    }
    key.values.insert(it, std::move(value));
}

bool DeleteHiveValue(HiveKey& key, std::u16string_view name) {
    for (auto it = key.values.begin(); it != key.values.end(); ++it) {
        if (EqualsAsciiNoCase(it->name, name)) {
            key.values.erase(it);
            Touch(key);
            return true;
        }
    }
    return false;
}

long ModifySettingsHive(const fs::path& file,
                        const std::function<long(HiveFile& hive, bool& changed)>& edit) {
    std::lock_guard lock(WriteMutex());
    auto loaded = LoadHive(file, HiveParseMode::Strict);
    // The edit works on a copy, so the loaded hive is unchanged whatever the edit does.
    HiveFile hive = loaded->readable ? loaded->file : NewSettingsHive();
    bool changed = false;
    long result = edit(hive, changed);
    if (result != kErrorSuccess || !changed)
        return result;
    // Only a file that exists but did not parse is kept first; a missing file is just written new.
    if (loaded->present && !loaded->readable && !KeepUnreadableFile(file))
        return kErrorAccessDenied;
    int error = WriteFileAtomically(file, PrintHive(hive), 0600);
    return error == 0 ? kErrorSuccess : WriteErrorCode(error);
}

}  // namespace updrift
