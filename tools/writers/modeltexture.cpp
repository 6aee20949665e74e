/*
 * Builds a texture object record, copies it into a model's first section with a symbol that points
 * at it, and encodes the image the record names.
 */
#include "writers/modeltexture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "writers/gxtexture.h"

namespace tools {
namespace {

constexpr uint32_t kTextureFormatRGBA8 = 0x6;
constexpr uint8_t kShapeRGBA8 = 0x16;

}  // namespace

std::vector<uint8_t> TextureObjectRecord(const char* image) {
  std::vector<uint8_t> bytes(kTextureObjectSize, 0);
  // A name longer than four characters is cut; a shorter one leaves the zeros already there.
  std::memcpy(bytes.data() + 4, image, std::min<size_t>(std::strlen(image), 4));
  const uint32_t words[][2] = {{28, 1}, {32, 1}, {36, 1}};
  for (const auto& w : words)
    for (int i = 0; i < 4; ++i) bytes[w[0] + i] = uint8_t(w[1] >> (24 - 8 * i));
  return bytes;
}

void AddTextureObject(ModelFileDesc& file, uint32_t scratchStart, uint32_t scratch, const char* image) {
  const std::vector<uint8_t> record = TextureObjectRecord(image);
  // This overwrites bytes and does not grow the section, which must already hold
  // kTextureObjectSize bytes from scratchStart + scratch on.
  std::copy(record.begin(), record.end(), file.sections[0].bytes.begin() + scratchStart + scratch);
  file.symbols.push_back(
      {std::string("qrv_tar_") + image, "QelGL::TAR", 0, scratchStart + scratch, kTextureObjectSize});
}

ShpgImage RGBA8Image(const char* name, const std::vector<uint8_t>& rgba, int side) {
  ShpgImage image;
  image.name = name;
  image.id = kShapeRGBA8;
  image.width = image.height = side;
  image.pixels = EncodeGXTexture(kTextureFormatRGBA8, rgba, side, side);
  return image;
}

}  // namespace tools
