#pragma once
// The sound manager as the game suites see it: a small written alias table loaded into the real
// manager, and what its schedule holds.

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "audiolib/sndplatform.h"
#include "audiolib/sndsys.h"
#include "corelib/crc32.h"
#include "sound/qrv3soundevent.h"
#include "sound/soundentry.h"
#include "sound/soundman.h"
#include "writers/sndbank.h"
#include "writers/ubertable.h"

namespace records::sound {

enum class Rows {
  Streamed,     // scheduled only: without streams a start fails and the sound ends at once
  LoopingBank,  // a looping patch of a bank in slot 1: once started it keeps playing
};

// The audio library started headless (its clock moves only when a test runs audio frames), with a
// one-patch bank in slot 1.
inline void StartHeadlessWithBank() {
  static std::vector<uint8_t> heap(512 * 1024);
  static std::vector<uint8_t> bank = [] {
    tools::BankWriter bw(1);
    tools::BankSample s;
    s.samples.assign(3200, 1000);
    bw.AddSamplePatch(0, s);
    return bw.Finish();
  }();
  static std::vector<std::vector<uint8_t>> headers;
  if (!Snd::System::IsInited()) {
    SNDPLATFORMHOST_setinitresult(0);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 8);
    Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, heap.data(), int(heap.size()));
    Snd::System::Init(0x90400);
  }
  Velmora::BankMan& banks = Velmora::SoundMan::Instance().Banks();
  if (banks.SlotHandle(Velmora::BANK_SLOT_FIRST_LEVEL) != Velmora::BankMan::kEmpty) return;
  banks.AddStaticSoundBank(
      bank.data(), int(bank.size()),
      [](int size) -> void* { return headers.emplace_back(size_t(size > 0 ? size : 1)).data(); },
      Velmora::BANK_SLOT_FIRST_LEVEL);
}

// Sets the manager up as the game's sound start-up does (emitter blocks, an empty schedule) and
// loads a table of one non-positional row per alias at full volume.
inline void LoadAliases(std::vector<uint32_t> aliases, Rows kind = Rows::Streamed) {
  using namespace Velmora;
  static std::vector<uint8_t> image;
  SoundMan& man = SoundMan::Instance();
  man.SetSoundDisabled(false);
  man.SetSoundEmitterSize(kGameEmitterSize);
  man.ShutDownSoundScheduler();  // the sounds of an earlier table go with it
  man.InitializeScheduler();
  if (kind == Rows::LoopingBank) StartHeadlessWithBank();
  std::sort(aliases.begin(), aliases.end());
  tools::UberTableWriter w({{COL_ALIAS_CRC, 7},
                            {COL_LOOP, 0},
                            {COL_POSITIONAL, 0},
                            {COL_VOLUME_MIN, 1},
                            {COL_VOLUME_MAX, 1},
                            {COL_PITCH_MIN, 2},
                            {COL_PITCH_MAX, 2},
                            {COL_CURVE, 1},
                            {COL_BANK_MASK, 5},
                            {COL_PATCH_INDEX, 2}});
  const bool streamed = kind == Rows::Streamed;
  for (uint32_t alias : aliases)
    w.Row({alias, streamed ? 0u : 1u, 0u, 100u, 100u, 4096u, 4096u, 1u, streamed ? 0x80000000u : 1u, 0u});
  image = w.Finish();
  man.InitLevel(image.data(), image.size(), nullptr, 0);
  Qrv3SoundEvent::InitStaticData();  // the game events track no sound of an earlier table
}

// LoadAliases by the aliases' names.
inline void LoadAliasNames(std::vector<const char*> names, Rows kind = Rows::LoopingBank) {
  std::vector<uint32_t> aliases;
  for (const char* name : names) aliases.push_back(Qel::CRC32::CalcString(name));
  LoadAliases(aliases, kind);
}

// The aliases of the sound's scheduled entries; empty when nothing of it is scheduled.
inline std::vector<uint32_t> Aliases(uint32_t id) {
  znk::list<Velmora::SoundEntry*> entries;
  Velmora::SoundMan::Instance().GetSoundEntries(id, entries);
  std::vector<uint32_t> out;
  for (Velmora::SoundEntry* e : entries) out.push_back(e->GetAliasCRC());
  return out;
}

// The sound's first scheduled entry, or null.
inline Velmora::SoundEntry* FirstEntry(uint32_t id) {
  znk::list<Velmora::SoundEntry*> entries;
  Velmora::SoundMan::Instance().GetSoundEntries(id, entries);
  return entries.empty() ? nullptr : entries.front();
}

template <class F>
void ForEachScheduled(F f) {
  Velmora::SoundSchedule& schedule = Velmora::SoundMan::Instance().Schedule();
  znk::list<Velmora::SoundEntry*> streams;
  znk::list<Velmora::SoundEntryBank*> banks;
  schedule.GetAllStreams(streams);
  schedule.GetAllBankSounds(banks);
  for (Velmora::SoundEntry* e : streams) f(*e);
  for (Velmora::SoundEntryBank* e : banks) f(*e);
}

// Scheduled sounds of that alias now.
inline int Scheduled(const char* name) {
  const uint32_t alias = Qel::CRC32::CalcString(name);
  int n = 0;
  ForEachScheduled([&](const Velmora::SoundEntry& e) { n += e.GetAliasCRC() == alias; });
  return n;
}

// Sound ids only grow, one for each sound scheduled: the id of a sound of `name` scheduled and
// removed at once marks where later sounds are counted from.
inline uint32_t MarkIds(const char* name) {
  Velmora::SoundMan& man = Velmora::SoundMan::Instance();
  Velmora::SoundEntryPool pool;
  if (man.GetSoundEntries(pool, Qel::CRC32::CalcString(name)) <= 0) return 0;
  const uint32_t id = man.AddSounds(pool);
  man.RemoveSound(id);
  return id;
}

// Sounds scheduled after the mark and still scheduled or replaced by later ones (none ends while
// no frames run).
inline int StartedSince(uint32_t mark) {
  uint32_t newest = mark;
  ForEachScheduled([&](const Velmora::SoundEntry& e) { newest = std::max(newest, uint32_t(e.GetSoundID())); });
  return int(newest - mark);
}

// The first entry of the newest sound still scheduled; null when none is.
inline const Velmora::SoundEntry* NewestEntry() {
  const Velmora::SoundEntry* newest = nullptr;
  ForEachScheduled([&](const Velmora::SoundEntry& e) {
    if (!newest || uint32_t(e.GetSoundID()) > uint32_t(newest->GetSoundID())) newest = &e;
  });
  return newest;
}

// The alias of the newest sound still scheduled; 0 when none is.
inline uint32_t LastAlias() {
  const Velmora::SoundEntry* e = NewestEntry();
  return e ? e->GetAliasCRC() : 0;
}

// Whether the newest sound still scheduled plays that alias.
inline bool LastIs(const char* name) { return LastAlias() == Qel::CRC32::CalcString(name); }

}  // namespace records::sound
