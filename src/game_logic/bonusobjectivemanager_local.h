#pragma once
// Bonus objectives: at the end of a single-player level the player's statistics are compared
// with a fixed list of feats; each one met sets its flag in the save data, where the result
// screens read it. Flags are only ever set here, never cleared.

#include <cstdint>

#include "corelib/memimage.h"

class GameplayStatManager;

// The 20 flags (80 bytes in the save data), 1 = achieved.
struct SBonusObjectives {
  static constexpr int kNumFlags = 20;
  be<uint32_t> m_flags[kNumFlags];
  void Reset();
};
static_assert(sizeof(SBonusObjectives) == 80);

class BonusObjectiveManager {
 public:
  BonusObjectiveManager() = default;
  // Evaluates into the save data's flags; flag 7 reads the health of the scene's player (none:
  // no shortfall).
  static void EvaluateBonusObjectives(GameplayStatManager* stats);
  static void Evaluate(const GameplayStatManager& stats, SBonusObjectives& out, float healthShortfall);
  static SBonusObjectives* GetSaved();
};
