// Holds only what start-up, the level and frame loops and the UI's map requests call so far.
#include "userinterface/overheadmap.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kMapExtent = 1000.0f;
}

void OverheadMap::Startup() {}

OverheadMap& OverheadMap::GetSingleton() {
  static OverheadMap map;
  return map;
}

void OverheadMap::GetMapCoord(const CVector3& world, CVector3& map) const {
  map.x = std::clamp(world.y, 0.0f, kMapExtent);
  map.y = std::clamp(world.x, 0.0f, kMapExtent);
  map.z = world.z;
}

void OverheadMap::GetMapDirection(const CVector3& worldDirection, CVector3& mapDirection) const {
  const float x = worldDirection.y, y = worldDirection.x;
  const float length = std::sqrt(x * x + y * y);
  mapDirection = length != 0.0f ? CVector3(x / length, y / length, 0.0f) : CVector3(0.0f, 0.0f, 0.0f);
}
