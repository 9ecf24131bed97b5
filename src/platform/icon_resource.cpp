/*
 * Picks one image out of a PE file's first icon group and decodes it into a top-down ARGB pixel
 * buffer. ReadFirstIconOfFile opens the file and hands it to ReadFirstIcon. ReadFirstIcon reads
 * the group's rows, ranks them by how close each is to the wanted size, and tries them in that
 * order through FindResource and DecodeIconEntry until one decodes. DecodeIconEntry checks every
 * header field and size against the entry's bytes before it reads any pixels, and returns none
 * rather than read past them, so an entry it cannot handle just lets the next ranked one be tried.
 */
#include "platform/icon_resource.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/little_endian.h"

namespace updrift {

namespace {

// A group is a 6-byte header plus one 14-byte row per entry, and its count is 16-bit, so no group
// needs more than this.
constexpr std::size_t kMaxGroupBytes = 6 + 14 * 0xFFFF;
// 4 MiB per image covers a 256-pixel icon at 32 bits (256 * 256 * 4 = 256 KiB) plus its mask many
// times over.
constexpr std::size_t kMaxIconEntryBytes = 4u << 20;
// A hostile group may list thousands of entries; a few tries are plenty for a real one.
constexpr std::size_t kMaxEntriesTried = 32;
// The two DIB compression values accepted: uncompressed, and bit-field masks, the latter only with
// 16 or 32 bits.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;


// One group row as the ranking needs it: side 256 for a stored 0, bits per pixel (guessed from the
// palette size when 0), the RT_ICON id to fetch, and the row's position.
struct GroupEntry {
    int side = 0;
    int bits = 0;
    uint16_t id = 0;
    std::size_t order = 0;
};

// Packs channels as 0xAARRGGBB, the layout every pixel in IconImage::argb uses.
uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

}  // namespace

IconHandle DecodeIconEntry(std::span<const uint8_t> entry) {
    if (entry.size() < 40)
        return nullptr;
    const uint8_t* p = entry.data();
    const uint32_t headerSize = ReadLe32(p);
    const int32_t width = static_cast<int32_t>(ReadLe32(p + 4));
    const int32_t doubleHeight = static_cast<int32_t>(ReadLe32(p + 8));
    const uint16_t bits = ReadLe16(p + 14);
    const uint32_t compression = ReadLe32(p + 16);
    const uint32_t colorsUsed = ReadLe32(p + 32);
    // An entry whose first four bytes are not a plausible header length, as with data in another
    // format, fails here.
    if (headerSize < 40 || headerSize > entry.size())
        return nullptr;
    // The height counts the colour bitmap and the mask together.
    const int32_t height = doubleHeight / 2;
    // Zero or negative heights, including top-down bitmaps, are refused; a stored height of 64
    // gives a 32-pixel image.
    if (width <= 0 || width > kMaxIconSide || height <= 0 || height > kMaxIconSide)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return nullptr;
    }
    std::size_t offset = headerSize;
    // The masks are skipped, not read: 16-bit pixels are always taken as 5-5-5 and 32-bit ones as
    // BGRA. After a 40-byte header the three 4-byte masks follow it; a larger header is taken to
    // hold them already.
    if (compression == kBiBitfields && (bits == 16 || bits == 32)) {
        if (headerSize == 40)
            offset += 12;  // the three masks follow a short header
    } else if (compression != kBiRgb) {
        return nullptr;
    }
    std::vector<uint32_t> palette;
    // colorsUsed 0 means the full 2^bits palette. When fewer colours are stored, the rest stay
    // opaque black, so every index a pixel can hold is in range: 4 bits with colorsUsed 6 reads 24
    // bytes and pads to 16 entries.
    if (bits <= 8) {
        const uint32_t maxColors = 1u << bits;
        const uint32_t stored = colorsUsed == 0 ? maxColors : colorsUsed;
        if (stored > 256)
            return nullptr;
        if (offset + std::size_t{stored} * 4 > entry.size())
            return nullptr;
        palette.resize(maxColors, Argb(0xFF, 0, 0, 0));
        for (uint32_t i = 0; i < std::min(stored, maxColors); ++i) {
            const uint8_t* q = p + offset + i * 4;
            palette[i] = Argb(0xFF, q[2], q[1], q[0]);
        }
        offset += std::size_t{stored} * 4;
    }

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // Rows are padded to 4 bytes: 3 pixels at 24 bits need 9 bytes and take (72 + 31) / 32 * 4 =
    // 12; a 32-wide mask row takes 4.
    const std::size_t colorStride = (w * bits + 31) / 32 * 4;
    const std::size_t maskStride = (w + 31) / 32 * 4;
    // No product here can overflow, as width and height are at most kMaxIconSide and bits at most
    // 32.
    if (offset + colorStride * h > entry.size())
        return nullptr;
    const uint8_t* colors = p + offset;
    const std::size_t maskOffset = offset + colorStride * h;
    // Some writers leave the mask off; the picture is then taken as opaque.
    const uint8_t* mask = maskOffset + maskStride * h <= entry.size() ? p + maskOffset : nullptr;

