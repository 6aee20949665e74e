#pragma once
// Test helpers for malformed movies: overwrite a word of a built movie at a named field or an
// offset, or cut a file short, so that readers can be shown each damage they must refuse.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/vyxmovie.h"

namespace tools {

// Overwrites the big-endian word at `offset`; false when it does not lie inside the bytes.
bool PatchVyxWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

// Overwrites the word `delta` bytes into a field the build placed (VyxMovieImage::fields; a name
// starting with "const." is in the constant table, any other in the image). False for an
// unknown name or a word outside the bytes.
bool PatchVyxField(VyxMovieImage& movie, const std::string& field, uint32_t delta, uint32_t value);

// Keeps the first `size` bytes (nothing changes when the bytes are already that short).
void TruncateVyx(std::vector<uint8_t>& bytes, size_t size);

}  // namespace tools
