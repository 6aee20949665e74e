// Holds only what start-up, the level and frame loops and the world's bullet impacts call so
// far.
#pragma once

class CCollision;

class CDecalManager {
 public:
  static void InitClass();
  static void Reset();
  static void Shutdown();
  // Places a bullet decal at the collision's first contact. Decals are not drawn yet: the
  // request is counted and its flag kept.
  static void AddBulletDecal(const CCollision& collision, bool flag);
  static int GetNumBulletDecalsRequested();
  static bool GetLastBulletDecalFlag();
};
