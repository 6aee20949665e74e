#pragma once
// The ordinary reaction to a hot spot: a soldier inside the danger area walks out of it, one that
// stands just outside its edge braces where it is. A soldier whose squad wants it somewhere outside
// the danger area leaves the reaction to its ordinary movement, which takes it away anyway.

#include <cstdint>

#include "ai/tactic_local.h"
#include "corelib/math_vector.h"

class HotSpotTactic : public ITactic {
 public:
  // Spots further than this from the soldier are not reacted to.
  static constexpr float kSearchRadius = 25.0f;
  // The soldier walks this far beyond the edge.
  static constexpr float kFleeMargin = 0.5f;
  // A soldier at most this far outside the edge braces.
  static constexpr float kBraceMargin = 1.0f;
  // The bracing animation at the soldier's stationary rig (its name is not carried).
  static constexpr unsigned kBraceProtocol = 0x671209f5;
  // Closer than this to the centre in the ground plane (squared), the soldier has no side to flee to.
  static constexpr float kOnCentreSquared = 0.05f;

  static HotSpotTactic* GetInstance();
  int Eval(AI::IAIObject* agent) override;
  // The point at that distance from the centre on the soldier's side of it; the centre itself for
  // a soldier standing on it.
  static CVector3 GetSafePosition(SoldierAI* soldier, const CVector3& centre, float distance);

 protected:
  explicit HotSpotTactic(const char* name) : ITactic(name) {}
  // A walk to the safe position just beyond the edge; false when none could be queued.
  static bool Flee(AI::IAIObject* agent, SoldierAI* soldier, const CVector3& centre, float radius);
  // The brace where the soldier stands, at its stationary rig; false when nothing was queued.
  static bool Brace(SoldierAI* soldier);

 private:
  HotSpotTactic() : ITactic("Tactic:HotSpotTactic") {}
};
