// Holds only what start-up, the level and frame loops and the save-point stream call so far.
#include "player/playerobjectives.h"

#include "game_logic/gamesettings.h"

namespace {
constexpr unsigned kCountBits = 6;
}  // namespace

PlayerObjectives& PlayerObjectives::Instance() {
  static PlayerObjectives s_objectives;
  return s_objectives;
}

void PlayerObjectives::Reset() {
  for (Record& record : Instance().m_records) record = Record{};
}

PlayerObjectives::Record* PlayerObjectives::At(int index) {
  return index >= 1 && index <= kNumObjectives ? &m_records[index - 1] : nullptr;
}

const PlayerObjectives::Record* PlayerObjectives::At(int index) const {
  return index >= 1 && index <= kNumObjectives ? &m_records[index - 1] : nullptr;
}

void PlayerObjectives::SetObjectiveStatus(int index, bool completed) {
  if (Record* record = At(index)) record->m_completed = completed;
}

bool PlayerObjectives::GetObjectiveStatus(int index) const {
  const Record* record = At(index);
  return record && record->m_completed;
}

void PlayerObjectives::ShowObjective(int index) {
  if (Record* record = At(index)) record->m_visible = true;
}

bool PlayerObjectives::IsObjectiveVisible(int index) const {
  const Record* record = At(index);
  return record && record->m_visible;
}

void PlayerObjectives::Serialize() {
  // The count read back is not used: the list always has ten records.
  unsigned count = kNumObjectives;
  g_GameSettings.SerializeValue(count, kCountBits);
  for (Record& record : m_records) {
    g_GameSettings.SerializeValue(record.m_completed);
    g_GameSettings.SerializeValue(record.m_visible);
  }
}
