// Holds only what start-up, the level and frame loops, the scripted gags and the multiplayer
// round call so far, besides the alias and bus tables and the alias selection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/soundbus.h"
#include "sound/soundtables.h"

struct SoundAliasEvent;

namespace Velmora {

class SoundEntry;
class SoundEntryPool;

// Builds an entry of one of the two kinds the selection makes, in `storage` (room for the larger
// kind), from an alias row; null when it cannot. The bank kind finds its bank handle and patch, the
// stream kind takes its category as stream priority. The game's sound start-up sets them.
using SoundEntryMaker = SoundEntry* (*)(void* storage, unsigned char* row, const ColumnMap* columns, int count);

enum ESoundUberTask : int { UBER_TASK_ALIAS_CRC = 0 };

class SoundMan {
 public:
  static constexpr int kNumBusSlots = 8;

  static SoundMan& Instance();

  static void Update(float dt);
  // Clears the scheduled sound events (scripting start-up and restart).
  static void InitializeScheduler();
  // Starts the alias; the handle of the playing sound, 0 when it cannot start (alias 0 names
  // no sound). The event's callback gets the start notice before this returns.
  static uint32_t SendEvent(const SoundAliasEvent& event);
  // Stops the sound without a notice. Unknown handles are ignored.
  static void RemoveSound(uint32_t handle);
  // The sound has played out: its end notice is given and its record dropped.
  static void FinishSound(uint32_t handle);
  static bool IsPlaying(uint32_t handle);
  // The record of a playing sound, or null.
  static const SoundEntry* FindSound(uint32_t handle);
  // Makes the bus active in one of 8 slots (the slot is clamped to 0-7).
  static void ActivateBus(uint32_t bus, int slot);
  // Clears the slot when it holds that bus.
  static void DeactivateBus(uint32_t bus, int slot);
  static bool IsBusActive(uint32_t bus);
  // The last alias started (0 for none); what the stand-in shows of its playback.
  static uint32_t s_lastAlias;

  // Emitter blocks: a block of at least kEmitterBlockSize bytes and the pool's generation; null
  // when all are taken. A block is given back with the generation it was taken in, which destroys
  // the emitter in it; a block of another generation is left alone.
  static constexpr size_t kEmitterBlockSize = 64;
  static char* GetEmitterMem(unsigned int& generation);
  static void FreeEmitterMem(char* block, unsigned int generation);

  // ---- The alias and bus tables

  // Level start with the loaded images (kept, used in place, written by selection). A bad alias
  // table is refused: sound is disabled as for a missing one, and -1 comes back. A bad or missing
  // bus table leaves the buses doing nothing. 1 otherwise.
  int InitLevel(unsigned char* ubr, size_t ubrSize, unsigned char* bus, size_t busSize);
  // 1, or -1 for a table that does not hold together (nothing of it is kept then).
  int LoadLevelUbr(unsigned char* ubr, size_t size);
  // 0 while sound is disabled; else the bus manager's answer.
  int LoadLevelBus(unsigned char* bus, size_t size);
  void CreateRowCRCMap();
  // The row's alias CRC for task 0; 0 for any other task.
  uint32_t GetUbrCRC(const unsigned char* row, ESoundUberTask task) const;
  // Index of the first row of the alias, or -1.
  int SearchForAlias(uint32_t aliasCrc) const;
  // Writes the bytes at `value` (stored order, as wide as each column's type) into every column of
  // the row with that name CRC; types 3 and 9 are never written.
  void UpdateAliasRowParameter(int row, uint32_t crc, const unsigned char* value);
  // 1 streamed asset, 0 bank patch, -1 no bank-mask column.
  int GetAssetType(int row);
  bool IsSoundLooping(uint32_t aliasCrc);
  void VerifyLevelBanks() const;
  // True when the loaded table had a bank-use block; the copy then says which bank slots it uses.
  bool HasBankUse() const { return m_hasBankUse; }
  uint32_t BankUseWord(int k) const { return k >= 0 && k < kBankUseWords ? m_bankUse[k] : 0; }
  const UberTable& AliasTable() const { return m_ubr; }

  void SetSoundDisabled(bool disabled) { m_soundDisabled = disabled; }
  bool IsSoundDisabled() const { return m_soundDisabled; }

  // The bus manager (the schedule's, once there is one).
  SoundBusMan& BusMan() { return m_busMan; }

  // ---- Alias selection

  // Fills the pool (cleared first) with the entries this alias plays this time: 1 some,
  // 0 none because a group's play chance kept it silent, -1 unknown alias or nothing playable.
  int GetSoundEntries(SoundEntryPool& pool, uint32_t aliasCrc);
  // The row's group number; weight is -1 for a negative Weight, -2 when none of the row's banks
  // is loaded; percent 100 for 0 or below.
  int GetMultSettings(int row, int& weight, int& percent);
  int SelectGroupEntry(const int* weights, int count);
  int SelectShuffleGroupEntry(const int* available, int count, const int* rows, int group);
  bool GetMultGroupMemberRecentPlayed(int row);
  void SetMultGroupMemberRecentPlayed(int row, char group, bool played);
  // -1 no limit, 1 at the limit (nothing changed), 0 counted.
  int IncrementVoiceLimit(int row);
  void DecrementVoiceLimit(int row);
  void SetEntryMakers(SoundEntryMaker bank, SoundEntryMaker stream) {
    m_makeBankEntry = bank;
    m_makeStreamEntry = stream;
  }

 private:
  struct RowKey {
    unsigned char* row;
    uint32_t crc;
  };

  // The first column with that name CRC (and type, unless type is -1), or null.
  const ColumnMap* FindAliasColumn(uint32_t crc, int type) const;
  // Builds the chosen row's entry into the pool; false when it could not be built or added.
  bool AddChosenRow(SoundEntryPool& pool, int chosen, int unitRow);
  // The member that ended a shuffle cycle, kept out of the next cycle's first pick.
  bool IsShuffleCarried(int row) const;
  void SetShuffleCarried(int row, bool carried);
  unsigned char* AliasRow(int row) const;
  bool RowInAlias(int row, uint32_t aliasCrc) const;

  UberTable m_ubr;
  bool m_hasBankUse = false;
  uint32_t m_bankUse[kBankUseWords] = {};
  int m_bankMaskColumn = -1;  // cached index for the bank mask lookup; -1 not looked up yet
  RowKey m_rowIndex[kMaxAliasRows] = {};
  bool m_shuffleCarried[kMaxAliasRows] = {};
  bool m_soundDisabled = false;
  bool m_paused = false;
  int m_soundZone = 0;
  SoundBusMan m_busMan;
  SoundEntryMaker m_makeBankEntry = nullptr;
  SoundEntryMaker m_makeStreamEntry = nullptr;
};

}  // namespace Velmora
