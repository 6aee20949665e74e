#pragma once
// Mounted machine guns: what a gun is made of comes from the level's "MMGDefinitionType"
// resources, one record per gun kind. The manager is their handler and table; the gun points
// look their definition up by name.

#include <cstdint>

namespace AI::RuntimeRig {

// One kind of gun, as the manager keeps it.
struct MMGDefinition {
  uint32_t name = 0;           // the resource's name id
  uint32_t rigDefinition = 0;  // the rig definition made for the gun
  uint32_t playerGun = 0;      // the gun type handed to the player who takes it
  uint32_t npcWeapon = 0;      // the weapon type a soldier manning it holds
  uint32_t staticObjectA = 0;  // the static-object types shown while nobody uses it; 0: none
  uint32_t staticObjectB = 0;
};

class MMGManager {
 public:
  // Field ids of an "MMGDefinitionType" resource (all 32-bit integers).
  enum Field : uint32_t {
    kFieldRigDefinition = 0x2067f524,
    kFieldPlayerGun = 0x573a90b6,
    kFieldNPCWeapon = 0x25571db3,
    kFieldStaticObjectA = 0x10b269db,
    kFieldStaticObjectB = 0x2f0675ab,
  };

  virtual ~MMGManager() = default;
  // Creates the manager once and registers it for "MMGDefinitionType"; true when it exists.
  static bool InitClass();
  static void Startup();
  static void Reset();
  // Frees the level's definitions.
  static void Shutdown();
  // Null before InitClass.
  static MMGManager* GetSingleton();
  // The first definition of that name; null when the level has none.
  static MMGDefinition* FindMMGDefinition(uint32_t name);

  virtual MMGDefinition* Find(uint32_t name) = 0;
  virtual int GetNumDefinitions() const = 0;
};

// The manager, as InitClass stores it.
extern MMGManager* g_MMGManager;

}  // namespace AI::RuntimeRig
