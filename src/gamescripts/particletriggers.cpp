/*
 * Runs particle triggers as small state machines: one emits its systems again each time a timer
 * runs out, the others create systems on entering their active state. An activating event takes a
 * sprite trigger from Inactive to Active, whose enter action calls Activate; that calls the
 * class's own CreateSystems and then deals with the sound. The delayed class puts a timed Wait
 * state between the two. Starting active goes through the same tables, as an event sent from the
 * constructor. File names become ids through the CRC of their base name, and id 0 stands for no
 * file.
 */
#include "gamescripts/particletriggers_local.h"

#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"

namespace {

constexpr uint32_t kCycleClass = 0xe10bbe11, kSpriteClass = 0xb29c5383, kMultipleClass = 0x4d25ce32,
                   kDelayedClass = 0x2f6cee63;

// Each record ties a class key to its create callback; ParticleTriggers_ReferenceClasses reads all
// four.
const BSObjectClassInfo s_cycleClass(kCycleClass, ParticleCycleCreateObject, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_spriteClass(kSpriteClass, SpriteParticleSystemCreateObject, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_multipleClass(kMultipleClass, MultipleSpriteParticleSystemCreateObject,
                                        BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_delayedClass(kDelayedClass, DelayedMultipleSpriteParticleSystemCreateObject,
                                       BSObject::TYPE_STATE_MACHINES);

// A period or delay below one frame would re-arm a timer that fires at once, inside the call
// that arms it: the cycle would never leave its handler.
constexpr float kShortestPeriod = 1.0f;
// A delay of 0 ends at the next timer update rather than inside the enter action.
constexpr float kShortestDelay = 1.0e-3f;

// A missing or empty file name gives id 0, which the creating functions turn into no system, so
// callers need not test for an unused file.
uint32_t FileId(const BSObject* object, uint32_t key) {
  const char* file = ScriptProps(object).GetString(int(key));
  return file && file[0] ? GetBaseNameCRC(file) : 0;
}

// Leaves out untouched and returns false when the object has no trigger, so the result must be
// tested before the matrix is used.
bool PlacementOf(const BSObject* object, CMatrix& out) {
  if (!object || !object->m_pTrigger) return false;
  object->m_pTrigger->GetMatrix(out);
  return true;
}

// A system of the definition at the placement, added to the scene; null when none was made.
IParticleSystem* CreateAtPlacement(const BSObject* object, unsigned id) {
  if (id == 0) return nullptr;
  IParticleSystem* system = CPSManager::Create(id, true);
  CMatrix placement;
  // A system whose object has no trigger is still created and returned, only without being moved.
  // ParticleCycle::EmitParticles differs: without a placement it creates nothing.
  if (system && PlacementOf(object, placement)) system->SetTMLocalToWorld(placement);
  return system;
}

using namespace ScriptEvent;

}  // namespace

// ---- ParticleCycle

const ParticleCycle::Transition ParticleCycle::s_transitions_EmitParticlesState[] = {
    {kTimerExpired, nullptr, &s_state_EmitParticlesState, ParticleCycle::Action_Emit, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// The single state's one row leads back to itself, so the cycle has no way to stop by event. The
// emission hangs on that row, and the constructor only arms the timer, so the first systems appear
// one full period after construction.
const ParticleCycle::State ParticleCycle::s_state_EmitParticlesState = {
    "EmitParticlesState", nullptr, s_transitions_EmitParticlesState, nullptr, nullptr, nullptr};

ParticleCycle::ParticleCycle(BSObject* object) : LSMContextBase(object, &s_state_EmitParticlesState) { ArmTimer(); }

void ParticleCycle::ArmTimer() {
  // The property counts whole frames and is raised to at least 1: a period of 30 waits 30 frames,
  // while 0 or -5 waits 1.
  const float period = float(ScriptProps(m_pBSObject).GetInt(int(kPeriod)));
  m_timer.Reset(period >= kShortestPeriod ? period : kShortestPeriod, kTimerExpired, this);
}

void ParticleCycle::EmitParticles() {
  CMatrix placement;
  if (PlacementOf(m_pBSObject, placement)) {
    // A file left empty yields id 0 and is skipped, so the files after it still start.
    for (uint32_t key : kFiles) CreateParticleSystem(FileId(m_pBSObject, key), placement);
  }
  // Stays outside the placement test: the timer is armed for one period at a time, so leaving this
  // out when there is no trigger would end the cycle for good.
  ArmTimer();
}

void ParticleCycle::CreateParticleSystem(unsigned int id, const CMatrix& placement) {
  if (id == 0) return;
  if (IParticleSystem* system = CPSManager::Create(id, true)) system->SetTMLocalToWorld(placement);
}

void ParticleCycle::Action_Emit(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  static_cast<ParticleCycle&>(c).EmitParticles();
}

// ---- the sprite systems' shared activation

SpriteParticleTrigger::SpriteParticleTrigger(BSObject* object, const LeanStateMachine::State* start)
    : LSMContextBase(object, start) {}

// Called by the constructors of the concrete classes, not by this base's own: the event can run
// Activate at once, and its call to CreateSystems needs the derived override in place.
void SpriteParticleTrigger::StartIfActive() {
  if (!ScriptProps(m_pBSObject).GetBool(int(kStartActive))) return;
  SimpleEvent start(kStart);
  m_machine.HandleEventOrMessage(start);
}

void SpriteParticleTrigger::Activate() {
  // The systems come first, so each early return below drops only the sound.
  CreateSystems();
  const uint32_t alias = uint32_t(ScriptProps(m_pBSObject).GetInt(int(kSound)));
  if (alias == 0 || alias == kNoSound) return;
  // Nothing here keeps hold of a started sound, and leaving the active state has no action, so
  // this trigger could not stop a loop. Without a sound manager the test is false and the event is
  // still sent.
  if (IsSoundAliasLooping(alias)) {
    SysPrintMsg(
        "WARNING - Attempting to play a Looping sound in a ParticleSystem's Activate!  The sound won't be played. \n");
    return;
  }
  PlaySoundFromTrigger(alias);
}

bool SpriteParticleTrigger::IsSoundAliasLooping(unsigned int alias) {
  Velmora::SoundMan* sound = Velmora::SoundMan::Existing();
  return sound && sound->IsSoundLooping(alias);
}

void SpriteParticleTrigger::PlaySoundFromTrigger(unsigned int alias) {
  // Declared at function scope because the event is given its address and must find it alive in
  // SendEvent. Without a trigger the event gets a null emitter instead.
  PositionSoundEmitter emitter;
  Velmora::SoundEmitter* at = nullptr;
  if (m_pBSObject && m_pBSObject->m_pTrigger) {
    CVector3 position;
    m_pBSObject->m_pTrigger->GetPosition(position);
    emitter.SetPosition(position);
    at = &emitter;
  }
  ScriptSoundAliasEvent event(alias, 1.0f, at);
  event.m_callbackData[0] = reinterpret_cast<uintptr_t>(m_pBSObject);
  event.m_callbackData[1] = uintptr_t(-1);
  event.SendEvent();
}

void SpriteParticleTrigger::CreateParticles(unsigned int id) { CreateAtPlacement(m_pBSObject, id); }

namespace {

// Enter action of the Active state in all three sprite classes; the virtual CreateSystems inside
// Activate is what tells them apart.
void DoActivate(LeanStateMachine::IContext& c, const IEvent&, const LeanStateMachine::Transition&) {
  static_cast<SpriteParticleTrigger&>(c).Activate();
}

}  // namespace

// ---- SpriteParticleSystem

using SPS = SpriteParticleSystem;

const SPS::Transition SPS::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {kStart, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// There is no activation row here, so activating an already active trigger creates nothing more.
// It has to be deactivated before it can fire again.
const SPS::Transition SPS::s_transitions_Active[] = {
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kStop, nullptr, &s_state_Inactive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const SPS::State SPS::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive, nullptr, nullptr, nullptr};
const SPS::State SPS::s_state_Active = {"Active", nullptr, s_transitions_Active, DoActivate, nullptr, nullptr};

SpriteParticleSystem::SpriteParticleSystem(BSObject* object) : SpriteParticleTrigger(object, &s_state_Inactive) {
  StartIfActive();
}

void SpriteParticleSystem::CreateSystems() { CreateParticles(FileId(m_pBSObject, kParticles)); }

// ---- MultipleSpriteParticleSystem

using MSPS = MultipleSpriteParticleSystem;

const MSPS::Transition MSPS::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {kStart, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const MSPS::Transition MSPS::s_transitions_Active[] = {
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kStop, nullptr, &s_state_Inactive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const MSPS::State MSPS::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive, nullptr, nullptr, nullptr};
const MSPS::State MSPS::s_state_Active = {"Active", nullptr, s_transitions_Active, DoActivate, nullptr, nullptr};

MultipleSpriteParticleSystem::MultipleSpriteParticleSystem(BSObject* object)
    : SpriteParticleTrigger(object, &s_state_Inactive) {
  StartIfActive();
}

// For derived classes with states of their own. It leaves out StartIfActive, which would send the
// start event before the derived members exist; the derived constructor must call it.
MultipleSpriteParticleSystem::MultipleSpriteParticleSystem(BSObject* object, const State* start)
    : SpriteParticleTrigger(object, start) {}

void MultipleSpriteParticleSystem::CreateSystems() {
  const FlexProp props = ScriptProps(m_pBSObject);
  for (int i = 0; i < kNumSlots; ++i) {
    // An enabled slot without a file gives id 0 and creates nothing; a disabled slot's file is not
    // even read.
    if (props.GetBool(int(kSlotEnabled[i]))) CreateParticles(FileId(m_pBSObject, kSlotFile[i]));
  }
}

// ---- DelayedMultipleSpriteParticleSystem

using DMSPS = DelayedMultipleSpriteParticleSystem;

namespace {
void DoReset(LeanStateMachine::IContext& c, const IEvent&, const LeanStateMachine::Transition&) {
  static_cast<DMSPS&>(c).Reset();
}
}  // namespace

// Wait has no deactivation row: a delay once started always ends in the systems.
const DMSPS::Transition DMSPS::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Wait, nullptr, nullptr},
    {kStart, nullptr, &s_state_Wait, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// Activation rows are absent too, so a further activation during the wait does not restart the
// delay.
const DMSPS::Transition DMSPS::s_transitions_Wait[] = {
    {kTimerExpired, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const DMSPS::Transition DMSPS::s_transitions_Active[] = {
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kStop, nullptr, &s_state_Inactive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const DMSPS::State DMSPS::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive, nullptr, nullptr, nullptr};
const DMSPS::State DMSPS::s_state_Wait = {"Wait", nullptr, s_transitions_Wait, DoReset, nullptr, nullptr};
const DMSPS::State DMSPS::s_state_Active = {"Active", nullptr, s_transitions_Active, DoActivate, nullptr, nullptr};

DelayedMultipleSpriteParticleSystem::DelayedMultipleSpriteParticleSystem(BSObject* object)
    : MultipleSpriteParticleSystem(object, &s_state_Inactive) {
  // The base constructor cannot do this: the event may enter Wait and call Reset right here, which
  // needs m_timer constructed.
  StartIfActive();
}

void DelayedMultipleSpriteParticleSystem::Reset() {
  // The property is in seconds and the timer in frames, so a delay of 2 becomes twice
  // kFramesPerSecond. A delay of 0 or less becomes 0.001 frames.
  const float frames = ScriptProps(m_pBSObject).GetFloat(int(kDelay)) * ESM::Timer::kFramesPerSecond;
  m_timer.Reset(frames > kShortestDelay ? frames : kShortestDelay, kTimerExpired, this);
}

// ---- creation

bool ParticleCycleCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  // The four callbacks differ only in the class they name. A further trigger class needs its own
  // key, record and callback, and a term in the sum below.
  return ScriptObjectLifeManager<ParticleCycle>(object, classKey, msg, data);
}
bool SpriteParticleSystemCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<SpriteParticleSystem>(object, classKey, msg, data);
}
bool MultipleSpriteParticleSystemCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg,
                                              void* data) {
  return ScriptObjectLifeManager<MultipleSpriteParticleSystem>(object, classKey, msg, data);
}
bool DelayedMultipleSpriteParticleSystemCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg,
                                                     void* data) {
  return ScriptObjectLifeManager<DelayedMultipleSpriteParticleSystem>(object, classKey, msg, data);
}

// Calling this from elsewhere makes the linker keep this file when it comes from a static library;
// otherwise the records, which nothing else names, could be dropped.
int ParticleTriggers_ReferenceClasses() {
  return (s_cycleClass.m_crc == kCycleClass) + (s_spriteClass.m_crc == kSpriteClass) +
         (s_multipleClass.m_crc == kMultipleClass) + (s_delayedClass.m_crc == kDelayedClass);
}
