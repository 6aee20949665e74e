#pragma once
// The one object through which the game reaches the sound manager: the level's tables and stream
// file, the schedule and its buses, the stream slots, the banks, the emitter memory, the volumes,
// pausing and the per-frame update. Most operations forward to the parts it owns.

#include <cstddef>
#include <cstdint>

#include "corelib/filesys.h"
#include "sound/bankman.h"
#include "sound/emitterpool_local.h"
#include "sound/soundbus_local.h"
#include "sound/soundschedule_local.h"
#include "sound/soundtables.h"
#include "sound/streamman_local.h"
#include "system/znk_list.h"

namespace Velmora {

class SoundEntry;
class SoundEntryPool;
class SoundEvent;

// Builds an entry of one of the two kinds the selection makes, in `storage` (room for the larger
// kind), from an alias row; null when it cannot.
using SoundEntryMaker = SoundEntry* (*)(void* storage, unsigned char* row, const ColumnMap* columns, int count);

enum ESoundUberTask : int { UBER_TASK_ALIAS_CRC = 0 };

// The two kinds the game plays: a bank entry finds its bank handle and patch, a stream entry takes
// its category as stream priority.
SoundEntry* MakeSoundEntryBank(void* storage, unsigned char* row, const ColumnMap* columns, int count);
SoundEntry* MakeSoundEntryStream(void* storage, unsigned char* row, const ColumnMap* columns, int count);

class SoundMan {
 public:
  // The manager, created with its parts on first use.
  static SoundMan& Instance();
  // The manager when it exists, else null (never creates it).
  static SoundMan* Existing() { return m_pInstance; }
  // Destroys the manager and its parts (streams and banks stay in the audio library).
  static void ReleaseInstance();

  // ---- Level stream file, volumes, occlusion

  // 0 for an empty name, else whether the file exists.
  int FileExists(const char* name);
  // Registers the level stream file's archive and loads its directory; 0.
  int LoadLevelStreamFile(const char* name);
  // Unregisters it, frees the directory, drops the stream buffer and shuts the buses down.
  void RemoveLevelStreamFile();
  const char* GetStreamFileName() const { return m_streamFileName; }
  const void* GetStreamBigFilePointer() const { return m_streamFileHeader; }
  size_t GetStreamBigFileBytes() const { return m_streamFileHeaderBytes; }

  // Clamped to 0-1; scheduled streams resend their level.
  void SetSfxVol(float volume);
  float GetSfxVol() const { return m_sfxVolume; }
  void SetOcclusionVol(float target, float frames);
  void UpdateOcclusion(float frames);
  float GetOcclusionVol() const { return m_occlusionVolume; }
  bool IsOcclusionRamping() const { return m_occlusionRamping; }

  // ---- Streams, schedule, pauses, the frame

  // Gives the stream manager its buffer and runs its Init; 0.
  int InitializeStreams(unsigned char* buffer, int size, int count);
  // Runs the stream manager's Init with what it has; Init's result.
  int InitializeStreams();
  void ShutDownStreams();
  void InitializeScheduler();
  void ShutDownSoundScheduler();
  void StopAllSounds();
  void PauseStreams(bool pause);
  void PauseBankSounds(bool pause);
  void ServiceStreams();
  // Once a frame; `frames` is the frame delta (1.0 at normal speed).
  void Update(float frames);
  bool IsPaused() const { return m_paused; }
  bool IsSchedulerInitialized() const { return m_bSchedulerInitialized; }
  int FrameCounter() const { return m_frameCounter; }
  float AudioLoad() const { return m_audioLoad; }

  void SetSoundDisabled(bool disabled) { m_soundDisabled = disabled; }
  bool IsSoundDisabled() const { return m_soundDisabled; }
  void SetAmbientStreamModule(SoundEvent* module) { m_ambientStreamModule = module; }
  void SetDialogStreamPlaying(bool playing) { m_dialogStreamPlaying = playing; }
  bool GetIsDialogStreamPlaying() const { return m_dialogStreamPlaying; }
  void SetDataPath(const char* path);
  const char* GetDataPath() const { return m_dataPath; }
  const be<uint16_t>* GetSlotOffsetPointer() const { return m_ubr.slotOffsets; }
  void SetSoundEmitterSize(int size) { m_emitterSize = size; }
  int GetSoundEmitterSize() const { return m_emitterSize; }
  void SetMusicVolumeBusFnPtr(MusicBusFunction fn);
  void SetMusicPitchBusFnPtr(MusicBusFunction fn);
  // Nothing while sound is disabled; else the bus manager's answer (0 then).
  int ActivateBus(uint32_t crc);
  int ActivateBusImmediate(uint32_t crc);
  int GetSoundZone() const { return m_soundZone; }
  void SetSoundZone(int zone) { m_soundZone = zone; }

