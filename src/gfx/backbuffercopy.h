// Holds only what start-up, the level and frame loops and the draw contexts call so far.
#pragma once

class BackBufferCopy {
 public:
  static void InitClass();
  // The frame changed since the last copy: the next copy is made again.
  static void InvalidateCache();
  static bool IsCacheValid() { return s_cacheValid; }

 private:
  static bool s_cacheValid;
};
