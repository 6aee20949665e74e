// Holds only what the soldier's brain reads so far: the archetypes are a table a level (or a
// test) fills, and the manager's life-cycle calls are noted in the AI's call log.
#pragma once

#include <cstdint>
#include <deque>

// The constants of one kind of soldier.
struct Archetype {
  uint32_t m_id = 0;
  int32_t m_health = 0;
  bool m_bSupportsAgony = false;
  bool m_bCanGoProne = false;
  bool m_bIsNemesis = false;
  float m_accuracy[4] = {};  // degrees, by difficulty
  int32_t m_burstSizeMin = 0;
  int32_t m_burstSizeMax = 0;
  float m_weaponWaitMin = -1.0f;
  float m_weaponWaitMax = -1.0f;
  uint32_t m_tacticsListId = 0;
  float m_targetingRange = 0.0f;
};

class CArchetypeManager {
 public:
  static void InitClass();
  static void Startup();
  static void Reset();
  static void Shutdown();
  // The archetype of that id; an id not in the table gives the first one. Null when the level
  // carries none.
  static const Archetype* GetArchetype(uint32_t id, const char* name);
  static void AddArchetype(const Archetype& archetype);
  static void RemoveAll();

 private:
  static std::deque<Archetype> s_archetypes;  // entries stay where they are as more are added
};
