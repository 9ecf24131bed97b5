/*
 * Reads single resources from a PE image, taking its bytes either from a file descriptor or from
 * an in-memory span, with every read checked. Open or OpenBytes sets up the Source and runs Parse.
 * Parse validates the DOS and PE headers, records the section table clipped to the file, and finds
 * the resource tree's root RVA and how many bytes the tree may span. FindResource then walks the
 * tree's type, name and language levels; each directory is read through ReadResourceBytes, which
 * bounds offsets by that span, maps them with RvaToOffset and reads with ReadAt. A failed open
 * leaves no Source, so each lookup then returns nothing.
 */
#include "platform/pe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "core/little_endian.h"

namespace updrift {

namespace {

// Caps the section table at 2048 rows of 40 bytes before it is allocated and read.
constexpr std::size_t kMaxSections = 2048;
// Levels of the resource tree followed before giving up; the usual tree has three above the data
// entry.
constexpr int kMaxTreeDepth = 8;
// In a directory entry this bit marks a named entry in the name word, or a subdirectory in the
// target word.
constexpr uint32_t kHighBit = 0x80000000u;
// Languages tried in this order before the first one listed: neutral, English (US), English.
constexpr uint16_t kPreferredLanguages[] = {0x0000, 0x0409, 0x0009};


struct DirectoryEntry {
    bool named = false;
    uint16_t id = 0;
    bool isDirectory = false;
    uint32_t offset = 0;  // from the start of the resource tree
};

}  // namespace

// Only one source is in use: fd >= 0 means a file read with pread, otherwise bytes is the image.
// size bounds every ReadAt, and the destructor closes the descriptor, so resetting source_
// releases the file.
struct PeFile::Source {
    int fd = -1;
    std::span<const uint8_t> bytes;
    uint64_t size = 0;

