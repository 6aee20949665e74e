// Holds only what start-up, the level and frame loops, the scripted gags and the multiplayer
// round call so far.
#include "sound/soundman.h"

#include <algorithm>
#include <map>
#include <new>

#include "sound/soundaliasevent.h"
#include "sound/soundentry.h"

namespace Velmora {

namespace {

// A playing sound's record: an entry that tells the library nothing.
class RecordEntry final : public SoundEntry {
 public:
  void SetAlias(uint32_t crc) { SetAliasCRC(crc); }
  void Clone(SoundEntry* into) const override { new (into) RecordEntry(*this); }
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
static_assert(sizeof(RecordEntry) <= SoundEntryPool::kSlotSize);

std::map<uint32_t, RecordEntry> s_playing;
uint32_t s_nextHandle = 1;
uint32_t s_busSlots[SoundMan::kNumBusSlots] = {};

// Emitter blocks until the emitter pool is built: a fixed set, one generation.
constexpr int kEmitterBlocks = 160;
constexpr unsigned kEmitterGeneration = 1;
struct alignas(16) EmitterBlock {
  char bytes[SoundMan::kEmitterBlockSize];
};
EmitterBlock s_emitterBlocks[kEmitterBlocks];
bool s_emitterInUse[kEmitterBlocks] = {};

}  // namespace

uint32_t SoundMan::s_lastAlias = 0;

SoundMan& SoundMan::Instance() {
  static SoundMan* s_instance = new SoundMan();
  return *s_instance;
}

char* SoundMan::GetEmitterMem(unsigned int& generation) {
  generation = kEmitterGeneration;
  for (int i = 0; i < kEmitterBlocks; ++i) {
    if (s_emitterInUse[i]) continue;
    s_emitterInUse[i] = true;
    return s_emitterBlocks[i].bytes;
  }
  return nullptr;
}

void SoundMan::FreeEmitterMem(char* block, unsigned int generation) {
  if (!block || generation != kEmitterGeneration) return;
  for (int i = 0; i < kEmitterBlocks; ++i) {
    if (s_emitterBlocks[i].bytes != block || !s_emitterInUse[i]) continue;
    std::launder(reinterpret_cast<SoundEmitter*>(block))->~SoundEmitter();
    s_emitterInUse[i] = false;
    return;
  }
}

void SoundMan::Update(float /*dt*/) {}
void SoundMan::InitializeScheduler() {}

uint32_t SoundMan::SendEvent(const SoundAliasEvent& event) {
  if (event.aliasCrc == 0) return 0;
  s_lastAlias = event.aliasCrc;
  uint32_t handle = s_nextHandle++;
  if (s_nextHandle == 0) s_nextHandle = 1;
  RecordEntry record;
  record.SetSoundID(int(handle));
  record.SetAlias(event.aliasCrc);
  record.SetNotifyCallback(event.callback, SOUND_CB_START | SOUND_CB_END);
  record.SetIsOnPlayer(event.pEmitter == nullptr);
  record.SetEmitter(event.pEmitter);
  record.SetIsVocal(event.vocal);
  for (int i = 0; i < 3; ++i) record.SetCallbackData(i, event.cbData[i]);
  RecordEntry& entry = s_playing.insert_or_assign(handle, record).first->second;
  entry.DoNotifyCallback(SOUND_CB_START);
  return handle;
}

void SoundMan::RemoveSound(uint32_t handle) { s_playing.erase(handle); }

void SoundMan::FinishSound(uint32_t handle) {
  auto it = s_playing.find(handle);
  if (it == s_playing.end()) return;
  RecordEntry entry = it->second;  // the callback may start or remove sounds
  s_playing.erase(it);
  entry.DoNotifyCallback(SOUND_CB_END);
}

bool SoundMan::IsPlaying(uint32_t handle) { return s_playing.count(handle) != 0; }

const SoundEntry* SoundMan::FindSound(uint32_t handle) {
  auto it = s_playing.find(handle);
  return it == s_playing.end() ? nullptr : &it->second;
}

void SoundMan::ActivateBus(uint32_t bus, int slot) { s_busSlots[std::clamp(slot, 0, kNumBusSlots - 1)] = bus; }

void SoundMan::DeactivateBus(uint32_t bus, int slot) {
  uint32_t& held = s_busSlots[std::clamp(slot, 0, kNumBusSlots - 1)];
  if (held == bus) held = 0;
}

bool SoundMan::IsBusActive(uint32_t bus) {
  return bus != 0 && std::find(std::begin(s_busSlots), std::end(s_busSlots), bus) != std::end(s_busSlots);
}

}  // namespace Velmora

uint32_t SoundAliasEvent::SendEvent() { return Velmora::SoundMan::SendEvent(*this); }
void SoundAliasEvent::EndEvent(uint32_t handle) { Velmora::SoundMan::RemoveSound(handle); }
