/*
 * Keeps the levels in one array of fixed capacity, with their names in a separate linked list.
 * Init has to succeed before a level can be added, because it alone makes the array; level
 * pointers handed out point into that array and end with the next successful Init or with
 * Shutdown. AddLevel adds to the array and the list in step, which the lookups by index rely on.
 * Selecting a level moves the previous, current and next pointers and passes their ids to the game
 * settings.
 */
#include "game_logic/levelinfo.h"

#include <cstring>
#include <new>

#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/os.h"
#include "system/alloc.h"

const char* LevelInfo::StringList::Add(const char* name) {
  Node* node = new (std::nothrow) Node;
  if (!node) return nullptr;
  const size_t length = std::strlen(name);
  node->m_text = new (std::nothrow) char[length + 1];
  if (!node->m_text) {
    delete node;
    return nullptr;
  }
  std::memcpy(node->m_text, name, length + 1);
  (m_tail ? m_tail->m_next : m_head) = node;
  m_tail = node;
  return node->m_text;
}

const char* LevelInfo::StringList::Get(uint32_t index) const {
  const Node* node = m_head;
  for (; node && index > 0; --index) node = node->m_next;
  return node ? node->m_text : nullptr;
}

void LevelInfo::StringList::Clear() {
  while (m_head) {
    Node* next = m_head->m_next;
    delete[] m_head->m_text;
    delete m_head;
    m_head = next;
  }
  m_tail = nullptr;
}

namespace {
// The standard flags of the game's allocations.
constexpr uint32_t kAllocFlags = 0x400;
}  // namespace

LevelInfo::~LevelInfo() { ZNK_free(m_levels); }

void LevelInfo::Shutdown() {
  ZNK_free(m_levels);
  m_levels = nullptr;
  m_names.Clear();
  m_capacity = m_count = 0;
  m_previous = m_current = m_next = nullptr;
}

bool LevelInfo::Init(uint32_t count) {
  OSReport("Level Memory: %d bytes for %d levels\n", static_cast<int>(count * 120), static_cast<int>(count));
  // From the game's heap, so that a count the memory cannot hold fails here instead of later.
  void* block =
      count ? ZNK_alloc("game_logic/levelinfo.cpp:Init", size_t(count) * sizeof(Level), kAllocFlags) : nullptr;
  // The old table has not been touched yet, so a failed Init leaves the levels and names as they
  // were.
  if (count && !block) return false;
  Level* levels = static_cast<Level*>(block);
  for (uint32_t i = 0; i < count; ++i) new (&levels[i]) Level;
  ZNK_free(m_levels);
  m_names.Clear();
  m_levels = levels;
  m_capacity = count;
  m_count = 0;
  // These pointed into the array just freed.
  m_previous = m_current = m_next = nullptr;
  return true;
}

Level* LevelInfo::GetEmptyLevel() const {
  // Entries below m_count are taken; from there on an id of 0 marks a free one.
  for (uint32_t i = m_count; i < m_capacity; ++i) {
    if (m_levels[i].m_id == 0) return &m_levels[i];
  }
  return nullptr;
}

Level* LevelInfo::AddLevel(const char* name, Level::LevelType type) {
  if (!name) return nullptr;
  // A level already in the table keeps its type; the argument counts only for a new entry.
  if (Level* known = GetLevelByName(Qel::CRC32::CalcIString(name))) return known;
  Level* level = GetEmptyLevel();
  if (!level) return nullptr;
  const char* copy = m_names.Add(name);
  // Without its name the entry is handed out unnamed and the table does not grow.
  if (!copy) return level;
  ++m_count;
  level->SetName(name);
  // Points at the list's own copy, so the caller's text may go away, but the name ends when
  // m_names is cleared.
  level->m_name = copy;
  level->m_type = type;
  return level;
}

Level* LevelInfo::GetLevelByName(uint32_t id) const {
  for (uint32_t i = 0; i < m_count; ++i) {
    if (m_levels[i].m_id == id) return &m_levels[i];
  }
  return nullptr;
}

Level* LevelInfo::GetLevelByIndex(uint32_t index) const { return index < m_count ? &m_levels[index] : nullptr; }

const char* LevelInfo::GetLevelNameByIndex(uint32_t index) const {
  return index < m_count ? m_names.Get(index) : nullptr;
}

Level* LevelInfo::SelectLevel(uint32_t id) {
  Level* found = id == 0 ? GetLevelByIndex(0) : GetLevelByName(id);
  if (!found) return nullptr;
  // Selecting A and then B gives previous A and current B; selecting B once more makes both B.
  m_previous = m_current;
  m_current = found;
  // A next id that is 0 or not in the table leaves the earlier m_next standing.
  SelectNextLevel(found->m_nextLevel);
  g_GameSettings.SetCurrentLevelId(found->m_id);
  // The first selection has no previous level, so the stored id stays as it is.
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
