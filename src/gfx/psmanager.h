// The particle manager: owns the two particle resource handlers, runs the particle clock and
// makes particle systems by definition, by definition id or for a level object. Every effect the
// game starts (muzzle flashes, impacts, blood, explosions, trails, scripted effects) comes from
// here; a full pool or an unknown id gives null and the caller makes nothing.
#pragma once

class CMeshParticleDef;
class CParticleDef;
class CProcParticleDef;
class CScreen;
class IParticleSystem;
class MeshParticleTypeHandler;
class ProcParticleTypeHandler;
class TriggerObject;

class CPSManager {
 public:
  // Start-up: the procedural systems' class and the two resource handlers (made once); true.
  static bool InitClass(CScreen* screen);
  // Level load, after the stream: the mesh pool, then both definition arrays sorted.
  static void Startup();
  // Level restart and end: every procedural system goes.
  static void Reset();
  // Level end: every definition goes, then the mesh pool.
  static void Shutdown();
  static void DisplaySizes() {}

  // The procedural definition with the id, else the mesh one, else null.
  static CParticleDef* FindDefinition(unsigned id);
  // A system of the definition, added to the scene under its root when asked; null when the
  // definition is of neither kind or its kind refuses.
  static IParticleSystem* Create(const CParticleDef& definition, bool addToScene);
  // As above for the definition with the id; null for id 0 or an unknown id.
  static IParticleSystem* Create(unsigned id, bool addToScene);
  // A system placed at the level object; id 0 takes the object's child type.
  static IParticleSystem* Create(const TriggerObject* object, unsigned id, bool addToScene);

  // The particle clock, in ticks: it runs from program start across levels. Kept in double so
  // a one-tick step still counts after days of running.
  static void Update(float dt);
  static double GetCurrentTicks() { return g_numCurrentTicks; }

  static ProcParticleTypeHandler* g_pProcParticleHandler;
  static MeshParticleTypeHandler* g_pMeshParticleHandler;
  static double g_numCurrentTicks;

  // Test seam for the code that starts effects by id, until its tests load particle
  // definitions: the id and scene flag of the last Create by id, the number of those calls, and
  // a system the next one hands back in place of its own result, once.
  static unsigned s_lastEffectKey;
  static bool s_lastAddToScene;
  static int s_numCreateCalls;
  static IParticleSystem* s_pHandBackOnce;

 private:
  static IParticleSystem* CreateById(unsigned id, bool addToScene);
};
