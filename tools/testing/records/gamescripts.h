#pragma once
// What the projectile-generator stand-in records, for tests: the one place that changes when the
// real generator replaces it.

#include <cstdint>

#include "gamescripts/projectilegenerator.h"

namespace records::gamescripts {

inline int NumProjectileGeneratorsAttached() { return ProjectileGenerator::s_numAttached; }
inline const SmartObject::Instance* LastProjectileGeneratorInstance() { return ProjectileGenerator::s_pLastInstance; }
inline uint32_t LastProjectileGeneratorJoint() { return ProjectileGenerator::s_lastJoint; }

}  // namespace records::gamescripts
