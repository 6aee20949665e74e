// Holds only what the vehicles, the movement foley and the dialogue look-at need so far.
#include "sound/pendingsoundevents.h"

#include "sound/speakerhooks.h"

namespace {
int s_numMovements = 0;
MovementRequest s_lastMovement{};
}  // namespace

// Copies the whole event, so s_lastSent shares the caller's emitter and alias header pointers
// without owning them; check that both still exist before following them.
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

void PlayMovement(int opcode, int surface, CAnimObject* object, bool isFirstPersonArms) {
  s_lastMovement = {opcode, surface, object, isFirstPersonArms};
  ++s_numMovements;
}

int GetNumMovementsRequested() { return s_numMovements; }
// Refers to the one static record, which the next PlayMovement overwrites; copy it to compare two
// requests.
const MovementRequest& GetLastMovement() { return s_lastMovement; }

namespace Sound {

// The hook is read once into a local, so the pointer tested is the pointer called. A null speaker
// or an unset hook makes this a no-op.
void SoundDialogTrigger::LineStarted(SceneNode* speaker) {
  const auto startTalk = GetSpeakerHooks().startTalk;
  if (speaker && startTalk) startTalk(speaker, this);
}

void SoundDialogTrigger::LineEnded(SceneNode* speaker) {
  const auto endTalk = GetSpeakerHooks().endTalk;
  if (speaker && endTalk) endTalk(speaker);
}

}  // namespace Sound
