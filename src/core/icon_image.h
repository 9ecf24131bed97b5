// An icon as the tool passes it around: either one of the program's own icon resources, which
// the UI draws from its resources, or decoded pixels (from a PE file's icon group).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace updrift {

struct IconImage {
    int resourceId = 0;  // != 0: the program's own icon resource of that id; pixels unused
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // width * height pixels, rows top-down, 0xAARRGGBB
};

// Shared and immutable: whoever holds a handle keeps the image alive.
using IconHandle = std::shared_ptr<const IconImage>;

}  // namespace updrift
