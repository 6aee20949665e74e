// Which rows of an alias play this time. The run-time marks live in the alias rows: bit 7 of the
// Group byte (recently played) and the high nibble of the VoiceLimit byte (live count).
#include <new>

#include "corelib/random.h"
#include "sound/soundcommon_local.h"
#include "sound/soundentry.h"
#include "sound/soundman.h"

namespace Velmora {

namespace {

constexpr int kMaxGroupMembers = 128;
constexpr uint8_t kRecentlyPlayed = 0x80;
constexpr int kNoBankLoaded = -2;
constexpr int kShuffleWeight = -1;

// The first member whose running-total range holds r; the last member when none does.
int PickByRunningTotal(const int* weights, int count, int r) {
  // With weights 3, 0, 2, an r of 1 to 3 gives member 0 and 4 or 5 gives member 2; a weight of 0
  // spans no value.
  int total = 0;
  for (int i = 0; i < count - 1; ++i) {
    const int before = total;
    total += weights[i];
    if (before < r && r <= total) return i;
  }
  return count - 1;
}

}  // namespace

// Returns the group number, 0 for a row outside groups. The weight comes back as kShuffleWeight
// for a negative byte, or as kNoBankLoaded when the row cannot play because its bank is absent.
int SoundMan::GetMultSettings(int row, int& weight, int& percent) {
  weight = 0;
  percent = 0;
  int group = 0;
  const unsigned char* bytes = AliasRow(row);
  if (!bytes) return 0;
  bool bankMaskRead = false;
  int32_t bankMask = 0;
  int seen = 0;
  for (int c = 0; c < m_ubr.columnCount && seen < 4; ++c) {
    const ColumnMap& column = m_ubr.columns[c];
    int32_t v;
    switch (uint32_t(column.nameCrc)) {
      case COL_WEIGHT:
        if (ReadAliasColumn(bytes, column, v)) weight = int8_t(v) < 0 ? kShuffleWeight : int8_t(v);
        ++seen;
        break;
      case COL_PLAY_PERCENT:
        if (ReadAliasColumn(bytes, column, v)) percent = int8_t(v);
        ++seen;
        break;
      case COL_BANK_MASK:
        bankMaskRead = ReadAliasColumn(bytes, column, bankMask);
        ++seen;
        break;
      case COL_GROUP:
        // Bit 7 is the played mark, so 0x83 is still group 3.
        if (ReadAliasColumn(bytes, column, v)) group = v & 0x7F;
        ++seen;
        break;
      default:
        break;
    }
  }
  if (percent <= 0) percent = 100;
  // Comes after the column loop because it must override the weight whatever the column order. A
  // negative mask needs no bank.
  if (bankMaskRead && bankMask >= 0 && !Banks().IsBankLoaded(uint32_t(bankMask))) weight = kNoBankLoaded;
  return group;
}

// Falls back to member 0 when no weight is left, so a lone member that played last time is still
// chosen.
int SoundMan::SelectGroupEntry(const int* weights, int count) {
  if (count <= 1) return 0;
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += weights[i];
  if (sum <= 0) return 0;
  return PickByRunningTotal(weights, count, RandomBetween(1, sum));
}

// A mark takes a member out until the cycle ends. In a group of three with two marked, picking the
// third clears all marks and sets its carried flag, so the next call offers the other two; that
// pick drops the flag and the third is available again.
int SoundMan::SelectShuffleGroupEntry(const int* available, int count, const int* rows, int group) {
  if (count <= 1) return 0;
  int sum = 0;
  int unplayed = 0;
  for (int i = 0; i < count; ++i) {
    sum += available[i];
    unplayed += !GetMultGroupMemberRecentPlayed(rows[i]);
  }
  // With nothing available r is 1, which no range holds, and the last member is taken.
  const int r = sum > 1 ? RandomBetween(1, sum) : 1;
  const int index = PickByRunningTotal(available, count, r);
  // The member that ended the last cycle sits out only the first pick of the next one.
  for (int i = 0; i < count; ++i) SetShuffleCarried(rows[i], false);
  if (unplayed == 1 && !GetMultGroupMemberRecentPlayed(rows[index])) {
    // The last unplayed member ends the cycle: every member is free again, except that this one
    // may not open the next cycle.
    for (int i = 0; i < count; ++i) SetMultGroupMemberRecentPlayed(rows[i], char(group), false);
    SetShuffleCarried(rows[index], true);
    return index;
  }
  SetMultGroupMemberRecentPlayed(rows[index], char(group), true);
  return index;
}

bool SoundMan::IsShuffleCarried(int row) const { return row >= 0 && row < m_ubr.rowCount && m_shuffleCarried[row]; }

void SoundMan::SetShuffleCarried(int row, bool carried) {
  if (row >= 0 && row < m_ubr.rowCount) m_shuffleCarried[row] = carried;
}

bool SoundMan::GetMultGroupMemberRecentPlayed(int row) {
  const unsigned char* bytes = AliasRow(row);
  const ColumnMap* column = FindAliasColumn(COL_GROUP, 0);
  if (!bytes || !column) return false;
  return (bytes[uint32_t(column->offset)] & kRecentlyPlayed) != 0;
}

// Rewrites the whole byte, so group must be the row's own number: group 5 becomes 0x85 when played
// and 0x05 when freed.
void SoundMan::SetMultGroupMemberRecentPlayed(int row, char group, bool played) {
  // Padded, so a Group column of a wider type reads no further than this buffer.
  const unsigned char value[4] = {uint8_t((uint8_t(group) & 0x7F) | (played ? kRecentlyPlayed : 0)), 0, 0, 0};
  UpdateAliasRowParameter(row, COL_GROUP, value);
}

// Returns -1 for no limit, 0 when the voice was counted and 1 when the limit is reached. 0x23
// means two live out of three: one call makes it 0x33, and the next returns 1 and leaves the byte
// alone.
int SoundMan::IncrementVoiceLimit(int row) {
  unsigned char* bytes = AliasRow(row);
  const ColumnMap* column = FindAliasColumn(COL_VOICE_LIMIT, 0);
  if (!bytes || !column) return -1;
  unsigned char& limitByte = bytes[uint32_t(column->offset)];
  if (limitByte == 0) return -1;
  const int limit = limitByte & 0x0F;
  const int count = limitByte >> 4;
  // A full nibble cannot count further: treated as at the limit.
  if (count == limit || count == 0x0F) return 1;
  limitByte = uint8_t((count + 1) << 4 | limit);
  return 0;
}

void SoundMan::DecrementVoiceLimit(int row) {
  unsigned char* bytes = AliasRow(row);
  const ColumnMap* column = FindAliasColumn(COL_VOICE_LIMIT, 0);
  if (!bytes || !column) return;
  unsigned char& limitByte = bytes[uint32_t(column->offset)];
  const int count = limitByte >> 4;
  // A count of 0 must not be lowered, or the high nibble would wrap to 15.
  if (limitByte == 0 || count == 0) return;
  limitByte = uint8_t((count - 1) << 4 | (limitByte & 0x0F));
}

// Works through the alias in units, a unit being a lone row or a run of neighbouring rows with one
// group number, and adds at most one entry for each. Gives 1 if anything was added, 0 if nothing
// was and a group's chance roll held it back, and -1 otherwise.
int SoundMan::GetSoundEntries(SoundEntryPool& pool, uint32_t aliasCrc) {
  pool.Clear();
  int row = SearchForAlias(aliasCrc);
  if (row < 0 || pool.Capacity() <= 0) return -1;
  int result = -1;
  int added = 0;
  while (RowInAlias(row, aliasCrc) && added < pool.Capacity()) {
    const int unitRow = row;
    int weight = 0, percent = 0;
    const int group = GetMultSettings(row, weight, percent);
    int chosen = -1;
    if (group <= 0) {
      if (weight != kNoBankLoaded) chosen = row;
    } else {
      const bool shuffle = weight == kShuffleWeight;
      int members[kMaxGroupMembers];
      int weights[kMaxGroupMembers];
      int count = 0;
      int chance = 100;
      int last = row;
      for (int member = row; RowInAlias(member, aliasCrc); ++member) {
        int memberWeight = weight, memberPercent = percent;
        if (member != row && GetMultSettings(member, memberWeight, memberPercent) != group) break;
        last = member;
        if (memberWeight == kNoBankLoaded) continue;
        const bool marked = GetMultGroupMemberRecentPlayed(member);
        int selection;
        if (shuffle) {
          selection = marked || IsShuffleCarried(member) ? 0 : 1;
        } else if (marked) {
          // A mark costs a weighted member one pick: with weights 50 and 50 and the first marked,
          // the choice is from 0 and 50, and the second then takes the mark.
          SetMultGroupMemberRecentPlayed(member, char(group), false);
          selection = 0;
        } else {
          selection = memberWeight;
        }
        chance = memberPercent;
        if (count < kMaxGroupMembers) {
          members[count] = member;
          weights[count] = selection;
          ++count;
        }
      }
      if (RandomBetween(0, 100) > chance) {
        if (result <= 0) result = 0;
      } else if (count > 0) {
        int index =
            shuffle ? SelectShuffleGroupEntry(weights, count, members, group) : SelectGroupEntry(weights, count);
        if (index < 0 || index >= count) index = 0;
        chosen = members[index];
        // A shuffle group keeps its own marks.
        if (!shuffle) SetMultGroupMemberRecentPlayed(chosen, char(group), true);
      }
      row = last;
    }
    if (chosen >= 0 && AddChosenRow(pool, chosen, unitRow)) {
      ++added;
      result = 1;
    }
    ++row;
  }
  return result;
}

bool SoundMan::AddChosenRow(SoundEntryPool& pool, int chosen, int unitRow) {
  const SoundEntryMaker make = GetAssetType(chosen) != 0 ? m_makeStreamEntry : m_makeBankEntry;
  if (!make) return false;
  alignas(16) unsigned char storage[SoundEntryPool::kSlotSize];
  SoundEntry* entry = make(storage, AliasRow(chosen), m_ubr.columns, m_ubr.columnCount);
  if (!entry) return false;
  // The limit and count of a group live in its first row.
  const int limit = IncrementVoiceLimit(unitRow);
  // An entry at the limit gets the row as well, because SoundSchedule::Add lets it take over the
  // count of the entry it replaces.
  entry->SetVoiceLimit(limit == 1, limit >= 0 ? unitRow : -1);
  const bool added = pool.AddEntry(*entry);
  // Built in local storage, so it is destroyed by hand; the pool must have its own copy by now.
  entry->~SoundEntry();
  // Only a limit of 0 means this call raised the count.
  if (!added && limit == 0) DecrementVoiceLimit(unitRow);
  return added;
}

}  // namespace Velmora
