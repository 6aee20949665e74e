/*
 * Moves tightly packed RGBA8 pictures between memory and PNG files through a libpng image record,
 * turning each libpng failure into a debug print and a false return.
 */
#include "platform/gx/output/png.h"

#include <png.h>

#include <cstring>

#include "platform/os/os.h"

// libpng's simplified interface reports errors through its image record, so no long jumps
// cross our frames.

bool GXPngWrite(const char* path, const u8* rgba, u32 width, u32 height) {
  if (width == 0 || height == 0 || rgba == nullptr) {
    OSReport("gx: no picture to write to %s\n", path);
    return false;
  }
  png_image image;
  // libpng expects a zeroed record with its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path, 0, rgba, 0, nullptr)) {
    OSReport("gx: cannot write %s: %s\n", path, image.message);
    return false;
  }
  return true;
}

bool GXPngRead(const char* path, std::vector<u8>* rgba, u32* width, u32* height) {
  rgba->clear();
  *width = 0;
  *height = 0;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    OSReport("gx: cannot read %s: %s\n", path, image.message);
    return false;
  }
  // The output format must be chosen between the two read calls: PNG_IMAGE_SIZE depends on it, and
  // it makes libpng convert grey, palette or RGB files to four bytes per texel.
  image.format = PNG_FORMAT_RGBA;
  // Decoding goes into a local buffer, so a failure halfway leaves the caller's outputs empty.
  std::vector<u8> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    OSReport("gx: cannot decode %s: %s\n", path, image.message);
    png_image_free(&image);
    return false;
  }
  *rgba = std::move(pixels);
  *width = image.width;
  *height = image.height;
  return true;
}
