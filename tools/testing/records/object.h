#pragma once
// What the explosion stand-in records, for tests: the one place that changes when the real
// explosions replace it.

#include "object/explosion.h"

namespace records::object {

inline int NumExplosions() { return CExplosion::s_numActivated; }
inline int LastExplosionType() { return CExplosion::s_lastType; }
inline const CVector3& LastExplosionPosition() { return CExplosion::s_lastPosition; }
inline const SceneNode* LastExplosionOriginator() { return CExplosion::s_pLastOriginator; }

}  // namespace records::object
