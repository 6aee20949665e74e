#pragma once
// Scenes on the way: a soldier advancing towards its squad's micro objective stops at a free
// ambient scene spot near it that lies ahead, plays the spot's scene ("Action", then "Exit", which
// lets go of the spot) and walks on. The distance-based form takes the nearest spot not behind the
// soldier; the directional form the spot best in line with its way.

#include <cstdint>

#include "ai/runtimerig.h"
#include "ai/tactic_local.h"

class SoldierAI;

namespace AI::Creative {

class LocomotionICSTactic : public ITactic {
 public:
  // Animation protocols: the CRC-32 of the upper-cased names.
  static constexpr unsigned kProtocolAction = 0xb7344b14;  // "Action"
  static constexpr unsigned kProtocolExit = 0xa29c69ba;    // "Exit"
  // How far around the soldier spots are looked for: in the ground plane, and along the path.
  static constexpr float kSearchRadius = 10.0f;
  static constexpr float kSearchPathDistance = 10.0f;
  static constexpr uint32_t kQueryMaximum = 256;
  // A directional tactic needs a spot's alignment with the way above this.
  static constexpr float kAlignment = 0.45f;
  // Farther than any spot the search can give.
  static constexpr float kNoDistance = 1000000.0f;

  static LocomotionICSTactic* GetInstance();
  // A soldier at its spot plays it; another heads for a spot and declines when there is none or no
  // walk could be queued.
  int Eval(AI::IAIObject* agent) override;
  virtual bool IsDistanceBased() const { return false; }

  // The spot chosen among those around the soldier; false when none qualifies.
  bool SelectRig(SoldierAI* soldier, IRigInstance** out);
  // Free (not even locked by the soldier itself), owned by a scene point, and admitting the
  // soldier's groups.
  bool IsValid(SoldierAI* soldier, IRigInstance* rig);

 protected:
  explicit LocomotionICSTactic(const char* name) : ITactic(name) {}
  // Where each form differs: the spots' type, the alignment a directional choice needs, and what
  // the soldier does once at its spot (false: nothing could be queued).
  virtual AI::RuntimeRig::Type SpotType() const { return AI::RuntimeRig::kRigTypeAmbientICS; }
  virtual float AlignmentThreshold() const { return kAlignment; }
  virtual bool IsAtSpot(const IRigInstance& rig) const;
  virtual bool PlayAtSpot(SoldierAI* soldier, IRigInstance* rig);
  int EvalTactic(AI::IAIObject* agent);
};

class DistanceBasedLocomotionICSTactic : public LocomotionICSTactic {
 public:
  static DistanceBasedLocomotionICSTactic* GetInstance();
  bool IsDistanceBased() const override { return true; }

 private:
  DistanceBasedLocomotionICSTactic() : LocomotionICSTactic("Tactic:DistanceBasedLocomotionICSTactic") {}
};

}  // namespace AI::Creative
