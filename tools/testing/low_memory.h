#pragma once
// Memory below 4 GiB for tests: data that the graphics layer keeps by 32-bit address (texels,
// palettes, display lists called from the command stream) cannot live on the host heap.

#include <span>
#include <vector>

#include "platform/os/types.h"

namespace tools {

// A 32-byte aligned block of `size` bytes in the test program's static data, zero-filled. Blocks
// come from one pool that starts over when full (a test process uses a few at a time).
std::span<u8> LowBlock(size_t size);

// A copy of the bytes in such a block.
std::span<u8> LowCopy(const std::vector<u8>& bytes);

}  // namespace tools