    ~Source() {
        if (fd >= 0)
            close(fd);
    }
};

PeFile::PeFile() = default;
PeFile::~PeFile() = default;
PeFile::PeFile(PeFile&&) noexcept = default;
PeFile& PeFile::operator=(PeFile&&) noexcept = default;

// source_ is cleared first, so even an early failure leaves the previous file unreadable; on those
// failures the local Source closes its descriptor as it goes out of scope.
bool PeFile::Open(const std::filesystem::path& file) {
    source_.reset();
    auto source = std::make_unique<Source>();
    // O_NONBLOCK keeps the open itself from waiting, as it would on a FIFO with no writer;
    // O_CLOEXEC keeps the descriptor out of spawned programs.
    source->fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (source->fd < 0)
        return false;
    struct stat info {};
    // Only regular files: a FIFO or device under the drive could block or never end.
    if (fstat(source->fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    source->size = static_cast<uint64_t>(info.st_size);
    // source_ must be in place before Parse, which reads through ReadAt.
    source_ = std::move(source);
    if (!Parse()) {
        source_.reset();
        return false;
    }
    return true;
}

// The span is not copied; Source only refers to it.
bool PeFile::OpenBytes(std::span<const uint8_t> bytes) {
    source_ = std::make_unique<Source>();
    source_->bytes = bytes;
    source_->size = bytes.size();
    if (!Parse()) {
        source_.reset();
        return false;
    }
    return true;
}

// The test is split so offset + size cannot overflow: with a 100-byte source, offset 96 and size 8
// fail because 8 > 100 - 96.
bool PeFile::ReadAt(uint64_t offset, void* out, std::size_t size) const {
    if (!source_ || offset > source_->size || size > source_->size - offset)
        return false;
    if (size == 0)
        return true;
    if (source_->fd < 0) {
        std::memcpy(out, source_->bytes.data() + offset, size);
        return true;
    }
    auto* target = static_cast<uint8_t*>(out);
    std::size_t done = 0;
    // pread may return fewer bytes than asked; the loop carries on from where it stopped and
    // retries reads interrupted by a signal.
    while (done < size) {
        ssize_t got =
            pread(source_->fd, target + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;  // error, or the file shrank under us
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Maps the whole range [rva, rva + size) only when it lies inside one section's file-backed bytes;
// the first such section wins. A section at 0x1000 with raw offset 0x400 maps rva 0x1010 to file
// offset 0x410. The 64-bit sums keep rva + size from wrapping.
std::optional<uint64_t> PeFile::RvaToOffset(uint32_t rva, std::size_t size) const {
    const uint64_t begin = rva;
    const uint64_t end = begin + size;
    for (const Section& section : sections_) {
        const uint64_t start = section.virtualAddress;
        if (begin >= start && end <= start + section.rawSize) {
            return static_cast<uint64_t>(section.rawOffset) + (begin - start);
        }
    }
    // A range within the headers maps to the same file offset.
    if (end <= sizeOfHeaders_)
        return begin;
    return std::nullopt;
}

bool PeFile::ReadRva(uint32_t rva, void* out, std::size_t size) const {
    auto offset = RvaToOffset(rva, size);
    return offset && ReadAt(*offset, out, size);
}

// Offsets here count from the resource root and must stay inside resourceSpan_, checked the same
// overflow-safe way as in ReadAt.
bool PeFile::ReadResourceBytes(uint32_t offset, void* out, std::size_t size) const {
    if (offset > resourceSpan_ || size > resourceSpan_ - offset)
        return false;
    return ReadRva(resourceRva_ + offset, out, size);
}

bool PeFile::Parse() {
    sections_.clear();
    uint8_t dos[64];
    // The DOS header's field at 0x3C gives the file offset of the PE signature.
    if (!ReadAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    const uint64_t peOffset = ReadLe32(dos + 0x3C);

    uint8_t headers[24];  // signature and file header
    if (!ReadAt(peOffset, headers, sizeof headers))
        return false;
    if (std::memcmp(headers, "PE\0\0", 4) != 0)
        return false;
    // The COFF header follows the 4-byte signature, so its section count and optional-header size
    // sit at 6 and 20.
    const std::size_t sectionCount = ReadLe16(headers + 6);
    const std::size_t optionalSize = ReadLe16(headers + 20);
    if (sectionCount > kMaxSections)
        return false;

    const uint64_t optionalOffset = peOffset + sizeof headers;
    std::vector<uint8_t> optional(optionalSize);
    // At least the 2-byte magic must be present; the size comes from a 16-bit field, so the buffer
    // stays under 64 KiB.
    if (optionalSize < 2 || !ReadAt(optionalOffset, optional.data(), optionalSize))
        return false;
    std::size_t countOffset = 0;
    std::size_t directoriesOffset = 0;
    // The magic picks PE32 (0x10B) or PE32+ (0x20B); the two layouts place the directory count and
    // the directory array at different offsets.
    switch (ReadLe16(optional.data())) {
        case 0x10B:
            is64Bit_ = false, countOffset = 92, directoriesOffset = 96;
            break;
        case 0x20B:
            is64Bit_ = true, countOffset = 108, directoriesOffset = 112;
            break;
        default:
            return false;
    }
    constexpr std::size_t kResourceDirectoryIndex = 2;
    // Each data directory is 8 bytes, so for PE32 the resource entry starts at 96 + 2 * 8 = 112
    // and needs at least 120 bytes; the count must also list more than two directories.
    const std::size_t resourceEntry = directoriesOffset + kResourceDirectoryIndex * 8;
    if (optionalSize < resourceEntry + 8)
        return false;
    if (ReadLe32(optional.data() + countOffset) <= kResourceDirectoryIndex)
        return false;
    // SizeOfHeaders lies at offset 60 in both layouts; RvaToOffset uses it to map RVAs inside the
    // headers.
    sizeOfHeaders_ = ReadLe32(optional.data() + 60);
    resourceRva_ = ReadLe32(optional.data() + resourceEntry);
    if (resourceRva_ == 0)
        return false;

    // The section table follows the optional header, 40 bytes per row.
    std::vector<uint8_t> table(sectionCount * 40);
    if (!ReadAt(optionalOffset + optionalSize, table.data(), table.size()))
        return false;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const uint8_t* row = table.data() + i * 40;
        Section section;
        section.virtualSize = ReadLe32(row + 8);
        section.virtualAddress = ReadLe32(row + 12);
        section.rawSize = ReadLe32(row + 16);
        section.rawOffset = ReadLe32(row + 20);
        // What lies beyond the end of the file does not exist.
        const uint64_t fileSize = source_->size;
        // Raw offset 0x400 with raw size 0x1000 in a 0x800-byte file keeps 0x400 bytes, so
        // RvaToOffset never maps past the end.
        if (section.rawOffset >= fileSize) {
            section.rawSize = 0;
        } else {
            section.rawSize = static_cast<uint32_t>(
                std::min<uint64_t>(section.rawSize, fileSize - section.rawOffset));
        }
        sections_.push_back(section);
    }

    // The tree may reach as far as the section that holds its root.
    resourceSpan_ = 0;
    for (const Section& section : sections_) {
        const uint64_t start = section.virtualAddress;
        if (resourceRva_ >= start && resourceRva_ < start + section.rawSize) {
            // A root at 0x2100 in a section at 0x2000 with 0x800 raw bytes gives a span of 0x700.
            resourceSpan_ = static_cast<uint32_t>(start + section.rawSize - resourceRva_);
            break;
        }
    }
    // A root inside the headers may reach to their end.
    if (resourceSpan_ == 0 && resourceRva_ < sizeOfHeaders_) {
        resourceSpan_ = sizeOfHeaders_ - resourceRva_;
    }
    // 16 bytes is the root directory header that every lookup reads first.
    return resourceSpan_ >= 16;
}

namespace {

// Reads the entries of the directory at `offset` through `read`.
// `available` is how many bytes the tree has from `offset` on; nothing is allocated for entries
// that could not be there.
template <typename ReadFn>
bool ReadDirectory(ReadFn&& read, uint32_t offset, std::size_t available,
                   std::vector<DirectoryEntry>& entries) {
    // Cleared first, so a failed read never leaves the previous directory's entries behind.
    entries.clear();
    uint8_t header[16];
    if (available < sizeof header || !read(offset, header, sizeof header))
        return false;
    // The named and numbered counts are added as size_t and must fit after the header: with 100
    // bytes available at most (100 - 16) / 8 = 10 entries.
    const std::size_t count = static_cast<std::size_t>(ReadLe16(header + 12)) + ReadLe16(header + 14);
    if (count > (available - sizeof header) / 8)
        return false;
    std::vector<uint8_t> raw(count * 8);
    if (!read(offset + 16u, raw.data(), raw.size()))
        return false;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t name = ReadLe32(raw.data() + i * 8);
        const uint32_t target = ReadLe32(raw.data() + i * 8 + 4);
        DirectoryEntry entry;
        entry.named = (name & kHighBit) != 0;
        entry.id = entry.named ? 0 : static_cast<uint16_t>(name);
        // Ids that do not fit 16 bits also count as named, so FindId only ever matches plain
        // 16-bit ids.
        entry.named = entry.named || (name >> 16) != 0;
        entry.isDirectory = (target & kHighBit) != 0;
        // Without the flag, the target counts from the tree root and points to a subdirectory or
        // to a 16-byte data entry.
        entry.offset = target & ~kHighBit;
        entries.push_back(entry);
    }
    return true;
}

// The pointer points into entries and goes stale once the vector is refilled.
const DirectoryEntry* FindId(const std::vector<DirectoryEntry>& entries, uint16_t id) {
    for (const auto& entry : entries) {
        if (!entry.named && entry.id == id)
            return &entry;
    }
    return nullptr;
}

const DirectoryEntry* PickLanguage(const std::vector<DirectoryEntry>& entries) {
    for (uint16_t language : kPreferredLanguages) {
        if (const auto* entry = FindId(entries, language))
            return entry;
    }
    // The fallback may be a named entry.
    return entries.empty() ? nullptr : &entries.front();
}

}  // namespace

std::optional<std::vector<uint8_t>> PeFile::FindResource(uint16_t type, std::optional<uint16_t> id,
                                                         std::size_t maxBytes) const {
    if (!source_)
        return std::nullopt;
    // Every tree read goes through ReadResourceBytes and so stays inside resourceSpan_.
    auto read = [this](uint32_t offset, void* out, std::size_t size) {
        return ReadResourceBytes(offset, out, size);
    };
    std::set<uint32_t> visited;
    std::vector<DirectoryEntry> entries;
    // enter refills the shared entries vector, so pointers from the level before are stale after
    // the next call, which is why leaf is copied by value. A directory at or beyond the span gets
    // 0 available and fails.
    auto enter = [&](uint32_t offset) {
        // A directory seen before means the tree loops.
        const std::size_t available = offset < resourceSpan_ ? resourceSpan_ - offset : 0;
        return visited.insert(offset).second && ReadDirectory(read, offset, available, entries);
    };

    if (!enter(0))
        return std::nullopt;
    const DirectoryEntry* typeEntry = FindId(entries, type);
    if (!typeEntry || !typeEntry->isDirectory)
        return std::nullopt;
    if (!enter(typeEntry->offset))
        return std::nullopt;
    const DirectoryEntry* nameEntry =
        id ? FindId(entries, *id) : (entries.empty() ? nullptr : &entries.front());
    if (!nameEntry || !nameEntry->isDirectory)
        return std::nullopt;
    if (!enter(nameEntry->offset))
        return std::nullopt;
    DirectoryEntry leaf;
    if (const auto* language = PickLanguage(entries)) {
        leaf = *language;
    } else {
        return std::nullopt;
    }
    // A well-formed tree has data here; a deeper one is followed down its first entries.
    for (int depth = 3; leaf.isDirectory; ++depth) {
        // depth starts at 3 for the levels already entered, so at most five more directories are
        // followed.
        if (depth >= kMaxTreeDepth || !enter(leaf.offset) || entries.empty())
            return std::nullopt;
        leaf = entries.front();
    }

    uint8_t data[16];
    if (!read(leaf.offset, data, sizeof data))
        return std::nullopt;
    // The data entry holds the data's RVA and size; the RVA is an image address, not one relative
    // to the tree root, so it goes through the sections.
    const uint32_t rva = ReadLe32(data);
    // The size is cut to the smaller of maxBytes and kMaxResourceBytes, so larger data comes back
    // truncated, not refused.
    const std::size_t size = std::min<std::size_t>({ReadLe32(data + 4), maxBytes, kMaxResourceBytes});
    // Check where the data lies before making room for it.
    const auto offset = RvaToOffset(rva, size);
    if (!offset || *offset > source_->size || size > source_->size - *offset)
        return std::nullopt;
    std::vector<uint8_t> bytes(size);
    if (!ReadAt(*offset, bytes.data(), size))
        return std::nullopt;
    return bytes;
}

}  // namespace updrift