  // ---- Forwarded to the schedule, the stream and bank managers and the emitter pool

  uint32_t AddSounds(const SoundEntryPool& pool) { return m_pScheduler->AddSounds(pool); }
  void RemoveSound(uint32_t id) { m_pScheduler->RemoveSound(id); }
  void RemoveSoundWithCallback(uint32_t id) { m_pScheduler->RemoveSoundWithCallback(id); }
  void GetSoundEntries(uint32_t id, znk::list<SoundEntry*>& out) { m_pScheduler->GetSoundEntries(id, out); }
  int GetAllStreams(znk::list<SoundEntry*>& out) { return m_pScheduler->GetAllStreams(out); }
  uint32_t GetSoundHandleFromStreamHandle(int handle) { return m_pScheduler->GetSoundHandleFromStreamHandle(handle); }
  int GetFreeStream(int priority) { return m_pStreamMan->GetFreeStream(priority); }
  int IsFreeStream(int priority) { return m_pStreamMan->IsFreeStream(priority); }
  void SetStreamReserved(int handle, bool reserved) { m_pStreamMan->SetReserved(handle, reserved); }
  void SetStreamPriority(int handle, int priority) { m_pStreamMan->SetPriority(handle, priority); }
  void ClearStream(int handle) { m_pStreamMan->ClearStream(handle); }
  int AddStaticSoundBank(unsigned char* bank, int size, BankAllocFn alloc, EUberBankTypes slot) {
    return m_pBankMan->AddStaticSoundBank(bank, size, alloc, slot);
  }
  void RemoveSoundBanks() { m_pBankMan->RemoveSoundBanks(); }
  void RemoveSoundBank(int handle) { m_pBankMan->RemoveSoundBank(handle); }
  int LoadAsyncSoundBank(int slot, const char* name, void* buffer, int size, BankAllocFn alloc) {
    return m_pBankMan->LoadAsyncSoundBank(slot, name, buffer, size, alloc);
  }
  int LoadAsyncSoundBank(int slot, unsigned char* bank, int size, BankAllocFn alloc) {
    return m_pBankMan->LoadAsyncSoundBank(slot, bank, size, alloc);
  }
  bool GetAsyncIsLoaded(EUberBankTypes slot) { return m_pBankMan->GetAsyncIsLoaded(slot); }
  int GetAsyncLoadStatus() { return m_pBankMan->GetAsyncLoadStatus(); }
  // Null and nothing without a pool.
  char* GetEmitterMem(unsigned int& generation);
  void FreeEmitterMem(char* block, unsigned int generation);

  BankMan& Banks() { return *m_pBankMan; }
  SoundSchedule& Schedule() { return *m_pScheduler; }
  StreamMan& Streams() { return *m_pStreamMan; }
  EmitterPool& Emitters() { return *m_pEmitterPool; }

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

  // The schedule's bus manager.
  SoundBusMan& BusMan() { return m_pScheduler->BusMan(); }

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
  SoundMan() = default;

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
  int m_emitterSize = 0;
  float m_sfxVolume = 1.0f;
  float m_occlusionVolume = 1.0f;
  float m_occlusionTarget = 1.0f;
  float m_occlusionRate = 1.0f;
  float m_occlusionElapsed = 0.0f;
  bool m_occlusionRamping = false;
  float m_occlusionDuration = 0.0f;
  int m_soundZone = 0;
  FILEHANDLE m_streamFileArchive = nullptr;
  void* m_streamFileHeader = nullptr;
  size_t m_streamFileHeaderBytes = 0;
  SoundEvent* m_ambientStreamModule = nullptr;
  bool m_dialogStreamPlaying = false;
  char m_dataPath[512] = {};
  char m_streamFileName[64] = {};
  float m_audioLoad = 0.0f;
  int m_frameCounter = 0;
  bool m_paused = false;
  bool m_soundDisabled = false;
  SoundEntryMaker m_makeBankEntry = MakeSoundEntryBank;
  SoundEntryMaker m_makeStreamEntry = MakeSoundEntryStream;

  static SoundMan* m_pInstance;
  static BankMan* m_pBankMan;
  static SoundSchedule* m_pScheduler;
  static StreamMan* m_pStreamMan;
  static EmitterPool* m_pEmitterPool;
  static bool m_bSchedulerInitialized;
};

}  // namespace Velmora
