// Lookup structure over a parsed hive: every key, also those that exist only because deeper
// keys are listed, found by its ASCII-lowered path; direct subkeys in file order; symbolic
// links (a "#link" section with a "SymbolicLinkValue") followed to their targets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/hive_file.h"

namespace updrift {

class HiveIndex {
public:
    static constexpr std::int32_t kNone = -1;
    static constexpr std::int32_t kRoot = 0;

    HiveIndex();
    explicit HiveIndex(const HiveFile& hive);

    // The node of a key path (components joined by '\', any ASCII case), links followed;
    // kNone when there is no such key. "" is the root.
    std::int32_t Find(std::u16string_view path) const;

    std::size_t ChildCount(std::int32_t node) const { return nodes_[node].children.size(); }
    // Name of a direct subkey as the file spells it.
    const std::u16string& ChildName(std::int32_t node, std::size_t index) const {
        return nodes_[nodes_[node].children[index]].name;
    }
    // The section that holds the key's values, or kNone for a key listed only by its subkeys.
    std::int32_t Section(std::int32_t node) const { return nodes_[node].section; }
    std::size_t NodeCount() const { return nodes_.size(); }

private:
    struct Node {
        std::u16string name;
        std::vector<std::int32_t> children;
        std::int32_t section = kNone;
        std::u16string linkTarget;  // lowered path inside this hive, empty when not a link
    };

    std::int32_t AddPath(std::u16string_view path, std::u16string_view lowered);
    std::int32_t FindExact(const std::u16string& lowered) const;

    std::vector<Node> nodes_;
    std::unordered_map<std::u16string, std::int32_t> byLoweredPath_;
};

// The data of a REG_LINK value ("\Registry\Machine\System\ControlSet001") as a path inside its
// hive ("System\ControlSet001"); empty when it does not name a key in a hive.
std::u16string LinkTargetPath(const std::vector<unsigned char>& linkData);

}  // namespace updrift
