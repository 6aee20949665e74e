// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CRefraction {
 public:
  static void InitClass();
  static void Update(float dt);
};
