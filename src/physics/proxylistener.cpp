/*
 * Reads and adjusts a character proxy's contacts when the kit calls back with them, pairing
 * manifold entry i with constraint i. The base listener picks the contact facing most upward and
 * looks up its sound surface. The player's version walks the contacts to find the ground, sum the
 * fixed planes and append vertical walls for steep slopes whose grace time is used up; then it
 * turns squeezing characters into floors and reads the ground. A separate callback limits pushing
 * by clearing the impulse.
 */
#include "physics/proxylistener.h"

#include <cmath>

#include "corelib/sysprint.h"
#include "physics/collisionid.h"
#include "physics/levelworld_local.h"
#include "physics/physkitbase.h"
#include "physics/surfacetype.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "scene/scenenode.h"

namespace Physics::Character {

namespace {

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
// Below this squared length the fixed planes cancel out and give no direction.
constexpr float kMinFixedSumLengthSquared = 0.00001f;
// A character contact pushes towards the fixed geometry when its normal leans this far against it.
constexpr float kSqueezeCosine = -0.1f;

// The other collidable of constraint i. A constraint past the manifold (one a listener
// appended) belongs to no body.
const hkCollidable* OtherOf(const hkArray<hkRootCdPoint>& manifold, int i) {
  return i >= 0 && i < manifold.getSize() ? manifold[i].m_rootCollidableB : nullptr;
}

const hkWorldObject* OwnerObjectOf(const hkCollidable* collidable) {
  return collidable ? collidable->getOwner() : nullptr;
}

bool HasWorldTriangles(const hkCollidable* collidable) {
  const hkWorldObject* object = OwnerObjectOf(collidable);
  return object && object->hasProperty(kWorldTriangleProperty);
}

// Needs i inside the manifold; both callers first test HasWorldTriangles on OtherOf, which fails
// for an appended constraint.
unsigned MaterialOf(const hkArray<hkRootCdPoint>& manifold, int i) {
  return WorldTriangleMaterialOf(manifold[i].m_rootCollidableB, manifold[i].m_shapeKeyB);
}

// The sound index of the surface constraint i touches: its triangle's material on world
// geometry, else 0.
int SurfaceOf(const hkArray<hkRootCdPoint>& manifold, int i) {
  if (!HasWorldTriangles(OtherOf(manifold, i))) return 0;
  return int(CSurfaceType::GetSoundIndex(MaterialOf(manifold, i)));
}

bool IsFixedBody(const hkCollidable* collidable) {
  const hkRigidBody* body = collidable ? hkGetRigidBody(collidable) : nullptr;
  return body && body->isFixed();
}

bool IsClimbableWorldTriangle(const hkArray<hkRootCdPoint>& manifold, int i) {
  const hkCollidable* other = OtherOf(manifold, i);
  if (!other || !hkGetRigidBody(other) || !HasWorldTriangles(other)) return false;
  return CSurfaceType::IsClimbable(MaterialOf(manifold, i));
}

hkVector4 NormalOf(const hkSurfaceConstraintInfo& c) {
  hkVector4 n = c.m_plane;
  n(3) = 0.0f;
  return n;
}

bool IsPushable(const hkCharacterObjectInteractionEvent& event) {
  return event.m_body && event.m_body->hasProperty(kPushableProperty);
}

void CancelPush(hkCharacterObjectInteractionResult& result) {
  result.m_objectImpulse.setZero4();
  result.m_impulsePosition.setZero4();
}

bool IsLocalPlayerDead() {
  IAvatarContext* avatar = CScene::GetAvatar(0);
  const Player* player = avatar ? avatar->AsPlayer() : nullptr;
  return player && player->IsDead();
}

}  // namespace

// Built while no level is loaded, up is zero; dot products with it are then 0 and no contact
// counts as ground.
ProxyListener::ProxyListener() : m_up(UpOfLevelWorld()) {}

void ProxyListener::processConstraintsCallback(const hkArray<hkRootCdPoint>& manifold, hkSimplexSolverInput& input) {
  m_surfaceSoundIndex = -1;
  int best = -1;
  // Starting at 0 with a strict comparison keeps walls and ceilings, whose upward part is 0 or
  // less, from being chosen.
  float bestUp = 0.0f;
  for (int i = 0; i < input.m_numConstraints; ++i) {
    const float up = NormalOf(input.m_constraints[i]).dot3(m_up);
    if (up > bestUp) {
      bestUp = up;
      best = i;
    }
  }
  if (best >= 0) m_surfaceSoundIndex = SurfaceOf(manifold, best);
}

void ProxyListener::objectInteractionCallback(hkCharacterProxy*, const hkCharacterObjectInteractionEvent& event,
                                              hkCharacterObjectInteractionResult& result) {
  if (!IsPushable(event)) CancelPush(result);
}

// The cosine of 50 degrees is about 0.643. The proxy pointer is stored without taking a reference.
PlayerProxyListener::PlayerProxyListener(hkCharacterProxy* proxy)
    : m_walkableCosine(std::cos(STEEP_SLOPE_ANGLE * kDegreesToRadians)), m_pProxy(proxy) {}

bool PlayerProxyListener::AppendWall(hkSimplexSolverInput& input, int i, int at) {
  if (at >= input.m_maxNumConstraints) {
    SysPrintMsg("PlayerProxyListener: no room for a wall plane; dropped\n");
    return false;
  }
  hkSurfaceConstraintInfo wall = input.m_constraints[i];
  wall.m_velocity.setZero4();
  wall.m_plane(2) = 0.0f;
  const float horizontal = std::sqrt(wall.m_plane(0) * wall.m_plane(0) + wall.m_plane(1) * wall.m_plane(1));
  // All four numbers are scaled, so the plane's distance stays in step with its normal: a slope
  // (0.8, 0, 0.6) at distance 0.08 becomes the wall (1, 0, 0) at 0.1. A normal with no horizontal
  // part gives a zero plane instead of a division by zero.
  wall.m_plane.mul4(horizontal > 0.0f ? 1.0f / horizontal : 0.0f);
  wall.m_priority = 0;
  input.m_constraints[at] = wall;
  return true;
}

void PlayerProxyListener::TurnSqueezingCharactersIntoFloors(const hkArray<hkRootCdPoint>& manifold,
                                                            hkSimplexSolverInput& input, int n, hkVector4 fixedSum,
                                                            const hkVector4& up) {
  const float lengthSquared = fixedSum.lengthSquared3();
  // Opposing walls such as (1, 0, 0) and (-1, 0, 0) sum to zero, which leaves no direction to
  // normalize.
  if (lengthSquared <= kMinFixedSumLengthSquared) return;
  fixedSum.mul4(1.0f / std::sqrt(lengthSquared));
  for (int i = 0; i < n; ++i) {
    const hkCollidable* other = OtherOf(manifold, i);
    if (!other || !hkGetPhantom(other)) continue;
    // With a fixed wall's normal at (1, 0, 0), a character contact of (-1, 0, 0) gives -1 and
    // would push the player into the wall, so its plane is replaced by a floor. One at (0, 1, 0)
    // gives 0 and is kept.
    if (NormalOf(input.m_constraints[i]).dot3(fixedSum) >= kSqueezeCosine) continue;
    input.m_constraints[i].m_plane = up;
    input.m_constraints[i].m_plane(3) = 0.0f;
  }
}

void PlayerProxyListener::processConstraintsCallback(const hkArray<hkRootCdPoint>& manifold,
                                                     hkSimplexSolverInput& input) {
  // Taken before walls are appended, so the loops below visit only the constraints that came in.
  const int n = input.m_numConstraints;
  if (n <= 0) {
    // This early return leaves the steep grace time as it was, neither used up nor refilled.
    m_onCharacter = 0;
    m_surfaceSoundIndex = -1;
    return;
  }
  hkVector4 fixedSum;
  float best = 0.0f;
  int ground = -1;
  int added = 0;
  int steep = 0;
  for (int i = 0; i < n && added < kMaxWallPlanes; ++i) {
    const hkSurfaceConstraintInfo& c = input.m_constraints[i];
    const hkCollidable* other = OtherOf(manifold, i);
    if (IsFixedBody(other)) fixedSum.add4(c.m_plane);
    const float up = NormalOf(c).dot3(m_up);
    if (up <= COSINE_OF_MIN_PERPENDICULAR_ANGLE) continue;
    if (up >= m_walkableCosine) {
      if (up > best) {
        best = up;
        ground = i;
      }
      continue;
    }
    // A climbable triangle is not counted as steep, so it neither uses grace time nor becomes a
    // wall.
    if (IsClimbableWorldTriangle(manifold, i)) continue;
    ++steep;
    // Each steep contact takes one time step off the grace time, so two in one callback take two.
    // While any was left, the slope adds no wall.
    if (m_steepGraceTime > 0.0f) {
      m_steepGraceTime = std::max(m_steepGraceTime - input.m_deltaTime, 0.0f);
      continue;
    }
    if (AppendWall(input, i, n + added)) ++added;
  }
  // Runs after the loop because it needs the complete sum of fixed planes, and because the loop
  // must judge ground and slopes by the contacts' own normals before some are overwritten.
  TurnSqueezingCharactersIntoFloors(manifold, input, n, fixedSum, m_up);
  input.m_numConstraints = n + added;
  // Only a callback with contacts but no steep one refills the grace time; staying on a steep
  // slope lets it run out.
  if (steep == 0) m_steepGraceTime = kSteepGraceTime;
  ReadGround(manifold, ground);
}

void PlayerProxyListener::ReadGround(const hkArray<hkRootCdPoint>& manifold, int ground) {
  if (ground < 0) {
    m_onCharacter = 0;
    m_surfaceSoundIndex = -1;
    return;
  }
  const hkCollidable* other = OtherOf(manifold, ground);
  if (HasWorldTriangles(other)) {
    m_surfaceSoundIndex = SurfaceOf(manifold, ground);
    return;
  }
  // Ground without world triangles gets sound index 0, while -1 stands for no ground.
  m_surfaceSoundIndex = 0;
  const hkWorldObject* object = OwnerObjectOf(other);
  if (!object || !object->hasProperty(kOwnerProperty)) return;
  const SceneNode* node = static_cast<const SceneNode*>(object->getProperty(kOwnerProperty).getPtr());
  m_onCharacter = node && (node->AsSoldierObject() || node->AsPlayerMP()) ? 1 : 0;
}

void PlayerProxyListener::objectInteractionCallback(hkCharacterProxy*, const hkCharacterObjectInteractionEvent& event,
                                                    hkCharacterObjectInteractionResult& result) {
  // Leaving the result untouched lets the kit's impulse through.
  if (IsPushable(event) || IsLocalPlayerDead()) return;
  CancelPush(result);
}

}  // namespace Physics::Character
