// Holds only what start-up, the level and frame loops, the scripted gags and the smart objects call
// so far.
#pragma once

class CAnimLight;
class CMatrix;

class CAnimLightManager {
 public:
  static void Reset();
  static void Shutdown();
  // Gives the light up (it is destroyed by the destructor queue).
  // An animated light scene node of that light, or null.
  static CAnimLight* CreateAnimLight(unsigned lightKey, const CMatrix& matrix);
  static void DestroyAnimLight(CAnimLight& light);
  static CAnimLightManager& GetSingleton();
  // The light key of the last CreateAnimLight: what the stand-in shows.
  static unsigned s_lastLightKey;
};
