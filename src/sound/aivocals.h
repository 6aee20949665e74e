#pragma once
// Soldiers' shouts: the AI hands a vocal record (AI state, voice type, where the speaker is heard
// from), and the event decides whether the line may be heard (distance, the gates, the speaker
// already talking, the recording heard too recently), names it "<voice>_<state>" and registers it
// with the vocal bookkeeping.

#include <cstdint>

#include "sound/qrv3soundevent.h"

// The AI's vocal record. Words 0 and 5 belong to the AI and are not read here.
struct QBLS_AIVOCALSEVENT1 {
  int32_t word0;
  int32_t aiState;
  int32_t voiceType;
  int32_t azimuth;
  int32_t distance;  // world units
  int32_t word5;
};

// Frames in a second of the vocal timings.
inline constexpr float kVocalFramesPerSecond = 59.94f;

// Tuning (seconds unless noted).
struct AiVocalsTuning {
  float NPCVoiceGateTime_min = 5.0f, NPCVoiceGateTime_max = 10.0f;
  float GroupGateTime_min = 7.0f, GroupGateTime_max = 12.0f;
  float PlayerGateTime_min = 7.0f, PlayerGateTime_max = 12.0f;
  float CSCGateTime_min = 2.0f, CSCGateTime_max = 4.0f;
  float NPCVoiceGateDistance = 50.0f;  // world units
  float PressureZoneDistance = 0.0f;   // world units
  float IndiviualNPCGATETime = 5.0f;
  float NPCShuffleTime = 30.0f;
};
extern const AiVocalsTuning g_aiVocalsTuning;

class AiVocalsSoundEvent : public Qrv3SoundEvent {
 public:
  static constexpr int kNumVoiceTypes = 10;
  static constexpr int kNumAIStates = 45;
  static constexpr int kMaxDraws = 5;
  // What SendEvent answers when nothing plays.
  static constexpr uint32_t kNothingPlayed = uint32_t(-12);
  // Vocal categories.
  enum Category : int {
    CAT_SHOUT = 1,
    CAT_HIT = 2,
    CAT_SCRIPT = 3,
    CAT_DEATH = 4,
    CAT_PLAYER = 5,
    CAT_GROUP = 6,
    CAT_SQUAD_COMMAND = 7
  };

  explicit AiVocalsSoundEvent(const QBLS_AIVOCALSEVENT1* record);

  // The sound id, or kNothingPlayed. The caller sets the emitter (on the speaker) first.
  uint32_t SendEvent() override;
  // Stops the line through the vocal bookkeeping; 0.
  int EndEvent(uint32_t id) override;
  // Draws the alias named in s_szAliasStr (or the override) into s_soundEntries up to five times
  // until the first entry's recording was not heard recently; `allRecent` when all five were.
  // The number of entries of the last draw.
  int CheckSoundEntries(bool& allRecent);
  // The start of a dialogue line ducks the other sounds; its end lifts that and starts the
  // speaker's gate.
  static void NotifyCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);
  static int CategoryOf(int aiState);

  int m_aiState = 0;
  int m_voiceType = 0;
  float m_gateDistance = g_aiVocalsTuning.NPCVoiceGateDistance;
  uint32_t m_aliasOverride = 0;  // 0: the built name

 private:
  bool GateIsOpen(int category) const;
  // The entries for the name (zoned first when the zone is above 0); false when none or all recent.
  bool DrawForName();
  void Register(uint32_t id, int category);
};
