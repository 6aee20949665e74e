/*
 * Takes a level's alias table into use and answers lookups on it by alias CRC, column and row
 * number. InitLevel comes first: through LoadLevelUbr it opens the table, indexes the rows by CRC
 * and resets the state kept per table. SearchForAlias then finds an alias's first row, and callers
 * step forward while RowInAlias holds. Row numbers passed between methods are positions in
 * m_rowIndex.
 */
#include <algorithm>
#include <cstring>
#include <iterator>

#include "corelib/sysprint.h"
#include "sound/soundman.h"

namespace Velmora {

// Returns -1 and switches sound off when the alias table is refused, without looking at the bus
// data. A null bus is accepted, and the outcome of the bus load does not change the result.
int SoundMan::InitLevel(unsigned char* ubr, size_t ubrSize, unsigned char* bus, size_t busSize) {
  m_paused = false;
  m_soundZone = 0;
  if (LoadLevelUbr(ubr, ubrSize) < 0) {
    SetSoundDisabled(true);
    return -1;
  }
  VerifyLevelBanks();
  if (bus) LoadLevelBus(bus, busSize);
  return 1;
}

int SoundMan::LoadLevelUbr(unsigned char* ubr, size_t size) {
  UberTable table;
  const char* why = "";
  if (!OpenUberTable(ubr, size, kAliasKeyType, kMaxAliasRows, table, why)) {
    SysPrintMsg("SoundMan: alias table refused: %s\n", why);
    m_ubr = UberTable{};  // nothing of an earlier level's table stays in use
    m_hasBankUse = false;
    std::fill(std::begin(m_bankUse), std::end(m_bankUse), 0);
    return -1;
  }
  m_ubr = table;
  // Without a bank use block the old words stay in m_bankUse, so m_hasBankUse has to be tested
  // before they are read.
  m_hasBankUse = table.bankUse != nullptr;
  if (m_hasBankUse)
    for (int k = 0; k < kBankUseWords; ++k) m_bankUse[k] = table.bankUse[k];
  CreateRowCRCMap();
  std::fill(std::begin(m_shuffleCarried), std::end(m_shuffleCarried), false);
  // The cached position belongs to the previous table's column order, so GetAssetType has to look
  // it up again.
  m_bankMaskColumn = -1;
  return 1;
}

int SoundMan::LoadLevelBus(unsigned char* bus, size_t size) {
  if (m_soundDisabled) return 0;
  return BusMan().InitBusManFromFile(bus, size);
}

uint32_t SoundMan::GetUbrCRC(const unsigned char* row, ESoundUberTask task) const {
  if (task != UBER_TASK_ALIAS_CRC) return 0;
  for (int c = 0; c < m_ubr.columnCount; ++c) {
    if (m_ubr.columns[c].type != kAliasKeyType) continue;
    int32_t v = 0;
    ReadAliasColumn(row, m_ubr.columns[c], v);
    return uint32_t(v);
  }
  return 0;
}

void SoundMan::CreateRowCRCMap() {
  for (int r = 0; r < m_ubr.rowCount; ++r) {
    unsigned char* row = m_ubr.Row(r);
    m_rowIndex[r] = RowKey{row, GetUbrCRC(row, UBER_TASK_ALIAS_CRC)};
  }
}

// Binary search that needs the rows in ascending unsigned CRC order. It may land inside a run of
// equal CRCs, so it steps back to the run's start: for CRCs 5, 9, 9, 9, 12 a search for 9 hits row
// 2 and returns 1. An empty table gives -1.
int SoundMan::SearchForAlias(uint32_t aliasCrc) const {
  int lo = 0;
  int hi = m_ubr.rowCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) >> 1;
    const uint32_t crc = m_rowIndex[mid].crc;
    if (crc == aliasCrc) {
      int first = mid;
      while (first > 0 && m_rowIndex[first - 1].crc == aliasCrc) --first;
      return first;
    }
    if (crc > aliasCrc)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

unsigned char* SoundMan::AliasRow(int row) const {
  return row >= 0 && row < m_ubr.rowCount ? m_rowIndex[row].row : nullptr;
}

bool SoundMan::RowInAlias(int row, uint32_t aliasCrc) const {
  return row >= 0 && row < m_ubr.rowCount && m_rowIndex[row].crc == aliasCrc;
}

const ColumnMap* SoundMan::FindAliasColumn(uint32_t crc, int type) const {
  for (int c = 0; c < m_ubr.columnCount; ++c) {
    const ColumnMap& column = m_ubr.columns[c];
    if (column.nameCrc == crc && (type < 0 || column.type == uint32_t(type))) return &column;
  }
  return nullptr;
}

void SoundMan::UpdateAliasRowParameter(int row, uint32_t crc, const unsigned char* value) {
  unsigned char* bytes = AliasRow(row);
  if (!bytes || !value) return;
  for (int c = 0; c < m_ubr.columnCount; ++c) {
    const ColumnMap& column = m_ubr.columns[c];
    if (column.nameCrc != crc) continue;
    const uint32_t type = column.type;
    if (type == 3 || type == 9 || ColumnWidth(type) == 0) continue;
    std::memcpy(bytes + uint32_t(column.offset), value, size_t(ColumnWidth(type)));
  }
}

int SoundMan::GetAssetType(int row) {
  unsigned char* bytes = AliasRow(row);
  if (m_bankMaskColumn < 0) {
    const ColumnMap* column = FindAliasColumn(COL_BANK_MASK, 5);
    if (!column) return -1;
    m_bankMaskColumn = int(column - m_ubr.columns);
  }
  if (!bytes) return -1;
  int32_t mask = 0;
  ReadAliasColumn(bytes, m_ubr.columns[m_bankMaskColumn], mask);
  // A negative mask gives 1, which AddChosenRow turns into a stream entry; otherwise the mask
  // names a bank, which GetMultSettings checks for being loaded.
  return mask < 0 ? 1 : 0;
}

bool SoundMan::IsSoundLooping(uint32_t aliasCrc) {
  int row = SearchForAlias(aliasCrc);
  if (row < 0) return false;
  const ColumnMap* loop = FindAliasColumn(COL_LOOP, -1);
  while (RowInAlias(row, aliasCrc)) {
    int weight = 0, percent = 0;
    const int group = GetMultSettings(row, weight, percent);
    // -2 is GetMultSettings' weight for a row whose bank is not loaded. A group is judged by its
    // last loaded member alone: with rows 4, 5 and 6 in one group and 6 not loaded, row 5 is
    // tested and the scan goes on at row 7.
    int candidate = weight == -2 ? -1 : row;
    if (group > 0) {
      candidate = -1;
      int member = row;
      while (true) {
        if (weight != -2) candidate = member;
        if (!RowInAlias(member + 1, aliasCrc)) break;
        int nextWeight = 0;
        if (GetMultSettings(member + 1, nextWeight, percent) != group) break;
        ++member;
        weight = nextWeight;
      }
      row = member;
    }
    int32_t looping = 0;
    if (candidate >= 0 && loop && ReadAliasColumn(AliasRow(candidate), *loop, looping) && looping != 0) return true;
    ++row;
  }
  return false;
}

// The level's sound start-up loads the banks the block names; nothing is checked or reported here.
void SoundMan::VerifyLevelBanks() const {}

}  // namespace Velmora
