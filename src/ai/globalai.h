// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace AI {

class GlobalAI {
 public:
  static void InitClass();
  // Per level, during loading: the level's game variables.
  static void Startup();
  static void Reset();
  static void Shutdown();
};

}  // namespace AI
