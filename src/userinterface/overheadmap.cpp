/*
 * Turns world positions and directions into coordinates on a square map. Startup picks the corners
 * and SetBoundingBox builds one matrix from them, which GetMapCoord and GetMapDirection then
 * apply, so Startup has to run before a level's lookups.
 */
#include "userinterface/overheadmap.h"

#include <algorithm>
#include <cmath>

#include "game_logic/game.h"
#include "game_logic/levelinfo.h"
#include "gamerecords/level.h"
#include "gfx/vecmath.h"

namespace {

using psmath::Sub;

// The map area used when a level's corners enclose none.
constexpr CVector3 kDefaultCorners[4] = {
    {-183.381f, -3.04f, 0.0f}, {67.852f, -3.04f, 0.0f}, {67.852f, -193.517f, 0.0f}, {-183.381f, -193.517f, 0.0f}};
constexpr float kSmallestArea = 0.0001f;

}  // namespace

OverheadMap::OverheadMap() { m_transform.GetSlot(0); }

OverheadMap& OverheadMap::GetSingleton() {
  static OverheadMap map;
  return map;
}

void OverheadMap::Startup() {
  CVector3 corners[4];
  std::copy(std::begin(kDefaultCorners), std::end(kDefaultCorners), corners);
  if (const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel()) {
    CVector3 given[4];
    for (int i = 0; i < 4; ++i) given[i] = CVector3(level->m_corners[i][0], level->m_corners[i][1], 0.0f);
    // The length of the cross product is the area of the parallelogram on corners 0, 1 and 3;
    // corner 2 plays no part in the test.
    if (Cross(Sub(given[1], given[0]), Sub(given[3], given[0])).Length() >= kSmallestArea)
      std::copy(std::begin(given), std::end(given), corners);
  }
  GetSingleton().SetBoundingBox(corners[0], corners[1], corners[2], corners[3]);
}

void OverheadMap::SetBoundingBox(const CVector3& c0, const CVector3& c1, const CVector3& /*c2*/, const CVector3& c3) {
  CVector3 a = Sub(c3, c0), b = Sub(c1, c0);
  const float lengthA = a.Length(), lengthB = b.Length();
  // A zero edge would scale by infinity: that axis keeps scale 1 and collapses nothing further.
  const CVector3 scale(lengthA > 0.0f ? kMapExtent / lengthA : 1.0f, lengthB > 0.0f ? kMapExtent / lengthB : 1.0f,
                       1.0f);
  // With unit length, a.x is the cosine of the edge's angle to the x axis.
  a.SetLength(1.0f);
  b.SetLength(1.0f);
  // Rounding can push a.x just past 1, where acos gives NaN, hence the clamp. acos also loses the
  // sign, which a.y restores. The default corners give a = (0, -1), so the angle stays at +90
  // degrees.
  float angle = std::acos(std::clamp(a.x, -1.0f, 1.0f));
  if (a.y > 0.0f) angle = -angle;

  CMatrix translation, rotation, scaling, moved;
  // The order matters: c0 goes to the origin first so that the rotation turns about it, and the
  // scale comes last so that it acts along the map's axes.
  translation.BuildTrans(CVector3(-c0.x, -c0.y, -c0.z));
  rotation.BuildRotZ(angle);
  scaling.BuildScale(scale);
  moved.Multiply(translation, rotation);
  m_transform.Multiply(moved, scaling);
}

void OverheadMap::GetMapCoord(const CVector3& world, CVector3& map) const {
  const CVector3 p = TransformPoint(world, m_transform);
  map.x = std::clamp(p.y, 0.0f, kMapExtent);
  map.y = std::clamp(p.x, 0.0f, kMapExtent);
  map.z = p.z;
}

void OverheadMap::GetMapDirection(const CVector3& worldDirection, CVector3& mapDirection) const {
  const CVector3 origin(0.0f, 0.0f, 0.0f);
  // Subtracting the transformed origin removes the translation, which must not affect a direction.
  const CVector3 d = Sub(TransformPoint(worldDirection, m_transform), TransformPoint(origin, m_transform));
  mapDirection = CVector3(d.y, d.x, 0.0f);
  mapDirection.SetLength(1.0f);
}
