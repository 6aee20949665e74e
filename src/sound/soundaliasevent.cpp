// Holds only what the scripted gags, the multiplayer round and the game objects need so far.
#include "sound/soundaliasevent.h"

#include <algorithm>
#include <cmath>

#include "corelib/math_matrix.h"
#include "sound/speakerhooks.h"

uint16_t CalculateAzimuth(const CVector3& position, const CMatrix& listenerToWorld) {
  const CMatrix& m = listenerToWorld;
  const float dx = position.x - m.m[3][0], dy = position.y - m.m[3][1], dz = position.z - m.m[3][2];
  // The rotation rows are orthonormal, so the inverse turn is a dot product with each row.
  const float right = dx * m.m[0][0] + dy * m.m[0][1] + dz * m.m[0][2];
  const float front = dx * m.m[1][0] + dy * m.m[1][1] + dz * m.m[1][2];
  if (right * right + front * front <= 0.0001f) return 0;
  return uint16_t(int(std::atan2(right, front) * 0.159155f * 65536.0f));
}

int GetAzimuth(const CVector3& position, const CMatrix& listenerToWorld) {
  if (Velmora::SoundMan::Instance().IsSoundDisabled()) return 0;
  return CalculateAzimuth(position, listenerToWorld);
}

const SNDFILTERDEF* SceneNodeSoundEmitter::GetFilterDef() const {
  const auto lookup = Sound::GetSpeakerHooks().lipSyncFilterDef;
  return m_pNode && lookup ? lookup(m_pNode) : nullptr;
}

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
