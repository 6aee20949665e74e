/*
 * Edits the bytes of an already built movie in place: the field patch turns a name into a buffer
 * and an offset, then leaves the range check and the big-endian store to the word patch.
 */
#include "writers/vyxpatch.h"

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"

namespace tools {

bool PatchVyxWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  if (!corelib::RangeInside(bytes.size(), offset, 4)) return false;
  corelib::StoreBE<uint32_t>(bytes.data() + offset, value);
  return true;
}

bool PatchVyxField(VyxMovieImage& movie, const std::string& field, uint32_t delta, uint32_t value) {
  auto found = movie.fields.find(field);
  if (found == movie.fields.end()) return false;
  std::vector<uint8_t>& bytes = field.starts_with("const.") ? movie.constants : movie.image;
  return PatchVyxWord(bytes, size_t(found->second) + delta, value);
}

void TruncateVyx(std::vector<uint8_t>& bytes, size_t size) {
  if (bytes.size() > size) bytes.resize(size);
}

}  // namespace tools
