// Holds only what start-up, the level and frame loops and the smart objects call so far.
#pragma once

class CMatrix;
class SceneNode;

// A camera-facing sprite effect placed in the scene.
class CBillboard {
 public:
  virtual ~CBillboard() = default;
  virtual SceneNode* GetSceneNode() = 0;
};

class CBillboardManager {
 public:
  static void InitClass();
  static void Reset();
  static void Shutdown();
  static CBillboardManager& GetSingleton();
  // A billboard of the type (base-name CRC of its file), or null when it cannot be made. No
  // billboard types are loaded yet: null.
  CBillboard* CreateBillboard(unsigned type, const CMatrix& matrix);
  void DestroyBillboard(CBillboard& billboard);
  // The type of the last CreateBillboard: what the stand-in shows.
  static unsigned s_lastType;
};
