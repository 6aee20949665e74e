// Both readers of the sound tables on one image: the alias table is loaded and every alias it
// names is looked up, asked about looping and selected (which writes the run-time marks into
// the rows); the bus table is loaded and every bus it names is activated, ramped and applied.
// Every read and write must stay inside the bytes given. The first byte picks the reader (bit 1)
// and whether the rest edits a table written by our writer (bit 0: pairs of a 16-bit position and
// a byte) or is the image itself.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "audiolib/sndplatform.h"
#include "audiolib/sndsys.h"
#include "fuzz_seeds.h"
#include "sound/bankman.h"
#include "sound/soundentry.h"
#include "sound/soundman.h"
#include "writers/levelsound.h"
#include "writers/sndbank.h"
#include "writers/ubertable.h"

namespace {

using namespace Velmora;

class FuzzEntry final : public SoundEntry {
 public:
  void Clone(SoundEntry* into) const override { new (into) FuzzEntry(*this); }
  void SetNormSndVol(float) override {}
  void SetSndPitch(int) override {}
  void SetSnd3dpos(int) override {}
  void SetSndFX(int, float) override {}
  void SetFade(float, float, int, bool) override {}
  void SetPriority(int) override {}
  int GetStreamHandle() override { return -1; }
  void SetStreamHandle(int) override {}
  void SetUnPauseVolumes(float) override {}
  int GetTypeID() const override { return 0; }
  int Play() override { return 0; }
  int IsFinished() override { return 0; }
  int CheckFade() override { return 0; }
  void Stop() override {}
};

SoundEntry* MakeEntry(void* storage, unsigned char* row, const ColumnMap* columns, int count) {
  auto* e = new (storage) FuzzEntry();
  e->SetSoundEntry(row, columns, count);
  return e;
}

std::vector<uint8_t> AliasTemplate() {
  tools::UberTableWriter w({{COL_ALIAS_CRC, 7},
                            {COL_LOOP, 0},
                            {COL_VOLUME_MIN, 1},
                            {COL_VOLUME_MAX, 1},
                            {COL_CURVE, 1},
                            {COL_NEAR_DISTANCE, 2},
                            {COL_FAR_DISTANCE, 2},
                            {COL_ROLL_OFF, 6},
                            {COL_GROUP, 0},
                            {COL_WEIGHT, 1},
                            {COL_PLAY_PERCENT, 1},
                            {COL_VOICE_LIMIT, 0},
                            {COL_BANK_MASK, 5},
                            {COL_PATCH_INDEX, 2}});
  w.Row({1, 0, 50, 90, 1, 1, 20, 0, 0, 0, 0, 0x02, 1, 0});
  w.Row({2, 1, 50, 90, 0, uint32_t(-90), 90, 0x3F800000, 1, uint32_t(-1), 50, 0x21, 1, 1});
  w.Row({2, 0, 50, 90, 0, 0, 0, 0, 1, 1, 50, 0, 1, 2});
  w.Row({3, 0, 50, 90, 2, 1, 20, 0, 2, 3, 100, 0, 0xFFFFFFFF, 3});
  w.Row({3, 1, 50, 90, 2, 1, 20, 0, 2, 1, 100, 0, 1, 4});
  w.SlotOffsets({0, 4, 8}).BankUse({1, 1});
  return w.Finish();
}

std::vector<uint8_t> BusTemplate() {
  tools::UberTableWriter w(tools::BusTableColumns(), kBusTableKind);
  w.Row({7, 5, uint32_t(-50), 0, 10, 20, 30, 5, 1});
  w.Row({7, g_MusicBusAlias, uint32_t(-20), 10, 0, 0, 0, 0, 0});
  w.Row({8, 5, uint32_t(-100), 30, 0, 0, 0, 0, 0});
  return w.Finish();
}

// Bank slot 1 holds a bank (the audio library is started headless for it), so rows on it play.
void LoadSlotOne() {
  static std::vector<uint8_t> heap(512 * 1024);
  static std::vector<uint8_t> bank = [] {
    tools::BankWriter bw(1);
    tools::BankSample s;
    s.samples.assign(64, 100);
    bw.AddSamplePatch(0, s);
    return bw.Finish();
  }();
  static std::vector<uint8_t> header(4096);
  if (!Snd::System::IsInited()) {
    SNDPLATFORMHOST_setinitresult(0);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, heap.data(), int(heap.size()));
    Snd::System::Init(0x90400);
  }
  BankMan& banks = SoundMan::Instance().Banks();
  if (banks.SlotHandle(BANK_SLOT_FIRST_LEVEL) != BankMan::kEmpty) return;
  banks.AddStaticSoundBank(
      bank.data(), int(bank.size()),
      [](int size) -> void* { return size <= int(header.size()) ? header.data() : nullptr; }, BANK_SLOT_FIRST_LEVEL);
}

