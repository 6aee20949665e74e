// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/levelinfo.h"

#include <new>

#include "corelib/crc32.h"
#include "game_logic/gamesettings.h"
#include "platform/os/os.h"

LevelInfo::~LevelInfo() { delete[] m_levels; }

bool LevelInfo::Init(uint32_t count) {
  OSReport("Level Memory: %d bytes for %d levels\n", static_cast<int>(count * 120), static_cast<int>(count));
  Level* levels = new (std::nothrow) Level[count];
  if (!levels) return false;
  delete[] m_levels;
  m_levels = levels;
  m_capacity = count;
  m_count = 0;
  m_previous = m_current = m_next = nullptr;
  return true;
}

Level* LevelInfo::AddLevel(const char* name, Level::LevelType type) {
  if (Level* known = GetLevelByName(Qel::CRC32::CalcIString(name))) return known;
  for (uint32_t i = m_count; i < m_capacity; ++i) {
    Level* level = &m_levels[i];
    if (level->m_id != 0) continue;
    ++m_count;
    level->SetName(name);
    level->m_type = type;
    return level;
  }
  return nullptr;
}

Level* LevelInfo::GetLevelByName(uint32_t id) const {
  for (uint32_t i = 0; i < m_count; ++i) {
    if (m_levels[i].m_id == id) return &m_levels[i];
  }
  return nullptr;
}

Level* LevelInfo::GetLevelByIndex(uint32_t index) const { return index < m_count ? &m_levels[index] : nullptr; }

Level* LevelInfo::SelectLevel(uint32_t id) {
  Level* found = id == 0 ? GetLevelByIndex(0) : GetLevelByName(id);
  if (!found) return nullptr;
  m_previous = m_current;
  m_current = found;
  SelectNextLevel(found->m_nextLevel);
  g_GameSettings.SetCurrentLevelId(found->m_id);
  if (m_previous) g_GameSettings.m_previousLevelId = m_previous->m_id;
  return found;
}

void LevelInfo::SelectNextLevel(uint32_t id) {
  if (id == 0) return;
  if (Level* level = GetLevelByName(id)) {
    m_next = level;
    g_GameSettings.m_nextLevelId = id;
  }
}
