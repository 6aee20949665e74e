#pragma once
// Skinned bodies built from boxes, as the sample disc and the tests carry them: a flat skeleton
// (every joint hangs from the first, unturned, at its place), pieces that each follow one joint
// whole through a weight record of their own, and the model file that draws them in the
// player-skin member with one texture object.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "corelib/math_vector.h"
#include "writers/membergeoprim.h"

namespace tools {

struct SkinnedJoint {
  const char* name;
  CVector3 at;  // in the body's frame: z up, y ahead, the origin at the feet
};

std::vector<uint8_t> FlatSkeleton(std::span<const SkinnedJoint> joints);

// The vertices of the skin and the weight record each takes.
struct SkinPieces {
  std::vector<MemberVertex> vertices;
  std::vector<uint8_t> records;

  void Triangle(const CVector3 (&p)[3], const float (&uv)[3][2], const CVector3& normal, const uint8_t colour[4],
                uint8_t record);
  // A quad a b c d round its edge, both windings: the pieces draw whichever way the view culls.
  void Quad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d, const CVector3& normal,
            const uint8_t colour[4], uint8_t record);
  // A box along `from` to `to`, `halfSide` across and `halfUp` high about that line (for an
  // upright line, across is x and "up" is y).
  void Box(const CVector3& from, const CVector3& to, float halfSide, float halfUp, const uint8_t colour[4],
           uint8_t record);
};

struct SkinnedModelDesc {
  std::string name;             // the model's and its one part's name
  const char* image = nullptr;  // the 4-character name of the texture object's image
  int jointCount = 0;           // the palette's size
  std::vector<int> recordJoints;  // the palette matrix of each weight record
  std::array<float, 4> sphere{};  // bounding sphere: centre and radius
};

std::vector<uint8_t> WriteSkinnedModel(const SkinPieces& pieces, const SkinnedModelDesc& desc);

// A shape archive holding one 16 x 16 image of a fine weave, light threads on a darker ground.
std::vector<uint8_t> WeaveTextureArchive(const char* image, const char* archive);

}  // namespace tools
