#pragma once
// Every entry handed to the sound manager for playing: copies kept under one sound id per pool, run
// frame by frame (emitters, buses, start delays, starts, parameter pushes, end detection, removal)
// with the game's notify callbacks (start, end, tick).

#include <cstdint>

#include "sound/soundbus_local.h"
#include "sound/soundentrykinds_local.h"
#include "system/znk_list.h"

namespace Velmora {

class SoundSchedule {
 public:
  static constexpr int kMaxBankEntries = 150;
  static constexpr int kMaxStreamEntries = 10;
  static constexpr int kNoSoundId = -12;
  static constexpr int kStorageFull = -4;

  using EntryList = znk::list<SoundEntry*>;

  SoundSchedule() = default;
  ~SoundSchedule();
  SoundSchedule(const SoundSchedule&) = delete;
  SoundSchedule& operator=(const SoundSchedule&) = delete;

  // Reserves the storage once; a list with room already is left as it is.
  void Init();
  // Stops and destroys every entry and frees the storage; the buses stay.
  void Shutdown();
  // Stop() on every entry; entries stay until their own end is seen or they are removed by id.
  void StopAllSounds();
  // The pool's new sound id; 0 when sound is disabled, the pool is empty or storage is full (then
  // nothing of the pool stays scheduled).
  uint32_t AddSounds(const SoundEntryPool& pool);
  // 0, or -4 when the storage of the entry's kind is full.
  int Add(SoundEntry* e);
  // Stops and removes the id's entries without callbacks; unknown ids do nothing.
  void RemoveSound(uint32_t id);
  // As RemoveSound, with one end callback (for the first entry that wants it).
  void RemoveSoundWithCallback(uint32_t id);
  void GetSoundEntries(uint32_t id, EntryList& out);
  int GetAllStreams(EntryList& out);
  int GetAllBankSounds(znk::list<SoundEntryBank*>& out);
  // The id of the first stream entry holding that stream slot; 0 when none does.
  uint32_t GetSoundHandleFromStreamHandle(int handle);

  void Update(float frames);
  void CommitSNDSounds(float frames);
  void CleanListandCallBackObj();

  SoundBusMan& BusMan() { return m_busMan; }
  int NumScheduled() const { return int(m_active.size()); }
  int NumBankEntries() const { return int(m_bank.size()); }
  int NumStreamEntries() const { return int(m_stream.size()); }

 private:
  // Counts the schedule's own walks over the active list: removals asked for from callbacks during
  // a walk are left to the end of the frame, so no walk loses its place.
  struct Walk {
    explicit Walk(SoundSchedule& s) : schedule(s) { ++schedule.m_walking; }
    ~Walk() { --schedule.m_walking; }
    SoundSchedule& schedule;
  };

  EntryList::iterator Remove(EntryList::iterator it);
  void RemoveById(uint32_t id, bool withCallback);
  bool StartedWithStartWanted(const SoundEntry* e);
  // False when an unmarked entry of e's id still wants the end notice; clears the marked ones' masks.
  bool LastToGo(SoundEntry* e);
  static bool Disabled();

  znk::list<SoundEntryBank> m_bank;
  znk::list<SoundEntryStream> m_stream;
  EntryList m_active;
  uint32_t m_idCounter = 99;
  SoundBusMan m_busMan;
  int m_walking = 0;
  SoundEntry* m_inEndCallback = nullptr;
};

}  // namespace Velmora