void RunAlias(std::vector<uint8_t>& image) {
  SoundMan& man = SoundMan::Instance();
  man.SetSoundDisabled(false);
  man.SetEntryMakers(MakeEntry, MakeEntry);
  LoadSlotOne();
  if (man.InitLevel(image.data(), image.size(), nullptr, 0) < 0) return;
  fuzzseeds::PassedFirstCheck();
  static SoundEntryPool pool;
  const UberTable& table = man.AliasTable();
  for (int r = 0; r < table.rowCount && r < 64; ++r) {
    const uint32_t crc = man.GetUbrCRC(table.Row(r), UBER_TASK_ALIAS_CRC);
    man.SearchForAlias(crc);
    man.IsSoundLooping(crc);
    for (int i = 0; i < 3; ++i) man.GetSoundEntries(pool, crc);
    for (int i = 0; i < pool.Count(); ++i) {
      SoundEntry* e = pool.At(i);
      e->SetDistance(float(r));
      e->SetIsUpdate(true);
      e->UpDateSoundParams();
      SNDPLAYOPTS opts;
      float volume;
      e->GetOpts(opts, volume);
      if (e->GetVoiceLimitRow() >= 0) man.DecrementVoiceLimit(e->GetVoiceLimitRow());
    }
    const unsigned char value[4] = {0x81, 0, 0, 0};
    man.UpdateAliasRowParameter(r, COL_GROUP, value);
    man.GetAssetType(r);
  }
  pool.Clear();
}

void RunBus(std::vector<uint8_t>& image) {
  static SoundBusMan man;
  if (man.InitBusManFromFile(image.data(), image.size()) < 0) return;
  fuzzseeds::PassedFirstCheck();
  FuzzEntry entry;
  for (uint32_t crc : {7u, 8u, 9u}) {
    man.ActivateBus(crc);
    for (int f = 0; f < 4; ++f) {
      man.Update(1.0f);
      man.ApplyActiveBuses(&entry, 1.0f);
    }
  }
  man.ActivateBusImmediate(7);
  man.RetroFitNewSound(&entry);
  man.Shutdown();
}

}  // namespace

// Seeds: both written tables as images, and an edit of each (one pair that rewrites byte 0 unchanged).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "alias", fuzzseeds::Prefixed({0}, AliasTemplate()));
  fuzzseeds::Write(folder, "bus", fuzzseeds::Prefixed({2}, BusTemplate()));
  fuzzseeds::Write(folder, "alias_edit", std::vector<uint8_t>{1, 0, 0, 0});
  fuzzseeds::Write(folder, "bus_edit", std::vector<uint8_t>{3, 0, 0, 0});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool bus = (data[0] & 2) != 0;
  std::vector<uint8_t> image;
  if (data[0] & 1) {
    image = bus ? BusTemplate() : AliasTemplate();
    for (size_t i = 1; i + 2 < size; i += 3) image[(size_t(data[i]) << 8 | data[i + 1]) % image.size()] = data[i + 2];
  } else {
    image.assign(data + 1, data + size);  // exactly the bytes given
  }
  if (bus)
    RunBus(image);
  else
    RunAlias(image);
  return 0;
}
