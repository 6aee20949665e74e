#pragma once
// What the sound side asks of a speaking scene node: the lip-sync filter its dialogue voice carries
// and whom its head follows while a line plays. The game installs the answers; this module links
// below the scene's nodes and cannot ask them itself.

struct SNDFILTERDEF;
class SceneNode;

namespace Sound {

class SoundDialogTrigger;

// Any entry may be null: the question is then answered with nothing (no filter) or dropped.
struct SpeakerHooks {
  const SNDFILTERDEF* (*lipSyncFilterDef)(const SceneNode* speaker) = nullptr;
  void (*startTalk)(SceneNode* speaker, SoundDialogTrigger* trigger) = nullptr;
  void (*endTalk)(SceneNode* speaker) = nullptr;
};

void SetSpeakerHooks(const SpeakerHooks& hooks);
const SpeakerHooks& GetSpeakerHooks();

}  // namespace Sound
