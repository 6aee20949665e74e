// Holds only what start-up and the level and frame loops call so far.
#pragma once

class BackBufferCopy {
 public:
  static void InitClass();
};
