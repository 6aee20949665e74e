// Holds only what the soldiers need so far.
#pragma once

#include <cstdint>

class CSoldierObject;

namespace AI {

// AI dialogue lines. Until dialogue is built a line asked for is recorded.
class DialogueManager {
 public:
  static void PlayAID(int32_t voiceCall, CSoldierObject* soldier);

  static int s_numPlayed;
  static int32_t s_lastVoiceCall;
  static CSoldierObject* s_pLastSoldier;
};

}  // namespace AI
