#pragma once
// Alias tables written by our writer, loaded into the sound manager, and a test entry kind that
// records what it would send to the audio library.

#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "audiolib/sndplatform.h"
#include "audiolib/sndsys.h"
#include "sound/bankman.h"
#include "sound/soundentry.h"
#include "sound/soundman.h"
#include "writers/levelsound.h"
#include "writers/sndbank.h"
#include "writers/ubertable.h"

namespace soundtest {

using namespace Velmora;

// The alias columns the manager reads, in the types the designers' tool writes.
inline std::vector<tools::UberColumn> AliasColumns() {
  return {{COL_ALIAS_CRC, 7},     {COL_LOOP, 0},         {COL_UPDATE, 0},       {COL_POSITIONAL, 0},
          {COL_VOLUME_MIN, 1},    {COL_VOLUME_MAX, 1},   {COL_PITCH_MIN, 2},    {COL_PITCH_MAX, 2},
          {COL_DELAY_MIN, 2},     {COL_DELAY_MAX, 2},    {COL_CURVE, 1},        {COL_ROLL_OFF, 6},
          {COL_NEAR_DISTANCE, 2}, {COL_FAR_DISTANCE, 2}, {COL_CATEGORY, 1},     {COL_BUS_ID, 4},
          {COL_GROUP, 0},         {COL_WEIGHT, 1},       {COL_PLAY_PERCENT, 1}, {COL_VOICE_LIMIT, 0},
          {COL_BANK_MASK, 5},     {COL_PATCH_INDEX, 2},  {COL_BANK_COUNT, 1}};
}

// A row of an alias on bank slot 1 (loaded by the fixtures) at full volume, unless `values` says otherwise.
inline std::map<uint32_t, uint32_t> AliasRow(uint32_t alias, std::map<uint32_t, uint32_t> values = {}) {
  std::map<uint32_t, uint32_t> row{{COL_ALIAS_CRC, alias}, {COL_VOLUME_MIN, 100}, {COL_VOLUME_MAX, 100},
                                   {COL_PITCH_MIN, 4096},  {COL_PITCH_MAX, 4096}, {COL_BANK_MASK, 1},
                                   {COL_CURVE, 1}};
  for (auto [k, v] : values) row[k] = v;
  return row;
}

// Sends nothing; remembers the last values it was given.
class TestEntry : public SoundEntry {
 public:
  void Clone(SoundEntry* into) const override { new (into) TestEntry(*this); }
  void SetNormSndVol(float v) override {
    sentVolume = v;
    ++volumeSends;
  }
  void SetSndPitch(int p) override { sentPitch = p; }
  void SetSnd3dpos(int a) override { sentAzimuth = a; }
  void SetSndFX(int bus, float level) override {
    sentFxBus = bus;
    sentFx = level;
    ++fxSends;
  }
  void SetFade(float, float, int, bool) override {}
  void SetPriority(int p) override { priority = p; }
  int GetStreamHandle() override { return -1; }
  void SetStreamHandle(int) override {}
  void SetUnPauseVolumes(float) override {}
  int GetTypeID() const override { return kind; }
  int Play() override { return 0; }
  int IsFinished() override { return 0; }
  int CheckFade() override { return 0; }
  void Stop() override {}

  int kind = 0;
  int priority = -100;
  float sentVolume = -1.0f;
  int volumeSends = 0;
  int sentPitch = -1;
  int sentAzimuth = -1;
  int sentFxBus = -1;
  float sentFx = -1.0f;
  int fxSends = 0;
};
static_assert(sizeof(TestEntry) <= SoundEntryPool::kSlotSize);

inline SoundEntry* MakeTestBankEntry(void* storage, unsigned char* row, const ColumnMap* columns, int count) {
  auto* e = new (storage) TestEntry();
  e->SetSoundEntry(row, columns, count);
  return e;
}
inline SoundEntry* MakeTestStreamEntry(void* storage, unsigned char* row, const ColumnMap* columns, int count) {
  auto* e = new (storage) TestEntry();
  e->kind = 1;
  e->SetSoundEntry(row, columns, count);
  e->SetPriority(e->GetCategory());
  return e;
}

// The manager with its emitter blocks and schedule set up, as the game's sound start-up leaves it.
inline SoundMan& StartedManager() {
  SoundMan& man = SoundMan::Instance();
  man.SetSoundEmitterSize(kGameEmitterSize);
  man.InitializeScheduler();
  return man;
}

// A bank of two square waves at 32 kHz, in memory the tests keep: patch 0 lasts 0.1 s, patch 1 1 s.
inline std::vector<uint8_t>& TinyBank() {
  static std::vector<uint8_t> image = [] {
    tools::BankWriter bw(2);
    for (int patch = 0; patch < 2; ++patch) {
      tools::BankSample s;
      s.samples.assign(patch == 0 ? 3200 : 32000, 0);
      for (size_t i = 0; i < s.samples.size(); ++i) s.samples[i] = int16_t(i % 64 < 32 ? 8000 : -8000);
      bw.AddSamplePatch(patch, s);
    }
    return bw.Finish();
  }();
  return image;
}

inline void* HeaderAlloc(int size) {
  static std::vector<std::vector<uint8_t>> kept;
  kept.emplace_back(size_t(size > 0 ? size : 1));
  return kept.back().data();
}

// Slot 1 holds a bank and no other slot does (the audio library is started when it is not).
inline void LoadSlotOneOnly() {
  if (!Snd::System::IsInited()) {
    static std::vector<uint8_t> heap(512 * 1024);
    SNDPLATFORMHOST_setinitresult(0);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 8);
    Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, heap.data(), int(heap.size()));
    Snd::System::Init(0x90400);
  }
  BankMan& banks = StartedManager().Banks();
  banks.RemoveSoundBanks();
  banks.AddStaticSoundBank(TinyBank().data(), int(TinyBank().size()), HeaderAlloc, BANK_SLOT_FIRST_LEVEL);
}

// Keeps a table image alive while the manager uses it.
struct LoadedTable {
  std::vector<uint8_t> image;

  // The table loaded into the manager, with bank slot 1 loaded and the test entry kinds.
  int Load(const std::vector<uint8_t>& bytes) {
    image = bytes;
    SoundMan& man = SoundMan::Instance();
    man.SetSoundDisabled(false);
    man.SetEntryMakers(MakeTestBankEntry, MakeTestStreamEntry);
    LoadSlotOneOnly();
    return man.InitLevel(image.data(), image.size(), nullptr, 0);
  }
  // The row's byte in a column (run-time marks).
  uint8_t Byte(const tools::UberTableWriter& w, int row, size_t column) const {
    return image[32 + 12 * AliasColumns().size() + size_t(row) * w.RowSize() + w.ColumnOffset(column)];
  }
};

inline size_t ColumnIndex(uint32_t crc) {
  const auto columns = AliasColumns();
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].nameCrc == crc) return i;
  return 0;
}

}  // namespace soundtest
