// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CSpriteRenderNode {
 public:
  static void InitClass();
};
