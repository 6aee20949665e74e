// Holds only what start-up, the level and frame loops and the script dialogue lines call so far.
#pragma once

#include <cstdint>

#include "ai_script/weakptr.h"

class SceneNode;

// One vocal of one speaker.
struct NPCVocalData {
  SceneNode* speaker = nullptr;
  uint32_t soundId = 0;
  float gateTime = 0.0f;  // frames
  int category = 0;       // 3: script dialogue
  int countdownStarted = 0;
};

// The one vocal each speaker may have playing. The gates and the recently played recordings are
// not kept yet.
class NPCVocalMan {
 public:
  static constexpr int kMaxVocals = 32;
  static constexpr int kScriptDialogue = 3;

  static void Update(float dt);
  // Stops and forgets what that speaker was saying (a script line's end event fires at once),
  // then lists the new vocal; nothing when the list is full.
  static void AddOrReplaceVocal(const NPCVocalData& data);
  // Forgets the first vocal with that sound id, stopping its sound first when `stop` is 1.
  static void RemoveVocal(uint32_t id, int stop);
  // Empties the lists (level start and end).
  static void ClearLists();
  // The category of what the speaker says; 0 nothing.
  static int GetVocalTypePlaying(const void* speaker);
  static int NumVocals();

  static int s_paused;
};
