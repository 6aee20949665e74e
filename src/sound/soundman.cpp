// Holds only what start-up, the level and frame loops, the scripted gags and the multiplayer
// round call so far.
#include "sound/soundman.h"

#include <algorithm>
#include <map>

#include "sound/soundaliasevent.h"

namespace Velmora {

namespace {
std::map<uint32_t, SoundEntry> s_playing;
uint32_t s_nextHandle = 1;
uint32_t s_busSlots[SoundMan::kNumBusSlots] = {};
}  // namespace

uint32_t SoundMan::s_lastAlias = 0;

void SoundMan::Update(float /*dt*/) {}
void SoundMan::InitializeScheduler() {}

uint32_t SoundMan::SendEvent(const SoundAliasEvent& event) {
  if (event.aliasCrc == 0) return 0;
  s_lastAlias = event.aliasCrc;
  uint32_t handle = s_nextHandle++;
  if (s_nextHandle == 0) s_nextHandle = 1;
  SoundEntry& entry = s_playing[handle];
  entry.handle = handle;
  entry.aliasCrc = event.aliasCrc;
  entry.callback = event.callback;
  entry.positional = event.pEmitter != nullptr;
  entry.pNode = event.pEmitter ? event.pEmitter->pNode : nullptr;
  entry.vocal = event.vocal;
  for (int i = 0; i < 3; ++i) entry.cbData[i] = event.cbData[i];
  if (entry.callback) entry.callback(&entry, SOUND_CB_START);
  return handle;
}

void SoundMan::RemoveSound(uint32_t handle) { s_playing.erase(handle); }

void SoundMan::FinishSound(uint32_t handle) {
  auto it = s_playing.find(handle);
  if (it == s_playing.end()) return;
  SoundEntry entry = it->second;  // the callback may start or remove sounds
  s_playing.erase(it);
  if (entry.callback) entry.callback(&entry, SOUND_CB_END);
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
