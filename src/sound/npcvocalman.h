#pragma once
// The bookkeeping of what soldiers say: one vocal per speaker (a new one stops the old), the gate
// timers that space out the different kinds of shouts, and the recordings heard recently, which
// are not picked again until their time runs out. Script dialogue registers its lines here too.

#include <cstdint>

#include "scene/scenenode.h"
#include "scene/weakptr.h"

// One vocal of one speaker. The speaker is watched: it clears when the speaker is destroyed.
struct NPCVocalData {
  NPCVocalData() = default;
  NPCVocalData(SceneNode* who, uint32_t id, float gate, int vocalCategory, int countdown)
      : soundId(id), gateTime(gate), category(vocalCategory), countdownStarted(countdown) {
    speaker.Set(who);
  }
  // A copy watches the same speaker.
  NPCVocalData(const NPCVocalData& other) { *this = other; }
  NPCVocalData& operator=(const NPCVocalData& other) {
    speaker.Set(other.speaker.Get());
    soundId = other.soundId;
    gateTime = other.gateTime;
    category = other.category;
    countdownStarted = other.countdownStarted;
    return *this;
  }

  void DecrementObjGate(float frames) { gateTime -= frames; }

  WeakPtr<SceneNode> speaker;
  uint32_t soundId = 0;
  float gateTime = 0.0f;  // frames
  int category = 0;       // 3: script dialogue
  int countdownStarted = 0;
};

// A recording heard recently: its patch in its bank, the resolved bank mask and the frames left.
struct RecentSoundRecord {
  int patch = 0;
  int bankMask = 0;
  float timeLeft = 0.0f;
};

// Keeps only bit 30, only bit 31 for a negative mask, or else the bit of the first loaded
// asynchronous bank slot (1-26; bit 26 when none is loaded).
void ResolveBankMask(int& mask);

class NPCVocalMan {
 public:
  static constexpr int kMaxVocals = 32;
  static constexpr int kMaxRecent = 75;
  static constexpr int kScriptDialogue = 3;

  // Once a frame: nothing while paused; the gates and recent records count down, and a vocal
  // whose countdown started goes when its gate runs out or its speaker is gone.
  static void Update(float frames);
  // Stops and forgets what that speaker was saying (a script line's end event fires at once),
  // lists the recent record (the oldest goes when the list is full) and the new vocal. A new
  // speaker that finds the speaker list full is refused: its line is stopped (a script line's end
  // event fires) and false comes back.
  static bool AddOrReplaceVocal(const NPCVocalData& data, const RecentSoundRecord* recent = nullptr);
  // Forgets the first vocal with that sound id, stopping its sound first when `stop` is 1.
  static void RemoveVocal(uint32_t id, int stop);
  // The category of what the speaker says; 0 nothing.
  static int GetVocalTypePlaying(const void* speaker);
  static bool HasVocalPlayedRecently(int patch, int bankType);
  // Every vocal of that sound id starts counting its gate down.
  static void StartGateCountdown(uint32_t id);
  // Empties both lists (level start and end).
  static void ClearLists();
  static int NumVocals();
  static int NumRecent();
  // The vocal of a sound id, or null.
  static const NPCVocalData* FindVocal(uint32_t id);

  // Frames left on each gate; a gate runs while above 0.
  static float s_npcGate;
  static float s_groupGate;
  static float s_playerGate;
  static float s_squadCommandGate;
  static int s_paused;
};
