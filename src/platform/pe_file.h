// Resources of a PE image (PE32 or PE32+) on disk or in memory.
//
// Files on disk are untrusted input: every offset is checked against the file before it is
// read, every size is capped, and the resource tree is walked with a depth limit and a set of
// visited directories, so a damaged or hostile file gives "not found", never a crash or a hang.
// Only the few bytes the lookups need are read; the file is never loaded whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace updrift {

inline constexpr uint16_t kResourceTypeIcon = 3;
inline constexpr uint16_t kResourceTypeGroupIcon = 14;
inline constexpr uint16_t kResourceTypeVersion = 16;

// Caps on what one resource lookup reads.
inline constexpr std::size_t kMaxResourceBytes = 16u << 20;

class PeFile {
public:
    PeFile();
    ~PeFile();
    PeFile(PeFile&&) noexcept;
    PeFile& operator=(PeFile&&) noexcept;

    // False when the file cannot be read or is not a PE image with a resource directory we can
    // reach. A PeFile that failed to open finds nothing.
    bool Open(const std::filesystem::path& file);
    // Same for bytes already in memory; they must outlive the PeFile.
    bool OpenBytes(std::span<const uint8_t> bytes);

    bool Is64Bit() const { return is64Bit_; }

    // Data of the resource of the given type and numeric id, or of the type's first resource in
    // directory order when id is empty. Among several languages the neutral one is preferred,
    // then English (US), then English, then the first listed. At most maxBytes are returned.
    std::optional<std::vector<uint8_t>> FindResource(uint16_t type, std::optional<uint16_t> id,
                                                     std::size_t maxBytes) const;

    struct Source;  // where the bytes come from

private:
    struct Section {
        uint32_t virtualAddress = 0;
        uint32_t virtualSize = 0;
        uint32_t rawOffset = 0;
        uint32_t rawSize = 0;
    };

    bool Parse();
    bool ReadAt(uint64_t offset, void* out, std::size_t size) const;
    bool ReadRva(uint32_t rva, void* out, std::size_t size) const;
    std::optional<uint64_t> RvaToOffset(uint32_t rva, std::size_t size) const;
    bool ReadResourceBytes(uint32_t offset, void* out, std::size_t size) const;

    std::unique_ptr<Source> source_;
    bool is64Bit_ = false;
    uint32_t sizeOfHeaders_ = 0;
    uint32_t resourceRva_ = 0;
    uint32_t resourceSpan_ = 0;  // bytes from resourceRva_ to the end of its section
    std::vector<Section> sections_;
};

}  // namespace updrift
