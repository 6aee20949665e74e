/*
 * Turns level trigger events into screen, camera, controller and sound effects through five small
 * state machines, one per class. An event is looked up in the current state's transition table, a
 * guard may refuse it, and the effect runs either as the transition's action (the camera shaker)
 * or on entering Active (bloom, fog, flash and blur). The effects themselves live on in the shared
 * camera, fader, fog, bloom, blur and input systems, so a trigger can change state while its
 * effect is still running. One-shot triggers end in a state of their own once used. The static
 * class records tie each class key to the callback that handles its objects.
 */
#include "gamescripts/screeneffecttriggers_local.h"

#include <algorithm>
#include <cmath>

#include "ai_script/bsmessage.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gfx/bloomfilter.h"
#include "gfx/fader.h"
#include "gfx/fog.h"
#include "gfx/motionblur.h"
#include "input/inputmanager.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "statemachine/esmtimer.h"
#include "statemachine/event.h"

namespace {

using namespace ScriptEvent;
using ScreenEffect::s_state_AllStates;
using ScreenEffect::s_state_Complete;
using Transition = LeanStateMachine::Transition;

constexpr uint32_t kCameraShakerKey = 0x1eea0d80;
constexpr uint32_t kBloomTriggerKey = 0x5d21a6a2;
constexpr uint32_t kFogTriggerKey = 0x616011f9;
constexpr uint32_t kFlashTriggerKey = 0x42fa126f;
constexpr uint32_t kBlurTriggerKey = 0x32830cf4;
// The field type code of a float property.
constexpr uint32_t kFloatFieldType = 1;

// The records are built during static initialisation, before any level object can ask for its
// class by key.
const BSObjectClassInfo s_cameraShakerClass(kCameraShakerKey, CameraShakerLifeManager, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_bloomTriggerClass(kBloomTriggerKey, Bloom::CreateBloomTrigger, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_fogTriggerClass(kFogTriggerKey, FogTrigger::CreateFogTrigger, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_flashTriggerClass(kFlashTriggerKey, FlashTriggerCreateObject, BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_blurTriggerClass(kBlurTriggerKey, BlurTriggerCreateObject, BSObject::TYPE_STATE_MACHINES);

using LsmTriggerKit::Dispatch;
using LsmTriggerKit::IsOneShot;
using LsmTriggerKit::Self;
// Bloom and fog share this guard, so it casts only to the base they have in common. That is enough
// to reach the properties.
bool IsNotOneShot(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  return !IsOneShot(Self<LSMContextBase<LeanStateMachine>>(c).GetFlexProp());
}
// Defined as the exact opposite of the other guard, so of two transitions on the same event
// exactly one is taken, whatever their order in the table.
bool IsOneShotGuard(LeanStateMachine::IContext& c, const IEvent& e, const Transition& t) {
  return !IsNotOneShot(c, e, t);
}
// Guards only the entry into the volume; kStart and kActivate start a flash or blur trigger
// whatever this property says.
bool StartsOnEnter(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  return Self<LSMContextBase<LeanStateMachine>>(c).GetFlexProp().GetBool(int(ScreenEffect::kStartOnEnterKey));
}

// Clamps before narrowing to a byte. A value of 300 becomes 255 and -5 becomes 0, where a bare
// cast would wrap 300 round to 44.
uint8_t ColourChannel(const FlexProp& props, uint32_t key) {
  return uint8_t(std::clamp(props.GetInt(int(key)), 0, 255));
}

// The caller chooses the alpha because its source differs: bloom reads it from the properties, fog
// passes 255 and flash its fixed starting alpha.
CColor ReadColour(const FlexProp& props, uint8_t alpha) {
  return CColor{ColourChannel(props, ScreenEffect::kRedKey), ColourChannel(props, ScreenEffect::kGreenKey),
                ColourChannel(props, ScreenEffect::kBlueKey), alpha};
}

CVector3 Position(const TriggerObject& trigger) {
  CVector3 position;
  trigger.GetPosition(position);
  return position;
}

}  // namespace

// ---- CameraShaker

const CameraShaker::Transition CameraShaker::s_transitions_Active[] = {
    {kPlayerEnter, CameraShaker::VolumeShake, &s_state_Active, CameraShaker::Action_StartShake, nullptr},
    {kActivate, CameraShaker::MessageShake, &s_state_Active, CameraShaker::Action_StartShake, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kOneShotEvent, nullptr, &s_state_OneShotFired, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Waking the shaker only puts it back into Active. Neither transition has an action and Active has
// no entry function, so the waking kActivate does not shake; a further event is needed for that.
const CameraShaker::Transition CameraShaker::s_transitions_Inactive[] = {
    {kStart, nullptr, &s_state_Active, nullptr, nullptr},
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// No entry function here: the shake hangs on the transitions that lead back to Active, so it runs
// once for each accepted event.
const CameraShaker::State CameraShaker::s_state_Active = {"Active", nullptr, s_transitions_Active,
                                                          nullptr,  nullptr, nullptr};
const CameraShaker::State CameraShaker::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                            nullptr,    nullptr, nullptr};
// Has neither transitions nor a parent state, so a one-shot shaker that gets here stays here.
const CameraShaker::State CameraShaker::s_state_OneShotFired = {"OneShotFired", nullptr, nullptr,
                                                                nullptr,        nullptr, nullptr};

// Starts out Active, unlike the other four triggers, so the shaker needs no kStart before its
// first shake.
CameraShaker::CameraShaker(BSObject* object) : LSMContextBase(object, &s_state_Active) {}

// Example: level 5, amplitude 1.0, distance 25 and step 10 give 2 whole steps, so level 3 and
// amplitude 1/3. Below one full step nothing changes, because the divisor is then 1. The negated
// comparison also turns away a step that is not a number.
CameraShaker::Strength CameraShaker::Weaken(Strength full, float distance, float step) {
  // Level data is meant to give a positive step; any other takes nothing away.
  if (!(step > 0.0f)) return full;
  const int steps = int(distance / step);
  return Strength{std::max(full.level - steps, 0), full.amplitude / float(steps + 1)};
}

void CameraShaker::ShakeCamera(int level, float duration, float intensity, int mode) {
  // The distance is measured from the trigger, not from whoever set it off, so the rumble goes to
  // the player nearest to the trigger.
  const IAvatarContext* avatar = CScene::FindClosestAvatar(Position(*GetTrigger()));
  if (!avatar) return;
  g_inputMgr.SetFeedback(avatar->GetPlayerIndex(), level, mode, intensity, duration);
}

// Runs the whole effect from one set of properties, read afresh for each shake. Distance weakens
// the rumble level, the camera amplitude and the blur together, so Weaken has to come before the
// three uses of its result.
void CameraShaker::StartShake() {
  const FlexProp& props = GetFlexProp();
  const CVector3 position = Position(*GetTrigger());
  Strength strength{props.GetInt(int(kRumbleLevelKey)), props.GetFloat(int(kIntensityKey))};
  if (props.GetBool(int(kWeakenKey))) {
    // Without an avatar there is no distance to measure, and the shake keeps its full strength.
    if (const SceneNode* nearest = CScene::FindClosestAvatarNode(position)) {
      const CMatrix& world = nearest->GetTMLocalToWorld();
      const CVector3 offset(world.m[3][0] - position.x, world.m[3][1] - position.y, world.m[3][2] - position.z);
      const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
      strength = Weaken(strength, distance, props.GetFloat(int(kDistanceStepKey)));
    }
  }
  // Whole seconds. The rumble gets three quarters of them, so a duration of 4 rumbles for 3, while
  // the camera shake gets the full time converted to frames. The rumble intensity is fixed at 1;
  // only its level reflects the distance.
  const int duration = props.GetInt(int(kDurationKey));
  ShakeCamera(strength.level, float(duration) * 0.75f, 1.0f, 0);
  // A missing camera skips just the camera shake; blur, sounds and the one-shot step still follow.
  if (CCamera* camera = CScene::GetCamera(0))
    camera->StartCameraShake(
        CCameraShaker::CameraShakeInitalizer{strength.amplitude, props.GetFloat(int(kFrequencyKey)) * float(duration),
                                             float(duration) * ESM::Timer::kFramesPerSecond},
        nullptr);
  SysPrintMsg("CameraShaker %s: shake of amplitude %.2f for %d s, rumble level %d\n", GetName(),
              double(strength.amplitude), duration, strength.level);
  if (props.GetBool(int(kBlurKey))) {
    // The frame blur counts frames: it lasts as long as the shake.
    const float rampIn = std::max(props.GetFloat(int(kBlurRampInKey)), 0.0f);
    const float rampOut = std::max(props.GetFloat(int(kBlurRampOutKey)), 0.0f);
    // A duration of zero or less would give a negative hold, so it becomes 0, just as negative
    // ramps do above.
    const float hold = duration > 0 ? float(duration) * ESM::Timer::kFramesPerSecond : 0.0f;
    // Uses the weakened amplitude: an intensity of 0.8 seen from one distance step away blurs with
    // 0.4.
    MotionBlur::SetFrameBlur(strength.amplitude, rampIn, rampOut, hold);
  }
  PlaySounds(position);
  // Comes last, after everything has been started, because the event retires the shaker for good.
  if (IsOneShot(props)) Dispatch(*this, kOneShotEvent);
}

// Sends one event object twice, changing only the alias in between, so both sounds come from the
// same emitter at the trigger's position.
void CameraShaker::PlaySounds(const CVector3& position) const {
  PositionSoundEmitter emitter(position);
  ScriptSoundAliasEvent event(GetFlexProp().GetEnum(int(kFirstSoundKey)), 1.0f, &emitter);
  event.SendEvent();
  event.m_aliasCrc = GetFlexProp().GetEnum(int(kSecondSoundKey));
  event.SendEvent();
}

// Together with MessageShake this splits the two ways to shake by one property: when it is off
// only entering the volume counts, when it is on only a message does.
bool CameraShaker::VolumeShake(Context& c, const IEvent&, const Transition&) {
  return !Self<CameraShaker>(c).GetFlexProp().GetBool(int(ScriptKey::kSameGroupOnly));
}

bool CameraShaker::MessageShake(Context& c, const IEvent& e, const Transition&) {
  if (!Self<CameraShaker>(c).GetFlexProp().GetBool(int(ScriptKey::kSameGroupOnly))) return false;
  // The event may be of another kind, which gives null here. The group count is tested before
  // group 0 is read, and a first group of 0 does not count as an address.
  const BSMessageEvent* message = e.AsBSMessageEvent();
  return message && message->GetNumTargetBroadcastGroups() > 0 && message->GetTargetBroadcastGroup(0) != 0;
}

void CameraShaker::Action_StartShake(Context& c, const IEvent&, const Transition&) {
  Self<CameraShaker>(c).StartShake();
}

// ---- Bloom and fog: the same machine

namespace Bloom {

const BloomTrigger::Transition BloomTrigger::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kPlayerEnter, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Leaving the volume only re-arms the trigger or retires it. Neither state has a function that
// undoes the bloom, so what was set on entry stays until something else sets it.
const BloomTrigger::Transition BloomTrigger::s_transitions_Active[] = {
    {kPlayerLeave, IsNotOneShot, &s_state_Inactive, nullptr, nullptr},
    {kPlayerLeave, IsOneShotGuard, &s_state_Done, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const BloomTrigger::State BloomTrigger::s_state_Inactive = {
    "Inactive", &s_state_AllStates, s_transitions_Inactive, nullptr, nullptr, nullptr};
const BloomTrigger::State BloomTrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, BloomTrigger::Apply, nullptr, nullptr};
const BloomTrigger::State BloomTrigger::s_state_Done = {"Done", &s_state_AllStates, nullptr, nullptr, nullptr, nullptr};

// Copies the settings once, at construction, so later property changes do not reach Apply. The
// one-shot guards, in contrast, ask the properties each time.
BloomTrigger::BloomTrigger(BSObject* object)
    : LSMContextBase(object, &s_state_Inactive),
      m_oneShot(IsOneShot(GetFlexProp()) ? 1 : 0),
      m_bloom(GetFlexProp().GetInt(int(kBloomKey))),
      m_colour(ReadColour(GetFlexProp(), ColourChannel(GetFlexProp(), ScreenEffect::kAlphaKey))),
      m_level(GetFlexProp().GetInt(int(kLevelKey))),
      m_fadeTime(GetFlexProp().GetInt(int(kFadeTimeKey))) {}

void BloomTrigger::Apply(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  const BloomTrigger& self = Self<BloomTrigger>(c);
  CBloomFilter* bloom = CBloomFilter::GetSingleton();
  if (!bloom) return;
  // Covers one view per player in the game, not just the view of the player who entered.
  for (int view = 0; view < g_GameSettings.GetNumPlayers(); ++view)
    bloom->Set(view, self.m_bloom, self.m_colour, self.m_level, self.m_fadeTime, false);
}

bool CreateBloomTrigger(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<BloomTrigger>(object, classKey, msg, data);
}

}  // namespace Bloom

namespace FogTrigger {

const FogTrigger::Transition FogTrigger::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kPlayerEnter, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const FogTrigger::Transition FogTrigger::s_transitions_Active[] = {
    {kPlayerLeave, IsNotOneShot, &s_state_Inactive, nullptr, nullptr},
    {kPlayerLeave, IsOneShotGuard, &s_state_Done, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const FogTrigger::State FogTrigger::s_state_Inactive = {
    "Inactive", &s_state_AllStates, s_transitions_Inactive, nullptr, nullptr, nullptr};
const FogTrigger::State FogTrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, FogTrigger::Apply, nullptr, nullptr};
const FogTrigger::State FogTrigger::s_state_Done = {"Done", &s_state_AllStates, nullptr, nullptr, nullptr, nullptr};

// As with bloom, the fog values are fixed at construction. There is no alpha to read, so the
// colour is made opaque.
FogTrigger::FogTrigger(BSObject* object)
    : LSMContextBase(object, &s_state_Inactive),
      m_oneShot(IsOneShot(GetFlexProp()) ? 1 : 0),
      m_colour(ReadColour(GetFlexProp(), 255)),
      m_start(GetFlexProp().GetFloat(int(kStartKey))),
      m_end(GetFlexProp().GetFloat(int(kEndKey))),
      m_nearPercent(GetFlexProp().GetFloat(int(kNearPercentKey))),
      m_farPercent(GetFlexProp().GetFloat(int(kFarPercentKey))),
      m_transitionTime(GetFlexProp().GetFloat(int(kTransitionTimeKey))) {}

void FogTrigger::Apply(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  const FogTrigger& self = Self<FogTrigger>(c);
  // Starts the transition on the first fog entry only; there is no loop over players as there is
  // for bloom.
  g_fog[0].StartTransition(self.m_colour, self.m_start, self.m_end, self.m_nearPercent, self.m_farPercent,
                           self.m_transitionTime);
}

bool CreateFogTrigger(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<FogTrigger>(object, classKey, msg, data);
}

}  // namespace FogTrigger

// ---- FlashTrigger

const FlashTrigger::Transition FlashTrigger::s_transitions_Inactive[] = {
    {kPlayerEnter, StartsOnEnter, &s_state_Active, nullptr, nullptr},
    {kStart, nullptr, &s_state_Active, nullptr, nullptr},
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Flash itself sends one of these two events as soon as it has started the fade, so the trigger
// does not wait in Active for the fade to end.
const FlashTrigger::Transition FlashTrigger::s_transitions_Active[] = {
    {kStop, nullptr, &s_state_Inactive, nullptr, nullptr},
    {ScreenEffect::kCompleteMessage, nullptr, &s_state_Complete, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const FlashTrigger::State FlashTrigger::s_state_Inactive = {
    "Inactive", &s_state_AllStates, s_transitions_Inactive, nullptr, nullptr, nullptr};
const FlashTrigger::State FlashTrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, FlashTrigger::Flash, nullptr, nullptr};

FlashTrigger::FlashTrigger(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {}

void FlashTrigger::Flash(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  auto& self = Self<FlashTrigger>(c);
  const FlexProp& props = self.GetFlexProp();
  CFader::Flash(ReadColour(props, iStartingAlpha), float(props.GetInt(int(kFadeInKey))),
                float(props.GetInt(int(kFadeOutKey))), true, 0, CFader::MODE_NORMAL);
  // A repeatable trigger goes back to Inactive and can flash again; a one-shot one goes to
  // Complete instead.
  Dispatch(self, IsOneShot(props) ? ScreenEffect::kCompleteMessage : kStop);
}

// ---- BlurTrigger

const BlurTrigger::Transition BlurTrigger::s_transitions_Inactive[] = {
    {kPlayerEnter, StartsOnEnter, &s_state_Active, nullptr, nullptr},
    {kStart, nullptr, &s_state_Active, nullptr, nullptr},
    {kActivate, nullptr, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// A timed blur sends kStop itself, while an untimed one stays in Active until kStop or kDeactivate
// arrives.
const BlurTrigger::Transition BlurTrigger::s_transitions_Active[] = {
    {kStop, nullptr, &s_state_Inactive, nullptr, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const BlurTrigger::State BlurTrigger::s_state_Inactive = {
    "Inactive", &s_state_AllStates, s_transitions_Inactive, nullptr, nullptr, nullptr};
const BlurTrigger::State BlurTrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, BlurTrigger::Blur, nullptr, nullptr};

BlurTrigger::BlurTrigger(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {}

// Level data may hold the ramp as a float or as an integer, so the stored type decides which
// getter is used.
float BlurTrigger::RampTime() const {
  const FlexProp& props = GetFlexProp();
  if (props.GetFieldType(int(kRampKey)) == kFloatFieldType) return props.GetFloat(int(kRampKey));
  return float(props.GetInt(int(kRampKey)));
}

void BlurTrigger::Blur(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  auto& self = Self<BlurTrigger>(c);
  const FlexProp& props = self.GetFlexProp();
  const float amount = std::clamp(props.GetFloat(int(kAmountKey)), 0.0f, 1.0f);
  const float ramp = self.RampTime();
  if (props.GetBool(int(kTimedKey))) {
    const float clampedRamp = std::max(ramp, 0.0f);
    // One ramp value serves both ends of a timed blur, with the duration as the hold between them.
    MotionBlur::SetFrameBlur(amount, clampedRamp, clampedRamp, props.GetFloat(int(kDurationKey)));
    Dispatch(self, kStop);
  } else {
    MotionBlur::SetFrameBlur(amount, ramp, 0.0f, 0.0f);
  }
}

// ---- Create callbacks

bool CameraShakerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  // The callbacks differ only in the class they hand to the template, which gives each class
  // record a plain function to point to.
  return ScriptObjectLifeManager<CameraShaker>(object, classKey, msg, data);
}
bool FlashTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<FlashTrigger>(object, classKey, msg, data);
}
bool BlurTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<BlurTrigger>(object, classKey, msg, data);
}

// A call from elsewhere makes the linker keep this object file, and with it the static records
// that nothing else names. The count takes in only records whose key is not 0.
int ScreenEffectTriggers_ReferenceClasses() {
  const BSObjectClassInfo* records[] = {&s_cameraShakerClass, &s_bloomTriggerClass, &s_fogTriggerClass,
                                        &s_flashTriggerClass, &s_blurTriggerClass};
  return int(
      std::count_if(std::begin(records), std::end(records), [](const BSObjectClassInfo* r) { return r->m_crc != 0; }));
}
