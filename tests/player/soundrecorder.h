#pragma once
// An avatar that keeps the sound events it would send to the sound manager, in order.

#include <cstdint>
#include <vector>

#include "sound/movementsounds.h"
#include "sound/soundaliasevent.h"

namespace player_test_sounds {

// Alias ids of some situations.
inline constexpr uint32_t kDeathAlias = 0x98466903;
inline constexpr uint32_t kReviveAlias = 0xecb9b42a;  // "Revive"
inline constexpr uint32_t kNemesisAlias = 0xedf933f1;
inline constexpr uint32_t kZoomAlias = 0x0f3e6765;
// Foley opcodes.
inline constexpr int kJumpLand = 4;
inline constexpr int kStepStop = 5;
inline constexpr int kStepWalk = 6;
inline constexpr int kProne2Stand = 17;

struct SentSound {
  int opcode = -1;     // a foley event's opcode, else -1
  uint32_t alias = 0;  // an alias event's alias, else 0
  int surface = 0;
  float volume = 1.0f;
  float pitch = 1.0f;
  const SceneNode* emitterNode = nullptr;  // the node an alias event plays from
};

template <class Avatar>
class SoundRecording : public Avatar {
 public:
  std::vector<uint32_t> Aliases() const {
    std::vector<uint32_t> out;
    for (const SentSound& s : m_sent)
      if (s.alias != 0) out.push_back(s.alias);
    return out;
  }
  std::vector<int> Foley() const {
    std::vector<int> out;
    for (const SentSound& s : m_sent)
      if (s.opcode >= 0) out.push_back(s.opcode);
    return out;
  }
  std::vector<SentSound> m_sent;
  std::vector<uint32_t> m_ended;  // ids of the sounds ended

 protected:
  uint32_t SendSoundEvent(Velmora::SoundEvent& event) override {
    SentSound sent;
    if (auto* foley = dynamic_cast<OpCodesSoundEvent*>(&event)) {
      sent.opcode = foley->m_opcode;
      sent.surface = foley->m_surface;
      sent.volume = foley->m_volumeMultiplier;
      sent.pitch = foley->m_pitchMultiplier;
    } else if (auto* alias = dynamic_cast<SoundAliasEvent*>(&event)) {
      sent.alias = alias->m_aliasCrc;
      sent.pitch = alias->m_pitchMultiplier;
      sent.emitterNode = event.m_pEmitter ? event.m_pEmitter->GetObjRef() : nullptr;
    }
    m_sent.push_back(sent);
    return uint32_t(m_sent.size());
  }
  void EndSoundEvent(Velmora::SoundEvent& /*event*/, uint32_t id) override { m_ended.push_back(id); }
};

}  // namespace player_test_sounds
