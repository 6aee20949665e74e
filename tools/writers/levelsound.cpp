/*
 * Builds every file of a small level sound folder in memory, using generated sine tones as the
 * audio. WriteLevelSoundFolder is the entry point: it has the music map and its stream made as a
 * pair, then adds the alias table, bus table, two tone banks and ambient archive as name and byte
 * pairs. The parts refer to one another by number, so they must change together: an alias row's
 * bank mask and patch index have to match what ToneBank puts in that bank, and the music map
 * stores offsets into the music stream.
 */
#include "writers/levelsound.h"

#include <algorithm>
#include <cmath>

#include "corelib/crc32.h"
#include "sound/busslots.h"
#include "sound/soundtables.h"
#include "writers/aststream.h"
#include "writers/levelstreamfile.h"
#include "writers/pathmap.h"
#include "writers/sndbank.h"
#include "writers/ubertable.h"

namespace tools {

namespace {

constexpr int kRate = 32000;
constexpr uint32_t kStreamedAsset = 0x80000000;  // a negative bank mask
constexpr uint32_t kStaticBankMask = 1u << 30;   // bank slot 31
constexpr uint32_t kVarietyBankMask = 1u << 0;   // bank slot 1
// One value sets both the length of each music tone and the duration the map records for its
// sample, so the two cannot drift apart.
constexpr int kMusicNodeMs = 1000;

// The sample count is seconds times kRate, so 0.25 s gives 8000 samples. `level` is the peak
// amplitude and must stay within 32767 to fit the 16-bit cast.
std::vector<int16_t> Tone(double seconds, double hz, double level) {
  std::vector<int16_t> s(size_t(seconds * kRate));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = int16_t(std::lround(level * std::sin(2.0 * M_PI * hz * double(i) / kRate)));
  return s;
}

// Patch 0 a tone of `seconds`; with `hum`, patch 1 a second of a lower tone that loops whole.
std::vector<uint8_t> ToneBank(double seconds, double hz, bool hum) {
  BankWriter bank(hum ? 2 : 1);
  BankSample sample;
  sample.samples = Tone(seconds, hz, 6000);
  bank.AddSamplePatch(0, sample);
  if (hum) {
    BankSample loop;
    // 110 Hz for exactly one second is 110 whole cycles, so the last sample leads smoothly back to
    // the first when the loop restarts at 0. A length or pitch that leaves a partial cycle would
    // click.
    loop.samples = Tone(1.0, 110.0, 3000);
    loop.loopStart = 0;
    bank.AddSamplePatch(1, loop);
  }
  return bank.Finish();
}

std::vector<uint8_t> AliasTable() {
  using namespace Velmora;
  UberTableWriter w({{COL_ALIAS_CRC, 7},
                     {COL_LOOP, 0},
                     {COL_VOLUME_MIN, 1},
                     {COL_VOLUME_MAX, 1},
                     {COL_PITCH_MIN, 2},
                     {COL_PITCH_MAX, 2},
                     {COL_CURVE, 1},
                     {COL_CATEGORY, 1},
                     {COL_BANK_MASK, 5},
                     {COL_PATCH_INDEX, 2}});
  // Rows: alias, loop, volume range, pitch range, curve, category, bank mask, patch; sorted by alias.
  std::vector<std::vector<uint32_t>> rows = {
      {kLevelSoundAmbientAlias, 1, 80, 80, 4096, 4096, 1, 4, kStreamedAsset, 0},
      {kLevelSoundStaticAlias, 0, 100, 100, 4096, 4096, 1, 0, kStaticBankMask, 0},
      {kLevelSoundVarietyAlias, 0, 100, 100, 4096, 4096, 1, 0, kVarietyBankMask, 0},
      {kLevelSoundHumAlias, 1, 80, 80, 4096, 4096, 1, 0, kStaticBankMask, 1}};
  // Weapon rows are keyed by the CRC of their names, which can fall anywhere among the fixed
  // aliases; that is why the sort runs after they are added. Vectors compare by first element
  // first, so the alias decides the order.
  for (const char* name : kLevelSoundWeaponAliases)
    rows.push_back({Qel::CRC32::CalcString(name), 0, 100, 100, 4096, 4096, 1, 0, kStaticBankMask, 0});
  std::sort(rows.begin(), rows.end());
  for (const auto& row : rows) w.Row(row);
  return w.Finish();
}

std::vector<uint8_t> StreamFile() {
  // The intro must stay ahead of its loop body, since entries are played by index. 220 Hz for 0.25
  // s is 55 whole cycles and 330 Hz for 1 s is 330, so both joins meet at a zero crossing.
  return WriteLevelStreamFile({{"ambient_intro", MonoAstStream(Tone(0.25, 220.0, 3000), kRate)},
                               {"ambient_loop", MonoAstStream(Tone(1.0, 330.0, 3000), kRate)}});
}

std::vector<uint8_t> MusicRequest(double hz) {
  AstWriter w;
  AstPcmRequest(w, kRate, {Tone(kMusicNodeMs / 1000.0, hz, 5000)}, {2000});
  return w.Bytes();
}

// Two nodes that take turns; the default event goes through the entry node to the first.
void MusicFiles(std::vector<uint8_t>& map, std::vector<uint8_t>& mus) {
  // The stream is written before the map because the map's samples need the offsets at which the
  // two requests landed.
  const MusStream stream = WriteMusStream(0x5A17, {MusicRequest(440.0), MusicRequest(554.0)});
  MapFile m;
  MapNode entry;
  entry.branches = {{0, 127, 1}};
  MapNode first;
  first.index = 1;
  first.beats = 4;
  first.bars = 1;
  first.branches = {{0, 127, 2}};
  // The copy keeps the beats and bars of the first node; only the index and the branch back to
  // node 1 differ.
  MapNode second = first;
  second.index = 2;
  second.branches = {{0, 127, 1}};
  m.nodes = {entry, first, second};
  MapEvent start;
  // Only the low 24 bits are kept as the event id: 0x1D54876 becomes 0xD54876.
  start.eventID = kLevelSoundMusicEvent & 0xFFFFFF;
  start.actions = {MapBranchTo(0)};
  m.events = {start};
  m.tracks = {MapTrack{}};
  m.samples = {{stream.offsets[0], kMusicNodeMs}, {stream.offsets[1], kMusicNodeMs}};
  map = WriteMapFile(m);
  mus = stream.bytes;
}

}  // namespace

std::vector<UberColumn> BusTableColumns() {
  using namespace Velmora;
  return {{COL_BUS_CRC, 9},     {COL_TARGET_BUS_ID, 4}, {COL_VOLUME_CHANGE, 3},
          {COL_VOLUME_TIME, 2}, {COL_PITCH_CHANGE, 3},  {COL_PITCH_TIME, 2},
          {COL_FX_LEVEL, 3},    {COL_FX_TIME, 2},       {COL_FX_BUS, 1}};
}

std::vector<uint8_t> WriteBusTable(const std::vector<std::pair<uint32_t, int>>& busVolumeChanges) {
  UberTableWriter w(BusTableColumns(), Velmora::kBusTableKind);
  // The nine values follow the order of BusTableColumns. A negative change is passed as its two's
  // complement bits, so -40 goes in as 0xFFFFFFD8.
  for (const auto& [bus, volume] : busVolumeChanges) w.Row({bus, 0, uint32_t(volume), 10, 0, 0, 0, 0, 0});
  return w.Finish();
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> WriteLevelSoundFolder() {
  std::vector<uint8_t> map, mus;
  MusicFiles(map, mus);
  return {{"audio.ubr", AliasTable()},
          {"audio.bus", WriteBusTable({{kDefaultBusCrc, 0}, {kDialogDuckBusCrc, -40}})},
          {"Scr.abk", ToneBank(0.2, 880.0, true)},
          {"L1.abk", ToneBank(0.2, 660.0, false)},
          {"Str.ast", StreamFile()},
          {"mus_ctrl.mqz", map},
          {"mus_str.mus", mus}};
}

}  // namespace tools
