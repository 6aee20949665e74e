#pragma once
// The visuals of a sample world's compartments: the boxes and ramps of world.txt that lie in a
// compartment become primitives of the world members (textured walls, a lightmapped floor,
// vertex-coloured tops) in one model, listed by a one-leaf partition tree; the model is cut into
// the image's blob and the render archive's relocation block, and the textures are procedural
// images in the image's shape archive.

#include <array>
#include <cstdint>
#include <vector>

namespace mkdisc {

struct WorldItem {
  bool ramp = false;
  // Box: x0 y0 z0 x1 y1 z1. Ramp: x0 y0 x1 y1 zlow zhigh (rising along X).
  std::array<float, 6> v{};
};

struct WorldCompartment {
  std::vector<uint8_t> image;   // the compartment image
  std::vector<uint8_t> render;  // its render archive
};

// The compartment covering x in [x0, x1), y in [y0, y1): boxes clipped to it, ramps whose
// centre lies in it. Without anything in it, an image without a tree and an empty archive.
WorldCompartment BuildWorldCompartment(const std::vector<WorldItem>& items, float x0, float y0, float x1, float y1);

}  // namespace mkdisc
