#pragma once
// Small helpers several of the game sound layer's files use (no other module includes this).

#include "corelib/random.h"
#include "scene/scenenode.h"
#include "sound/soundman.h"

// The highest sound zone an event may name.
inline constexpr int kMaxZone = 99;

inline Velmora::SoundMan& Man() { return Velmora::SoundMan::Instance(); }

// The node's position in the world: the translation row of its local-to-world matrix.
inline CVector3 WorldPosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// A random whole number in [lo, hi].
inline int RandomBetween(int lo, int hi) { return int(MathFunRandomI64(lo, hi)); }
