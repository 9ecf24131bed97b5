// Parsed hive files, kept while the file on disk stays the same (path, size, modification time,
// inode). The prefix's system.reg is a few MB and a tracking run opens hundreds of its keys, so
// it is parsed once and shared. Safe to call from several threads.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/hive_file.h"
#include "platform/hive_index.h"

namespace updrift {

struct LoadedHive {
    bool present = false;   // the file exists
    bool readable = false;  // it could be read and is in the format (per the parse mode)
    HiveFile file;
    HiveIndex index;
};

// The hive at `path` as it is on disk now. A missing or unreadable file gives an empty hive
// (present/readable tell which). Never null.
std::shared_ptr<const LoadedHive> LoadHive(const std::filesystem::path& path, HiveParseMode mode);

// Forgets every parsed hive (benchmarks measure a cold open with it).
void ClearHiveCache();

}  // namespace updrift
