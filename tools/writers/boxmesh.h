#pragma once
// Static meshes built from boxes, as the sample disc carries its props and weapons: coloured
// boxes lit per vertex (the vertex-colour mesh member) in one model, the whole model file in the
// record's image, with named attach points.

#include <array>
#include <cstdint>
#include <vector>

#include "corelib/math_vector.h"

namespace tools {

struct BoxPiece {
  CVector3 from, to;  // along the box's length
  float halfSide = 0.0f, halfUp = 0.0f;
  std::array<uint8_t, 4> colour{};  // halved: the member doubles vertex colour x light
};

struct MeshAttachPoint {
  uint32_t id = 0;  // the name's CRC-32
  // The point's frame: its axes (x right, y ahead, z up) and its place, in the mesh's frame.
  CVector3 right{1, 0, 0}, ahead{0, 1, 0}, up{0, 0, 1}, at{0, 0, 0};
};

// A static-mesh record of the boxes. Vertex positions are stored in 1/256 units from the
// primitive's offset, so a mesh spans at most 255 units along each axis.
std::vector<uint8_t> WriteBoxMesh(const std::vector<BoxPiece>& pieces, const std::vector<MeshAttachPoint>& points);

}  // namespace tools
