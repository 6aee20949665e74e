#pragma once
// The level's overhead map: a square of 1000 x 1000 map units laid over the level's map area.
// The level gives the area's four corners in world coordinates; the first corner becomes the
// map's origin, the edge to the fourth corner one map axis and the edge to the second the
// other, each scaled to 1000 units. Markers of the player's map and of the UI's map and
// objective screens are placed through it.

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

class OverheadMap {
 public:
  static constexpr float kMapExtent = 1000.0f;

  static OverheadMap& GetSingleton();
  // At each level's prologue: the current level's corners, or the default corners when they
  // enclose no area (or there is no current level).
  static void Startup();

  // c2 is not used: the area is taken as the parallelogram on c0, c1 and c3.
  void SetBoundingBox(const CVector3& c0, const CVector3& c1, const CVector3& c2, const CVector3& c3);
  // Map coordinates of a world point: map x from the transformed y and map y from the
  // transformed x, each held to 0..1000; z transformed, not held.
  void GetMapCoord(const CVector3& world, CVector3& map) const;
  // The direction on the map (the same swap, z 0), normalised unless it is 0.
  void GetMapDirection(const CVector3& worldDirection, CVector3& mapDirection) const;

  const CMatrix& GetTransform() const { return m_transform; }

 private:
  OverheadMap();

  CMatrix m_transform;
};