    auto image = std::make_shared<IconImage>();
    image->width = width;
    image->height = height;
    image->argb.resize(w * h);
    bool anyAlpha = false;
    for (std::size_t row = 0; row < h; ++row) {
        const uint8_t* line = colors + (h - 1 - row) * colorStride;  // bottom-up
        for (std::size_t x = 0; x < w; ++x) {
            uint32_t pixel = 0;
            switch (bits) {
                case 1:
                    // Packed pixels put the leftmost one in the highest bits: at 1 bit, x = 9
                    // reads byte 1, bit 6.
                    pixel = palette[(line[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    pixel = palette[(line[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
                    break;
                case 8:
                    pixel = palette[line[x]];
                    break;
                case 16: {
                    const uint16_t v = ReadLe16(line + x * 2);  // 5-5-5
                    // Widens 5 bits to 8 by repeating the top bits: 31 gives 255, 16 gives 132.
                    auto expand = [](unsigned c) {
                        return static_cast<uint8_t>((c << 3) | (c >> 2));
                    };
                    pixel =
                        Argb(0xFF, expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
                    break;
                }
                case 24:
                    pixel = Argb(0xFF, line[x * 3 + 2], line[x * 3 + 1], line[x * 3]);
                    break;
                case 32:
                    pixel = Argb(line[x * 4 + 3], line[x * 4 + 2], line[x * 4 + 1], line[x * 4]);
                    // A 32-bit image whose alpha bytes are all zero is treated as having no alpha,
                    // so the mask below decides.
                    anyAlpha = anyAlpha || line[x * 4 + 3] != 0;
                    break;
            }
            image->argb[row * w + x] = pixel;
        }
    }
    // The mask decides transparency unless a 32-bit image carries its own alpha.
    if (bits != 32 || !anyAlpha) {
        for (std::size_t row = 0; row < h; ++row) {
            const uint8_t* line = mask ? mask + (h - 1 - row) * maskStride : nullptr;
            for (std::size_t x = 0; x < w; ++x) {
                const bool transparent = line && ((line[x / 8] >> (7 - x % 8)) & 1);
                uint32_t& pixel = image->argb[row * w + x];
                // A set mask bit gives a fully transparent 0; every other pixel gets alpha 0xFF,
                // which is also the result for every pixel when no mask is stored.
                pixel = transparent ? 0 : (pixel | 0xFF000000u);
            }
        }
    }
    return image;
}

// Takes the first RT_GROUP_ICON in directory order, not one chosen by id.
IconHandle ReadFirstIcon(const PeFile& pe, int preferredSize) {
    auto group = pe.FindResource(kResourceTypeGroupIcon, std::nullopt, kMaxGroupBytes);
    if (!group || group->size() < 6)
        return nullptr;
    const uint8_t* p = group->data();
    if (ReadLe16(p + 2) != 1)
        return nullptr;  // 1 = icons (2 would be cursors)
    // The declared count holds only as far as the bytes go: a 48-byte group yields at most (48 -
    // 6) / 14 = 3 rows.
    const std::size_t count = std::min<std::size_t>(ReadLe16(p + 4), (group->size() - 6) / 14);
    std::vector<GroupEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* row = p + 6 + i * 14;
        GroupEntry entry;
        entry.side = row[0] == 0 ? 256 : row[0];
        entry.bits = ReadLe16(row + 6);
        if (entry.bits == 0) {
            // Old writers give only the palette size.
            const int colors = row[2];
            // For example 16 colours means 4 bits, and 0 (256 or more) means 8.
            entry.bits = colors == 0 ? 8 : colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
        }
        entry.id = ReadLe16(row + 12);
        entry.order = i;
        entries.push_back(entry);
    }
    // With preferredSize 32 and sides 48, 16 and 32, the order is 32, then 48 before 16 since both
    // are 16 away; full ties keep group order because the sort is stable.
    std::stable_sort(entries.begin(), entries.end(), [&](const GroupEntry& a, const GroupEntry& b) {
        const int da = std::abs(a.side - preferredSize);
        const int db = std::abs(b.side - preferredSize);
        if (da != db)
            return da < db;
        if (a.side != b.side)
            return a.side > b.side;  // between equals, the larger scales better
        return a.bits > b.bits;
    });
    // A missing entry or one that fails to decode is skipped for the next ranked one.
    for (std::size_t i = 0; i < entries.size() && i < kMaxEntriesTried; ++i) {
        auto data = pe.FindResource(kResourceTypeIcon, entries[i].id, kMaxIconEntryBytes);
        if (!data)
            continue;
        if (auto icon = DecodeIconEntry(*data))
            return icon;
    }
    return nullptr;
}

// The PeFile lives only for this call; the returned image owns its own pixel buffer.
IconHandle ReadFirstIconOfFile(const std::filesystem::path& file, int preferredSize) {
    PeFile pe;
    if (!pe.Open(file))
        return nullptr;
    return ReadFirstIcon(pe, preferredSize);
}

}  // namespace updrift
