/*
 * Keeps the single shared list of mission objectives: their prompts, completion, visibility,
 * types, positions and sub-objective counters. Callers number objectives from 1, and the records,
 * types and positions sit in parallel arrays at index - 1. At() does the range check for the
 * per-index methods, so a bad index changes nothing and reads back as false, zero, empty text or
 * TYPE_NONE. Prompts are formatted when they are set, not when they are read.
 */
#include "player/playerobjectives.h"

#include <cstdio>

#include "gamerecords/gamesettings.h"

namespace {
constexpr unsigned kCountBits = 6;
constexpr const char kNoPrimaryText[] = "Error: No primary objective set";
}  // namespace

PlayerObjectives& PlayerObjectives::Instance() {
  static PlayerObjectives s_objectives;
  // The comma expression makes Clear() run once, on the first call, after the list is constructed
  // and before anyone receives it.
  static const bool s_cleared = (s_objectives.Clear(), true);
  (void)s_cleared;
  return s_objectives;
}

void PlayerObjectives::Reset() { Instance().Clear(); }

void PlayerObjectives::Clear() {
  for (int i = 0; i < kNumObjectives; ++i) {
    m_records[i] = Record{};
    m_types[i] = TYPE_NONE;
    m_positions[i] = CVector3(0.0f, 0.0f, 0.0f);
  }
  m_numCounted = m_numUncounted = 0;
  // Must follow the loop, which would wipe it: index 1 shows this message until an objective is
  // added there.
  SetPrompt(m_records[0], kNoPrimaryText);
  m_reset = 1;
}

PlayerObjectives::Record* PlayerObjectives::At(int index) {
  // Index 1 gives m_records[0]; 0, negative numbers and anything above kNumObjectives give null.
  return index >= 1 && index <= kNumObjectives ? &m_records[index - 1] : nullptr;
}

const PlayerObjectives::Record* PlayerObjectives::At(int index) const {
  return index >= 1 && index <= kNumObjectives ? &m_records[index - 1] : nullptr;
}

void PlayerObjectives::SetPrompt(Record& record, const char* text) {
  int length = 0;
  // With 1 of 3 done the prompt ends in "1/3" and a newline; with 3 of 3, or no sub-objectives,
  // the text stands alone.
  if (record.m_subTotal > 0 && record.m_subDone != record.m_subTotal)
    length =
        std::snprintf(record.m_text, sizeof record.m_text, "%s   %d/%d\n", text, record.m_subDone, record.m_subTotal);
  else
    length = std::snprintf(record.m_text, sizeof record.m_text, "%s", text);
  // snprintf returns the length the whole text would have had, so a cut text is recorded as
  // kTextChars - 1 and an error as 0.
  record.m_textLength = uint8_t(length < 0 ? 0 : length < kTextChars ? length : kTextChars - 1);
}

void PlayerObjectives::AddObjective(unsigned index, const char* text, bool uncounted, bool visible, bool completed,
                                    int subTotal, bool primary, bool third, const CVector3& position) {
  // Compared while still unsigned, so a huge value cannot turn negative in the cast; 0 passes here
  // and is refused by At().
  Record* record = index <= unsigned(kNumObjectives) ? At(int(index)) : nullptr;
  if (!record) return;
  // Both counters must be set before SetPrompt(), which reads them.
  record->m_subTotal = subTotal;
  record->m_subDone = completed ? subTotal : 0;
  if (text) {
    SetPrompt(*record, text);
  } else {
    // What the string table says of a name it could not find, without a counter.
    const int length = std::snprintf(record->m_text, sizeof record->m_text, "Error: String Table: %s", "");
    record->m_textLength = uint8_t(length);
  }
  record->m_completed = completed;
  record->m_uncounted = uncounted;
  record->m_visible = visible;
  // third wins over primary when both are set.
  m_types[index - 1] = third ? TYPE_THIRD : primary ? TYPE_PRIMARY : TYPE_SECONDARY;
  m_positions[index - 1] = position;
  ++(uncounted ? m_numUncounted : m_numCounted);
}

bool PlayerObjectives::AtLeastOnePrimaryObjectiveExists() const { return m_types[0] == TYPE_PRIMARY; }

void PlayerObjectives::IncrementCompletedSubObjectives(int index) {
  // Leaves the stored prompt as it was; its counter changes only when the prompt is next set.
  if (Record* record = At(index)) ++record->m_subDone;
}

void PlayerObjectives::ShowObjective(int index) {
  if (Record* record = At(index)) record->m_visible = true;
}

bool PlayerObjectives::IsObjectiveVisible(int index) const {
  const Record* record = At(index);
  return record && record->m_visible;
}

void PlayerObjectives::ChangeObjectivePrompt(int index, const char* text) {
  Record* record = At(index);
  if (!record) return;
  if (text) {
    SetPrompt(*record, text);
  } else {
    record->m_text[0] = '\0';
    record->m_textLength = 0;
  }
}

void PlayerObjectives::SetObjectiveStatus(int index, bool completed) {
  if (Record* record = At(index)) record->m_completed = completed;
}

bool PlayerObjectives::GetObjectiveStatus(int index) const {
  const Record* record = At(index);
  return record && record->m_completed;
}

void PlayerObjectives::GetSubObjectiveStatus(int index, int* total, int* done) const {
  const Record* record = At(index);
  if (total) *total = record ? record->m_subTotal : 0;
  if (done) *done = record ? record->m_subDone : 0;
}

int PlayerObjectives::GetNumCompletedObjectives() const {
  int count = 0;
  for (const Record& record : m_records) count += record.m_completed && !record.m_uncounted;
  return count;
}

const char* PlayerObjectives::GetObjectiveText(int index) const {
  const Record* record = At(index);
  return record ? record->m_text : "";
}

void PlayerObjectives::GetObjectivePos(int index, CVector3& out) const {
  out = At(index) ? m_positions[index - 1] : CVector3(0.0f, 0.0f, 0.0f);
}

int PlayerObjectives::GetObjectiveType(int index) const { return At(index) ? m_types[index - 1] : TYPE_NONE; }

void PlayerObjectives::Serialize() {
  // The count read back is not used: the list always has ten records.
  unsigned count = kNumObjectives;
  // Six bits hold up to 63. The order and widths here make up the saved layout, and of each record
  // only the completed and visible flags go through it.
  g_GameSettings.SerializeValue(count, kCountBits);
  for (Record& record : m_records) {
    g_GameSettings.SerializeValue(record.m_completed);
    g_GameSettings.SerializeValue(record.m_visible);
  }
}
