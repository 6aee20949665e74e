// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CCamera;
class CDrawContext;
class CFog;
class CWorldObject;
class Player;

class CScene {
 public:
  static void Update(float dt);
  static void Draw(CDrawContext* context, CFog* fog);
  static void Reset();
  static void Shutdown();
  static void SetWorld(CWorldObject* world);
  // Cameras and avatars of the scene: none until the scene graph is built.
  static int GetNumCameras();
  static CCamera* GetCamera(int index);
  static int GetNumAvatars();
  static Player* GetAvatarPlayer(int index);
};
