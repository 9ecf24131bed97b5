/*
 * Reads the version resource out of a PE file or an in-memory image and walks it as a tree of
 * blocks, each holding a header, a zero-terminated UTF-16 key, a value and child blocks. Both
 * readers ask PeFile for the version resource under kVersionInfoId, then under any id, and Clip
 * cuts the result to the root's own length. QueryVersionValue parses the root with ParseBlock. For
 * each backslash-separated name it scans the current block's children with ParseBlock and
 * KeyEquals and descends into the match. QueryFixedFileInfo, QueryTranslations and
 * QueryVersionString all go through QueryVersionValue and only decode the value it returns.
 */
#include "platform/version_resource.h"

#include <algorithm>

#include "core/ascii_case.h"
#include "platform/pe_file.h"
#include "core/little_endian.h"

namespace updrift {

namespace {

// wLength is 16 bits, so no version resource is longer.
constexpr std::size_t kMaxVersionResource = 0xFFFF;
// Resource id tried first; when the PE holds no version resource under it, one under any id is
// taken.
constexpr uint16_t kVersionInfoId = 1;
// Caps how many path names QueryVersionValue follows; a longer path gives none.
constexpr int kMaxBlockDepth = 16;

// Rounds up to a multiple of 4, e.g. 13 -> 16 and 16 -> 16; keys' values and children each start
// on such an offset, counted from the resource start.
std::size_t Align4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// One block: header, key, value, children. Offsets are from the start of the resource, which is
// also what the 4-byte alignment counts from.
struct Block {
    // Clamped to the parent's limit, so a header claiming more than its parent holds is cut there.
    std::size_t end = 0;
    // Counts UTF-16 units, not bytes, without the terminating zero.
    std::u16string_view::size_type keyLength = 0;
    std::size_t keyOffset = 0;
    std::size_t valueOffset = 0;
    // In bytes, already clamped so the value never runs past end.
    std::size_t valueSize = 0;
    std::size_t childrenOffset = 0;
    bool isText = false;
};

// Parses the block at `offset` that must end by `limit`. False when there is no room for one.
bool ParseBlock(std::span<const uint8_t> data, std::size_t offset, std::size_t limit,
                Block& block) {
    // Six bytes hold the three 16-bit header fields: length, value length and type.
    if (offset + 6 > limit)
        return false;
    const std::size_t length = ReadLe16(&data[offset]);
    const std::size_t valueLength = ReadLe16(&data[offset + 2]);
    const uint16_t type = ReadLe16(&data[offset + 4]);
    // A length below the header size could not move the sibling scan forward, so such a block
    // counts as none.
    if (length < 6)
        return false;
    block.end = std::min(offset + length, limit);
    block.keyOffset = offset + 6;
    std::size_t cursor = block.keyOffset;
    while (cursor + 2 <= block.end && ReadLe16(&data[cursor]) != 0) cursor += 2;
    // The key scan stops at a zero unit or at end; a key with no terminator takes the rest of the
    // block.
    block.keyLength = (cursor - block.keyOffset) / 2;
    // Skips the terminator and pads to 4: a key at 6 with 15 units reaches its zero at 36, plus 2
    // gives 38, aligned to 40.
    cursor = std::min(Align4(cursor + 2), block.end);
    block.valueOffset = cursor;
    block.isText = type == 1;
    // Text values count 16-bit units, binary ones bytes.
    const std::size_t valueBytes = block.isText ? valueLength * 2 : valueLength;
    block.valueSize = std::min(valueBytes, block.end - cursor);
    // Every offset here is clamped to end, so later reads through this block stay inside it.
    block.childrenOffset = std::min(Align4(cursor + block.valueSize), block.end);
    return true;
}

// Lengths must agree first, so a prefix never matches; then units compare with only ASCII letters
// lowered.
bool KeyEquals(std::span<const uint8_t> data, const Block& block, std::u16string_view name) {
    if (block.keyLength != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t unit = ReadLe16(&data[block.keyOffset + i * 2]);
        if (AsciiToLower(unit) != AsciiToLower(name[i]))
            return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> Clip(std::optional<std::vector<uint8_t>> resource) {
    // Trust the root's own length over the directory's size when it is smaller.
    if (!resource || resource->size() < 6)
        return std::nullopt;
    const std::size_t length = ReadLe16(resource->data());
    // A root shorter than its own header counts as no resource.
    if (length < 6)
        return std::nullopt;
    // Only ever shrinks: a root length larger than what the directory supplied leaves the buffer
    // as it is.
    if (length < resource->size())
        resource->resize(length);
    return resource;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadFileVersionResource(const std::filesystem::path& file) {
    PeFile pe;
    if (!pe.Open(file))
        return std::nullopt;
    auto resource = pe.FindResource(kResourceTypeVersion, kVersionInfoId, kMaxVersionResource);
    if (!resource)
        resource = pe.FindResource(kResourceTypeVersion, std::nullopt, kMaxVersionResource);
    return Clip(std::move(resource));
}

std::optional<std::vector<uint8_t>> ReadVersionResourceFromBytes(std::span<const uint8_t> image) {
    PeFile pe;
    if (!pe.OpenBytes(image))
        return std::nullopt;
    auto resource = pe.FindResource(kResourceTypeVersion, kVersionInfoId, kMaxVersionResource);
    if (!resource)
        resource = pe.FindResource(kResourceTypeVersion, std::nullopt, kMaxVersionResource);
    return Clip(std::move(resource));
}

std::optional<VersionValue> QueryVersionValue(std::span<const uint8_t> resource,
                                              std::u16string_view subBlock) {
    Block block;
    if (!ParseBlock(resource, 0, resource.size(), block))
        return std::nullopt;
    int depth = 0;
    std::size_t position = 0;
    // Each pass takes one name; runs of backslashes are skipped, so "", "\" and "\\" all leave the
    // root selected and "\A\\B" is A then B.
    while (true) {
        while (position < subBlock.size() && subBlock[position] == u'\\') ++position;
        if (position >= subBlock.size())
            break;
        std::size_t next = subBlock.find(u'\\', position);
        if (next == std::u16string_view::npos)
            next = subBlock.size();
        const std::u16string_view name = subBlock.substr(position, next - position);
        position = next;
        if (++depth > kMaxBlockDepth)
            return std::nullopt;

        // Children follow one another, each starting on a 4-byte boundary; every step moves
        // forward by at least one header, so the scan ends.
        bool found = false;
        std::size_t child = block.childrenOffset;
        Block candidate;
        // ParseBlock failing, with less than a header left, ends the scan as not found.
        while (child < block.end && ParseBlock(resource, child, block.end, candidate)) {
            if (KeyEquals(resource, candidate, name)) {
                found = true;
                break;
            }
            // The next sibling starts at this one's end rounded to 4; from an aligned offset, a
            // block of length 6 moves the scan by 8.
            child = Align4(candidate.end);
        }
        if (!found)
            return std::nullopt;
        block = candidate;
    }
    VersionValue value;
    // bytes holds only the declared value; toBlockEnd also covers its padding and children, which
    // QueryVersionString relies on.
    value.bytes = resource.subspan(block.valueOffset, block.valueSize);
    value.isText = block.isText;
    value.toBlockEnd = resource.subspan(block.valueOffset, block.end - block.valueOffset);
    return value;
}

std::optional<FixedFileInfo> QueryFixedFileInfo(std::span<const uint8_t> resource) {
    auto value = QueryVersionValue(resource, u"\\");
    // The root's value holds the fixed info; it is refused under 52 bytes, and only the first six
    // 32-bit little-endian fields are decoded.
    if (!value || value->bytes.size() < 52)
        return std::nullopt;
    const uint8_t* p = value->bytes.data();
    FixedFileInfo info;
    info.signature = ReadLe32(p);
    info.structVersion = ReadLe32(p + 4);
    info.fileVersionMS = ReadLe32(p + 8);
    info.fileVersionLS = ReadLe32(p + 12);
    info.productVersionMS = ReadLe32(p + 16);
    info.productVersionLS = ReadLe32(p + 20);
    return info;
}

std::optional<std::vector<std::pair<uint16_t, uint16_t>>> QueryTranslations(
    std::span<const uint8_t> resource) {
    auto value = QueryVersionValue(resource, u"\\VarFileInfo\\Translation");
    if (!value)
        return std::nullopt;
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    // Each 4-byte entry is a language then a code page; bytes short of a whole entry are dropped,
    // and an empty value gives an empty list, not none.
    for (std::size_t i = 0; i + 4 <= value->bytes.size(); i += 4) {
        pairs.emplace_back(ReadLe16(&value->bytes[i]), ReadLe16(&value->bytes[i + 2]));
    }
    return pairs;
}

std::optional<std::u16string> QueryVersionString(std::span<const uint8_t> resource,
                                                 std::u16string_view subBlock) {
    auto value = QueryVersionValue(resource, subBlock);
    if (!value)
        return std::nullopt;
    std::u16string text;
    // A zero declared length gives an empty string even when text follows.
    if (value->bytes.empty())
        return text;
    // Reads toBlockEnd rather than bytes, so neither the declared length nor the type limits the
    // text; it runs to the first zero unit or the block's end.
    for (std::size_t i = 0; i + 2 <= value->toBlockEnd.size(); i += 2) {
        const char16_t unit = ReadLe16(&value->toBlockEnd[i]);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

}  // namespace updrift
