// Icons of PE files: the first icon group (RT_GROUP_ICON) and, from it, one of its images
// (RT_ICON) decoded to pixels. Device-independent bitmaps of 1, 4, 8, 16, 24 and 32 bits per
// pixel with their AND masks are decoded; entries stored as PNG are passed over for another
// entry of the group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/icon_image.h"
#include "platform/pe_file.h"

namespace updrift {

// Largest icon side we decode; icon groups stop at 256.
inline constexpr int kMaxIconSide = 1024;

// The first icon group's image nearest to preferredSize (same size first, then the one whose
// side is closest, more colours before fewer), or none.
IconHandle ReadFirstIcon(const PeFile& pe, int preferredSize = 32);
IconHandle ReadFirstIconOfFile(const std::filesystem::path& file, int preferredSize = 32);

// One RT_ICON entry (a DIB with XOR and AND bitmaps) to pixels; none when it cannot be decoded.
IconHandle DecodeIconEntry(std::span<const uint8_t> entry);

}  // namespace updrift
