/*
 * Builds a tree of key nodes over a parsed hive, reached through a map from each key's
 * ASCII-lowered path to its node number. Each section's path is added together with all its
 * ancestor paths, so keys implied only by deeper sections get nodes too. Node 0 is the root, with
 * the empty path. Link sections store their lowered target path, and Find resolves a path by exact
 * lookup first, then component by component, following links at each step.
 */
#include "platform/hive_index.h"

#include "core/ascii_case.h"
#include "platform/registry.h"

namespace updrift {

namespace {

constexpr int kMaxLinkHops = 16;  // a loop of links ends here instead of spinning
constexpr std::uint32_t kRegLink = 6;

// Empty components are dropped, so "A\B\" gives "A","B" (start reaches 4, end is 4, nothing is
// pushed, start becomes 5) and "" gives none.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsLinkSection(const HiveKey& key) {
    for (const auto& meta : key.metaLines) {
        if (meta == "#link")
            return true;
    }
    return false;
}

}  // namespace

// Reads UTF-16LE units up to the first zero unit, ignoring an odd last byte.
// "\Registry\Machine\System\X" gives "System\X"; under "User" the component after it is skipped
// too. A bare "\Registry\Machine" and any other prefix give empty.
std::u16string LinkTargetPath(const std::vector<unsigned char>& linkData) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < linkData.size(); i += 2) {
        char16_t c = static_cast<char16_t>(linkData[i] | (linkData[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    auto parts = SplitPath(text);
    std::size_t skip = 0;
    if (parts.size() >= 2 && EqualsAsciiNoCase(parts[0], u"Registry")) {
        if (EqualsAsciiNoCase(parts[1], u"Machine")) {
            skip = 2;
        } else if (EqualsAsciiNoCase(parts[1], u"User") && parts.size() >= 3) {
            skip = 3;
        }
    }
    if (skip == 0)
        return {};
    std::u16string path;
    for (std::size_t i = skip; i < parts.size(); ++i) {
        if (!path.empty())
            path.push_back(u'\\');
        path.append(parts[i]);
    }
    return path;
}

HiveIndex::HiveIndex() {
    nodes_.emplace_back();
    // Mapping "" to the root lets FindExact("") return it and gives AddPath a parent for
    // single-component paths.
    byLoweredPath_.emplace(std::u16string(), kRoot);
}

HiveIndex::HiveIndex(const HiveFile& hive) : HiveIndex() {
    // The extra quarter leaves room for ancestor nodes that have no section of their own.
    nodes_.reserve(hive.keys.size() + hive.keys.size() / 4 + 1);
    byLoweredPath_.reserve(hive.keys.size() + hive.keys.size() / 4 + 1);
    for (std::size_t i = 0; i < hive.keys.size(); ++i) {
        const HiveKey& key = hive.keys[i];
        std::int32_t node = AddPath(key.path, AsciiLowered(key.path));
        // Sections whose paths differ only in case share one node, and the later section's index
        // replaces the earlier one.
        nodes_[node].section = static_cast<std::int32_t>(i);
        if (!IsLinkSection(key))
            continue;
        for (const auto& value : key.values) {
            if (value.type == kRegLink && EqualsAsciiNoCase(value.name, u"SymbolicLinkValue")) {
                // Stored lowered so FindExact can match it against map keys; an empty result
                // leaves the node an ordinary key, and the last matching value wins.
                nodes_[node].linkTarget = AsciiLowered(LinkTargetPath(value.data));
            }
        }
    }
}

// Missing ancestors are added first by recursion, so the parent exists before the child is
// appended to its list. The cut found in `path` is applied to `lowered`, so both must have the
// same length.
std::int32_t HiveIndex::AddPath(std::u16string_view path, std::u16string_view lowered) {
    std::u16string key(lowered);
    if (auto found = byLoweredPath_.find(key); found != byLoweredPath_.end())
        return found->second;
    std::size_t cut = path.rfind(u'\\');
    std::int32_t parent = kRoot;
    std::u16string_view name = path;
    if (cut != std::u16string_view::npos) {
        parent = AddPath(path.substr(0, cut), lowered.substr(0, cut));
        name = path.substr(cut + 1);
    }
    auto node = static_cast<std::int32_t>(nodes_.size());
    // Nodes are addressed by index, not reference, because emplace_back may reallocate nodes_.
    nodes_.emplace_back().name = std::u16string(name);
    nodes_[parent].children.push_back(node);
    byLoweredPath_.emplace(std::move(key), node);
    return node;
}

std::int32_t HiveIndex::FindExact(const std::u16string& lowered) const {
    auto found = byLoweredPath_.find(lowered);
    return found == byLoweredPath_.end() ? kNone : found->second;
}

std::int32_t HiveIndex::Find(std::u16string_view path) const {
    std::u16string lowered = AsciiLowered(path);
    // Follows links from `node`; `resolved` becomes the path of the key reached.
    auto follow = [this](std::int32_t node, std::u16string& resolved) {
        for (int hop = 0; node != kNone && !nodes_[node].linkTarget.empty(); ++hop) {
            if (hop == kMaxLinkHops)
                return kNone;
            resolved = nodes_[node].linkTarget;
            node = FindExact(resolved);
        }
        return node;
    };
    // Keys listed in the file are found at once; only a path through a link needs the walk.
    if (std::int32_t direct = FindExact(lowered); direct != kNone)
        return follow(direct, lowered);

    // Example: with "system\currentcontrolset" linking to "system\controlset001",
    // "System\CurrentControlSet\Services" resolves the prefix to the target and then looks up
    // "system\controlset001\services".
    std::u16string resolved;
    std::int32_t node = kRoot;
    for (auto part : SplitPath(lowered)) {
        if (!resolved.empty())
            resolved.push_back(u'\\');
        resolved.append(part);
        node = follow(FindExact(resolved), resolved);
        if (node == kNone)
            return kNone;
    }
    return node;
}

}  // namespace updrift
