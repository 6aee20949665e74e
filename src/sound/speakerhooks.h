#pragma once
// What the sound side asks of a speaking scene node: whom its head follows while a line plays. The
// soldier installs the answers.

class SceneNode;

namespace Sound {

class SoundDialogTrigger;

// Any entry may be null: the call is then dropped.
struct SpeakerHooks {
  void (*startTalk)(SceneNode* speaker, SoundDialogTrigger* trigger) = nullptr;
  void (*endTalk)(SceneNode* speaker) = nullptr;
};

void SetSpeakerHooks(const SpeakerHooks& hooks);
const SpeakerHooks& GetSpeakerHooks();

}  // namespace Sound
