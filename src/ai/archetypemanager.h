#pragma once
// Archetypes: the constants that make a kind of soldier (health, agony, prone, nemesis, targeting,
// bursts, weapon waits, accuracy at each difficulty, its tactics list). The level's resource
// stream carries them as "ArchetypeType" resources; the manager is their handler and table, and
// brains ask it for theirs by id.

#include <cstdint>

// One archetype, as the manager keeps it: an 88-byte record of 32-bit fields.
struct Archetype {
  uint32_t m_id = 0;  // the resource's name id
  uint32_t m_archetypeType = 0;
  int32_t m_health = 0;  // maximum and starting health points
  int32_t m_bSupportsAgony = 0;
  int32_t m_bCanGoProne = 0;
  int32_t m_bIsNemesis = 0;
  int32_t m_bFlag = 0;  // stored only
  float m_targetingRange = 0.0f;
  int32_t m_burstSizeMin = 0;
  int32_t m_burstSizeMax = 0;
  float m_weaponWaitMin = 0.0f;  // seconds
  float m_weaponWaitMax = 0.0f;
  float m_value48 = 0.0f;        // stored only
  float m_accuracy[4] = {};      // degrees, by difficulty
  float m_value68 = 0.0f;        // stored only
  float m_aimSettleTime = 0.0f;  // seconds
  float m_sightResetTime = 0.0f;
  uint32_t m_tacticsListId = 0;
  uint32_t m_spare = 0;
};
static_assert(sizeof(Archetype) == 88);

namespace AI::Archetype {

class CArchetypeManager {
 public:
  // Field ids of an "ArchetypeType" resource.
  enum Field : uint32_t {
    kFieldArchetypeType = 0xbc5eb9f4,  // "ArchetypeType"
    kFieldHealth = 0xc514d0a5,
    kFieldSupportsAgony = 0xa5c6d292,
    kFieldCanGoProne = 0x1c78fdfc,
    kFieldIsNemesis = 0xbc3435e0,
    kFieldFlag = 0x94bb8e51,
    kFieldTargetingRange = 0x6f3410f9,
    kFieldBurstSizeMin = 0x3401cbb4,
    kFieldBurstSizeMax = 0x080cf4ed,
    kFieldWeaponWaitMin = 0xbfa002cd,
    kFieldWeaponWaitMax = 0x83ad3d94,
    kFieldValue48 = 0xcd4f3ed3,
    kFieldAccuracy0 = 0x6aeb798e,
    kFieldAccuracy1 = 0x6a3361d5,
    kFieldAccuracy2 = 0x6dfc09be,
    kFieldAccuracy3 = 0xf06fc472,
    kFieldValue68 = 0xfde92222,
    kFieldAimSettleTime = 0x6bfa4fd4,
    kFieldSightResetTime = 0xb69e07bb,
    kFieldTacticsList = 0x6af953f6,
  };

  // Creates the manager once and registers it as the handler of "ArchetypeType".
  static void InitClass();
  // Null before InitClass.
  static CArchetypeManager* GetSingleton();
  static void Startup();
  static void Reset();
  // Frees the level's archetypes.
  static void Shutdown();

  virtual ~CArchetypeManager() = default;
  // The archetype of that id; an id the level does not carry gives the level's first archetype.
  // Null when the level carries none. The name is not used.
  virtual const ::Archetype* GetArchetype(unsigned int id, const char* name) = 0;
};

}  // namespace AI::Archetype
