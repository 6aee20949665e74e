#pragma once
// One agent's view of the level's hot spots, through which its tactics find the danger nearest to
// it. It keeps no state of its own.

#include <cstdint>

#include "corelib/math_vector.h"

class HotSpotPoint;

class HotSpotController {
 public:
  virtual ~HotSpotController() = default;
  // The registered point of that type (0: any) whose centre is nearest to the position and
  // strictly nearer than the radius; among equally near ones the first registered. Null when there
  // is none.
  HotSpotPoint* ComputeBestHotSpot(const CVector3& position, float radius, uint32_t type) const;
};
