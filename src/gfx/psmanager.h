// Holds only what start-up, the level and frame loops, the scripted gags, the smart objects and
// the world's bullet impacts call so far.
#pragma once

class CScreen;
class IParticleSystem;

class CPSManager {
 public:
  static void InitClass(CScreen* screen);
  static void Update(float dt);
  static void Reset();
  static void Shutdown();
  // A particle system of the effect (base-name CRC of its file), or null when it cannot be made.
  static IParticleSystem* Create(unsigned effectKey, bool addToScene);
  // A loaded particle definition.
  struct Definition;
  // The definition of the effect, or null; no effects are loaded yet.
  static const Definition* FindDefinition(unsigned effectKey);
  // A particle system of the definition, or null when it cannot be made.
  static IParticleSystem* Create(const Definition* definition, bool flag);
  // The effect key and scene flag of the last Create and the number of Create calls: what the stand-in shows.
  static unsigned s_lastEffectKey;
  static bool s_lastAddToScene;
  static int s_numCreateCalls;
  // A system the next Create by effect key hands back in place of null, once; only tests set it,
  // to see what a caller does with its effect.
  static IParticleSystem* s_pHandBackOnce;
};
