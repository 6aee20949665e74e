// Holds only what the platform layer of the movie runtime needs so far.
#pragma once

class CVyxManager {
 public:
  // The memory class of the UI heap; 0 (the main heap) while none is made.
  static int ms_iVyxMemClass;
};
