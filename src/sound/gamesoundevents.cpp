// Holds only what the weapons, bullets, vehicles, animation events and dialogue look-at need so far.
#include "sound/gamesoundevents.h"

#include "sound/soundman.h"
#include "sound/speakerhooks.h"

namespace {

bool SoundDisabled() { return Velmora::SoundMan::Instance().IsSoundDisabled(); }

int s_numWhizzes = 0;
BulletWhizRequest s_lastWhiz{};
int s_numMovements = 0;
MovementRequest s_lastMovement{};
int s_numAnimTriggered = 0;
unsigned s_lastAnimTriggeredAlias = 0;

}  // namespace

uint32_t GunshotSoundEvent::SendEvent() const {
  if (end) {
    s_lastEndSent = *this;
    ++s_numEndSent;
    return 0;
  }
  s_lastSent = *this;
  ++s_numSent;
  return 0;
}

int GunshotSoundEvent::EndEvent(uint32_t id) {
  s_lastEnded = id;
  ++s_numEnded;
  return 1;
}

GunshotSoundEvent GunshotSoundEvent::s_lastSent;
int GunshotSoundEvent::s_numSent = 0;
GunshotSoundEvent GunshotSoundEvent::s_lastEndSent;
int GunshotSoundEvent::s_numEndSent = 0;
uint32_t GunshotSoundEvent::s_lastEnded = 0;
int GunshotSoundEvent::s_numEnded = 0;

uint32_t NPCReloadSoundEvent::SendEvent() const {
  s_lastSent = *this;
  ++s_numSent;
  return 0;
}

NPCReloadSoundEvent NPCReloadSoundEvent::s_lastSent;
int NPCReloadSoundEvent::s_numSent = 0;

uint32_t VehicleMvmtSoundEvent::SendEvent() const {
  s_lastSent = *this;
  ++s_numSent;
  return 0;
}

void VehicleMvmtSoundEvent::EndEvent(uint32_t id) {
  s_lastEnded = id;
  ++s_numEnded;
}

VehicleMvmtSoundEvent VehicleMvmtSoundEvent::s_lastSent;
int VehicleMvmtSoundEvent::s_numSent = 0;
uint32_t VehicleMvmtSoundEvent::s_lastEnded = 0;
int VehicleMvmtSoundEvent::s_numEnded = 0;

int PlayBulletWhiz(const CVector3& bulletPos, const CVector3& bulletDir, const SceneNode* listener, unsigned whizKey) {
  if (SoundDisabled()) return kSoundDisabledResult;
  s_lastWhiz = {bulletPos, bulletDir, listener, whizKey};
  ++s_numWhizzes;
  return 0;
}

int GetNumBulletWhizzesRequested() { return s_numWhizzes; }
const BulletWhizRequest& GetLastBulletWhiz() { return s_lastWhiz; }

void PlayMovement(int opcode, int surface, CAnimObject* object, bool isFirstPersonArms) {
  s_lastMovement = {opcode, surface, object, isFirstPersonArms};
  ++s_numMovements;
}

int GetNumMovementsRequested() { return s_numMovements; }
const MovementRequest& GetLastMovement() { return s_lastMovement; }

uint32_t PlayAnimTriggeredSound(unsigned aliasCrc, CAnimObject* /*object*/) {
  if (SoundDisabled()) return 0;
  s_lastAnimTriggeredAlias = aliasCrc;
  ++s_numAnimTriggered;
  return 0;
}

int GetNumAnimTriggeredSoundsRequested() { return s_numAnimTriggered; }
unsigned GetLastAnimTriggeredAlias() { return s_lastAnimTriggeredAlias; }

namespace Sound {

void SoundDialogTrigger::LineStarted(SceneNode* speaker) {
  const auto startTalk = GetSpeakerHooks().startTalk;
  if (speaker && startTalk) startTalk(speaker, this);
}

void SoundDialogTrigger::LineEnded(SceneNode* speaker) {
  const auto endTalk = GetSpeakerHooks().endTalk;
  if (speaker && endTalk) endTalk(speaker);
}

}  // namespace Sound
