// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

#include "game_logic/level.h"

// The level table and the previous, current and next level.
class LevelInfo {
 public:
  ~LevelInfo();
  // Reserves count entries; false when the table cannot be allocated.
  bool Init(uint32_t count);
  // The level of that name, added (in the first empty entry) when it is not in the table yet;
  // null when the table is full.
  Level* AddLevel(const char* name, Level::LevelType type);
  Level* GetLevelByName(uint32_t id) const;
  Level* GetLevelByIndex(uint32_t index) const;
  // Makes the level current (id 0: the first entry); null, changing nothing, when unknown.
  Level* SelectLevel(uint32_t id);
  void SelectNextLevel(uint32_t id);
  Level* GetCurrentLevel() const { return m_current; }
  uint32_t GetCount() const { return m_count; }

 private:
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
  Level* m_levels = nullptr;
  Level* m_previous = nullptr;
  Level* m_current = nullptr;
  Level* m_next = nullptr;
};
