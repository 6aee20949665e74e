#pragma once
// The level table: every level "data/game.xml" declares (and the ones added while the game
// runs), with the previous, current and next level, and the names in the order they came.

#include <cstdint>

#include "gamerecords/level.h"

class LevelInfo {
 public:
  // The level names in the order they were added.
  class StringList {
   public:
    struct Node {
      Node* m_next = nullptr;
      char* m_text = nullptr;
    };
    ~StringList() { Clear(); }
    // The copy of the name, or null when it could not be allocated.
    const char* Add(const char* name);
    const char* Get(uint32_t index) const;
    void Clear();

   private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
  };

  LevelInfo() = default;
  ~LevelInfo();
  LevelInfo(const LevelInfo&) = delete;
  LevelInfo& operator=(const LevelInfo&) = delete;

  // Reserves count entries; false when the table cannot be allocated.
  bool Init(uint32_t count);
  bool HasTable() const { return m_levels != nullptr; }
  // Frees the table and the names: the table as constructed, ready for another Init.
  void Shutdown();
  // The level of that name, added in the first empty entry when it is not in the table yet;
  // null when the table is full.
  Level* AddLevel(const char* name, Level::LevelType type);
  Level* GetEmptyLevel() const;
  Level* GetLevelByName(uint32_t id) const;
  Level* GetLevelByIndex(uint32_t index) const;
  // The name of the index-th level added; null when index >= count.
  const char* GetLevelNameByIndex(uint32_t index) const;
  // Makes the level current (id 0: the first entry); null, changing nothing, when unknown.
  Level* SelectLevel(uint32_t id);
  // Id 0 does nothing; a known id becomes the next level.
  void SelectNextLevel(uint32_t id);
  Level* GetPreviousLevel() const { return m_previous; }
  Level* GetCurrentLevel() const { return m_current; }
  Level* GetNextLevel() const { return m_next; }
  uint32_t GetCount() const { return m_count; }
  uint32_t GetCapacity() const { return m_capacity; }

 private:
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
  Level* m_levels = nullptr;
  Level* m_previous = nullptr;
  Level* m_current = nullptr;
  Level* m_next = nullptr;
  StringList m_names;
};
