// Holds only what the scripted gags, the multiplayer round and the game objects need so far.
#include "sound/soundaliasevent.h"

#include <algorithm>

uint32_t SoundAliasEvent::SendEvent() {
  Velmora::SoundMan& man = Velmora::SoundMan::Instance();
  Velmora::SoundEntryPool pool;
  if (man.GetSoundEntries(pool, aliasCrc) <= 0) return 0;
  for (int i = 0; i < pool.Count(); ++i) {
    Velmora::SoundEntry* e = pool.At(i);
    e->SetEmitter(pEmitter);
    e->SetNotifyCallback(callback, Velmora::SOUND_CB_START | Velmora::SOUND_CB_END);
    for (int k = 0; k < 3; ++k) e->SetCallbackData(k, cbData[k]);
    e->SetIsVocal(vocal);
    if (pitch != 1.0f) e->SetPitch(std::clamp(int(float(e->GetPitch()) * pitch), 0, 32767));
  }
  return man.AddSounds(pool);
}

void SoundAliasEvent::EndEvent(uint32_t handle) { Velmora::SoundMan::Instance().RemoveSound(handle); }
