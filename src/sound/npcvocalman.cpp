// Holds only what start-up, the level and frame loops and the script dialogue lines call so far.
#include "sound/npcvocalman.h"

#include "scene/scenenode.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"

int NPCVocalMan::s_paused = 0;

namespace {

struct VocalRecord {
  WeakPtr<SceneNode> speaker;
  NPCVocalData data;
};

VocalRecord s_vocals[NPCVocalMan::kMaxVocals];
int s_numVocals = 0;

void Forget(int i) {
  for (int k = i; k + 1 < s_numVocals; ++k) {
    s_vocals[k].speaker.Set(s_vocals[k + 1].speaker.Get());
    s_vocals[k].data = s_vocals[k + 1].data;
  }
  --s_numVocals;
  s_vocals[s_numVocals].speaker.Reset();
}

}  // namespace

void NPCVocalMan::Update(float /*dt*/) {}

void NPCVocalMan::AddOrReplaceVocal(const NPCVocalData& data) {
  for (int i = 0; i < s_numVocals; ++i) {
    if (s_vocals[i].speaker.Get() != data.speaker) continue;
    const uint32_t id = s_vocals[i].data.soundId;
    if (s_vocals[i].data.category == kScriptDialogue) ScriptSoundAliasEvent::DoScriptCallback(id);
    Velmora::SoundMan::Instance().RemoveSound(id);
    Forget(i);
    break;
  }
  if (s_numVocals == kMaxVocals) return;
  s_vocals[s_numVocals].speaker.Set(data.speaker);
  s_vocals[s_numVocals].data = data;
  ++s_numVocals;
}

void NPCVocalMan::RemoveVocal(uint32_t id, int stop) {
  for (int i = 0; i < s_numVocals; ++i) {
    if (s_vocals[i].data.soundId != id) continue;
    if (stop == 1) Velmora::SoundMan::Instance().RemoveSound(id);
    Forget(i);
    return;
  }
}

void NPCVocalMan::ClearLists() {
  for (int i = 0; i < s_numVocals; ++i) s_vocals[i].speaker.Reset();
  s_numVocals = 0;
}

int NPCVocalMan::GetVocalTypePlaying(const void* speaker) {
  for (int i = 0; i < s_numVocals; ++i)
    if (speaker && s_vocals[i].speaker.Get() == speaker) return s_vocals[i].data.category;
  return 0;
}

int NPCVocalMan::NumVocals() { return s_numVocals; }
