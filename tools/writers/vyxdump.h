#pragma once
// Prints a movie image and its action streams in the movie text and action syntax, for test
// messages and round trips: the printed text builds back to the same bytes when the image is in
// the form the builder writes. Every offset and count is checked against the bytes given.

#include <cstdint>
#include <span>
#include <string>

namespace tools {

// The stream at `offset` of the image, one action per line (without the final End).
// False with a message when the stream or an item leaves the bytes or uses an unknown item type.
bool DumpVyxActions(std::span<const uint8_t> image, uint32_t offset, std::span<const uint8_t> constants,
                    std::string& out, std::string* error, int indent = 0);

// The whole movie as movie text.
bool DumpVyxMovie(std::span<const uint8_t> image, std::span<const uint8_t> constants, std::string& out,
                  std::string* error);

}  // namespace tools
