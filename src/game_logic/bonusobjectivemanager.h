// Holds only what start-up and the level and frame loops call so far.
#pragma once

class BonusObjectiveManager {
 public:
  static void EvaluateBonusObjectives(const void* levelStats);
};
