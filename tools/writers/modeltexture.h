#pragma once
// What a model file needs to show a texture: a texture object in the model's scratch room that
// names its image (the loader makes a QelGL::TAR of it), and square RGBA8 images for the shape
// archive the images are bound from.

#include <cstdint>
#include <vector>

#include "writers/modelfile.h"
#include "writers/shpg.h"

namespace tools {

inline constexpr uint32_t kTextureObjectSize = 88;

// The stored texture object: repeat in both directions, linear filtering; `image` is the
// archive's 4-character image name.
std::vector<uint8_t> TextureObjectRecord(const char* image);
// Writes that record at `scratch` bytes into the room of the described records, under the name
// "qrv_tar_<image>" of type QelGL::TAR.
void AddTextureObject(ModelFileDesc& file, uint32_t scratchStart, uint32_t scratch, const char* image);
// A square RGBA8 image of `side` texels (`rgba`: side x side x 4 bytes).
ShpgImage RGBA8Image(const char* name, const std::vector<uint8_t>& rgba, int side);

}  // namespace tools
