// Holds only what start-up and the level and frame loops call so far.
#pragma once

class NPCVocalMan {
 public:
  static void Update(float dt);
};
