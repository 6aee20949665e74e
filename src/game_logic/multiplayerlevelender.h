// Holds only what start-up and the level and frame loops call so far.
#pragma once

class MultiPlayerLevelEnder {
 public:
  static void InitClass();
  static void AddToSceneGraph(int team, int player, float frames, bool a, bool b);
  static bool UsesStaticCamera();
};
