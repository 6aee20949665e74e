// Holds only what the world members' render entry needs so far: the computation blocks keep a
// record of their last call and draw nothing.
#pragma once

#include <cstdint>

#include "gfxlib/materials/worldframe.h"

namespace QelGLMaterials {

struct WorldBlockCall {
  const WorldMember* member = nullptr;
  int block = 0;  // 3, 4 or 5
  int32_t computationIndex = 0;
  bool newMaterial = false;
  bool stateChanged = false;
  bool unchanged = false;
  bool usesDefaultPCode = false;
};

extern WorldBlockCall gLastWorldBlockCall;
extern uint32_t gWorldBlockCalls;

}  // namespace QelGLMaterials
