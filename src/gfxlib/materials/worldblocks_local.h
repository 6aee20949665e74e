// The computation blocks of the world members: the normal passes (003 without, 004 with
// hardware lights) around each member's layer stages, and the projective-texture pass (005),
// with the draw they share.
#pragma once

#include <cstdint>

#include "gfxlib/materials/worldframe_local.h"

namespace QelGLMaterials {

// The light block the Lights field points at: records of eight floats {red, green, blue,
// radius, x, y, z, 1}, record k at 32 x k bytes, and the number of records in use as a 32-bit
// integer after the last one a block can hold.
inline constexpr int kLightBlockCapacity = 16;
inline constexpr int kLightRecordFloats = 8;
inline constexpr uint32_t kLightCountOffset = kLightBlockCapacity * kLightRecordFloats * sizeof(float);
inline constexpr int kMaxHardwareLights = 4;

// What a block call ran with, for whoever watches the render entry that drives the blocks.
struct WorldBlockCall {
  const WorldMember* member = nullptr;
  int block = 0;  // 3, 4 or 5
  int32_t computationIndex = 0;
  bool newMaterial = false;
  bool stateChanged = false;
  bool unchanged = false;
  bool usesDefaultPCode = false;
};

// Sees every block call; none is installed in the game. Null removes the observer.
using WorldBlockObserver = void (*)(const WorldBlockCall& call, void* context);
void SetWorldBlockObserver(WorldBlockObserver observer, void* context);

// The draw every block ends with: the primitive's own display list, or generated indices for a
// primitive on the default pcode (Parameters word 0 vertices, at most kMaxGeneratedVertices).
void DrawWorldPrimitive(const QelGLInternal::PCodeData& data, const QelGLInternal::StaticData& statics,
                        const WorldSlots& slots);

}  // namespace QelGLMaterials
