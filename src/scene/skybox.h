// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CSkyBox {
 public:
  static void InitClass();
  static void DestroyInstance();
  // The level's sky box, or null.
  static CSkyBox* GetInstance();
};
