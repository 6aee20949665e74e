/*
 * Turns trigger events into calls to the sound system, for eight classes of placed objects. Each
 * class is a lean state machine: a table row matches an event, its static action gets the object
 * back with Self, reads the level data and calls the sound manager, the music, the ambient track
 * or the bank loader. In several classes one working state is enough, and member flags remember
 * whether the trigger is enabled and the player inside. Where one-shot is supported, the machine
 * ends in a state without further actions or is left waiting. The create callbacks at the end hand
 * the making and deleting of these objects to ScriptObjectLifeManager.
 */
#include "gamescripts/soundtriggers_local.h"

#include <algorithm>
#include <cmath>

#include "ai_script/bsgo.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"
#include "sound/ambienttrack.h"
#include "sound/busslots.h"
#include "sound/musiccontrol.h"
#include "sound/qrv3soundevent.h"
#include "sound/soundaliasevent.h"
#include "sound/soundbanks.h"
#include "sound/soundman.h"
#include "statemachine/event.h"
#include "system/znk_list.h"
#include "userinterface/subtitlehandler.h"

namespace {

using namespace ScriptEvent;
using SoundTrigger::kDisable;
using SoundTrigger::kEnable;
using SoundTrigger::kFinished;
using SoundTrigger::s_state_AllStates;
using SoundTrigger::s_state_Complete;
using Transition = LeanStateMachine::Transition;

// These keys must agree with the entries in kScriptClasses, where the life manager looks them up.
// All eight are marked there as not multiplayer only, so the triggers are created whatever the map
// variation.
constexpr uint32_t kSoundDefTriggerKey = 0xcb5000fa;
constexpr uint32_t kSoundVarietyAsyncTriggerKey = 0xc664e021;
constexpr uint32_t kSoundBusTriggerKey = 0x5ed50d83;
constexpr uint32_t kSoundOcclusionTriggerKey = 0x0133913f;
constexpr uint32_t kSoundMusicTriggerKey = 0x01c7bd67;
constexpr uint32_t kAmbienceTriggerKey = 0x1f529134;
constexpr uint32_t kAsyncBankLoadTriggerKey = 0xe236819d;
constexpr uint32_t kSoundZoneTriggerKey = 0x54fc2a07;

// Built during static initialisation. Each record joins a key to its create callback, and
// SoundTriggers_ReferenceClasses below refers to all eight.
const BSObjectClassInfo s_soundDefTriggerClass(kSoundDefTriggerKey, SoundDefTriggerLifeManager,
                                               BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_soundVarietyAsyncTriggerClass(kSoundVarietyAsyncTriggerKey,
                                                        SoundVarietyAsyncTriggerLifeManager,
                                                        BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_soundBusTriggerClass(kSoundBusTriggerKey, SoundBusTriggerLifeManager,
                                               BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_soundOcclusionTriggerClass(kSoundOcclusionTriggerKey, SoundOcclusionTriggerTriggerLifeManager,
                                                     BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_soundMusicTriggerClass(kSoundMusicTriggerKey, SoundMusicTriggerLifeManager,
                                                 BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_ambienceTriggerClass(kAmbienceTriggerKey, AmbienceTriggerCreateObject,
                                               BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_asyncBankLoadTriggerClass(kAsyncBankLoadTriggerKey, AsyncBankLoadTriggerCreateObject,
                                                    BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_soundZoneTriggerClass(kSoundZoneTriggerKey, SoundZoneTriggerCreateObject,
                                                BSObject::TYPE_STATE_MACHINES);

using LsmTriggerKit::Dispatch;
using LsmTriggerKit::IsOneShot;
using LsmTriggerKit::Self;

}  // namespace

// ---- SoundDefTrigger

const SoundDefTrigger::Transition SoundDefTrigger::s_transitions_Idle[] = {
    {kEnable, nullptr, &s_state_Idle, SoundDefTrigger::Enable, nullptr},
    {kActivate, nullptr, &s_state_Idle, SoundDefTrigger::Enable, nullptr},
    {kDisable, nullptr, &s_state_Idle, SoundDefTrigger::Disable, nullptr},
    {kDeactivate, nullptr, &s_state_Idle, SoundDefTrigger::Disable, nullptr},
    {kPlayerEnter, nullptr, &s_state_Idle, SoundDefTrigger::PlayerEnter, nullptr},
    {kRestartMessage, nullptr, &s_state_Idle, SoundDefTrigger::Restart, nullptr},
    {kTimerExpired, nullptr, &s_state_Idle, SoundDefTrigger::Repeat, nullptr},
    {kPlayerLeave, nullptr, &s_state_Idle, SoundDefTrigger::PlayerLeave, nullptr},
    {kFinished, nullptr, &s_state_Done, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Apart from the finished row, the rows lead back to Idle. Whether a sound is playing, the trigger
// is enabled or the player is inside is therefore not visible in the state name, only in the
// members.
const SoundDefTrigger::State SoundDefTrigger::s_state_Idle = {
    "Idle", &s_state_AllStates, s_transitions_Idle, nullptr, nullptr, nullptr};
// Has no transition table of its own, so entering, leaving, enabling and timer events no longer
// lead to the Idle actions from here.
const SoundDefTrigger::State SoundDefTrigger::s_state_Done = {"Done", &s_state_AllStates, nullptr, nullptr, nullptr,
                                                              nullptr};

// The properties are read once, so later changes to them have no effect. Members are initialised
// in the order of their declaration, so m_playWithoutPlayer must stay declared ahead of
// m_playerInside, which copies it. With that flag set the player counts as inside from the start,
// but nothing is played here: a sound still needs an event such as Enable.
SoundDefTrigger::SoundDefTrigger(BSObject* object)
    : LSMContextBase(object, &s_state_Idle),
      m_alias(GetFlexProp().GetEnum(int(kAliasKey))),
      m_enabled(GetFlexProp().GetBool(int(SoundTrigger::kEnabledAtStartKey)) ? 1 : 0),
      m_restartOnMessage(GetFlexProp().GetBool(int(kRestartOnMessageKey)) ? 1 : 0),
      m_playWithoutPlayer(GetFlexProp().GetBool(int(kPlayWithoutPlayerKey)) ? 1 : 0),
      m_oneShot(IsOneShot(GetFlexProp()) ? 1 : 0),
      m_playToEnd(GetFlexProp().GetBool(int(kPlayToEndKey)) ? 1 : 0),
      m_playerInside(m_playWithoutPlayer),
      m_repeat(GetFlexProp().GetBool(int(kRepeatKey)) ? 1 : 0),
      m_repeatTime(GetFlexProp().GetFloat(int(kRepeatTimeKey))) {}

// A sound that is still playing is not stopped, only cut loose from this object. Otherwise its end
// callback would write to freed memory.
SoundDefTrigger::~SoundDefTrigger() { ForgetCurrentSound(); }

void SoundDefTrigger::ForgetCurrentSound() {
  // An id of 0 is passed over too, so no lookup is made for it.
  if (!HasSound() || m_currentSound == 0) return;
  // Asks for the existing manager instead of Instance, because the trigger may be destroyed when
  // there is no sound manager.
  Velmora::SoundMan* man = Velmora::SoundMan::Existing();
  if (!man) return;
  znk::list<Velmora::SoundEntry*> entries;
  man->GetSoundEntries(uint32_t(m_currentSound), entries);
  // One id can yield several entries. Only those whose slot 1 still holds this trigger are
  // changed; SoundEventCallback then finds 0 there and leaves the trigger alone.
  for (Velmora::SoundEntry* entry : entries)
    if (entry->GetCallbackData(1) == reinterpret_cast<uintptr_t>(this)) entry->SetCallbackData(1, 0);
}

// Expects the caller to have checked that a sound should start, and needs a trigger object for the
// position. The position is read once at the start of the sound.
void SoundDefTrigger::PlaySound() {
  CVector3 position;
  GetTrigger()->GetPosition(position);
  PositionSoundEmitter emitter(position);
  SoundAliasEvent event(m_alias, 1.0f, &emitter);
  event.m_isVocal = 0;
  event.m_pNotifyCallback = SoundEventCallback;
  // Start is needed for the subtitle, and end for play-to-end, which has to learn when the sound
  // is over.
  event.m_notifyMask = Velmora::SOUND_CB_START | Velmora::SOUND_CB_END;
  // The slot number must match the one read in SoundEventCallback and cleared in
  // ForgetCurrentSound.
  event.m_callbackData[1] = reinterpret_cast<uintptr_t>(this);
  m_currentSound = int32_t(event.SendEvent());
  SysPrintMsg("SoundDefTrigger %s: started alias 0x%08x as sound %d\n", GetName(), m_alias, m_currentSound);
  // The time is in seconds and the timer counts frames, so 2 becomes twice kFramesPerSecond. It
  // runs from the start of the sound, not from its end: a 5 second sound with a repeat time of 3
  // is cut off and started again after 3. Each repeat comes back through here and sets the timer
  // for the next.
  if (m_repeat) m_timer.Reset(m_repeatTime * ESM::Timer::kFramesPerSecond, kTimerExpired, this);
  // The finished event selects the row to Done. That state has no timer row, so one-shot takes
  // precedence over repeating.
  if (m_oneShot) Dispatch(*this, kFinished);
}

// Leaves the repeat timer running. If it expires later, Repeat checks the flags before it plays
// anything.
void SoundDefTrigger::StopSound() {
  if (Velmora::SoundMan* man = Velmora::SoundMan::Existing()) man->RemoveSound(uint32_t(m_currentSound));
  // Has to be reset even without a manager, since HasSound would otherwise keep the next start
  // from happening.
  m_currentSound = kNoSound;
}

// Static, because the sound system calls it with nothing but the entry; the trigger comes out of
// callback slot 1. The code is a set of bits, so start and end are tested separately. The subtitle
// does not depend on the trigger and is shown even if that slot has been cleared.
void SoundDefTrigger::SoundEventCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  if (!entry) return;
  if (code & Velmora::SOUND_CB_START) SubtitleHandler::DisplaySubtitle(entry->GetAliasCRC());
  if (!(code & Velmora::SOUND_CB_END)) return;
  auto* trigger = reinterpret_cast<SoundDefTrigger*>(entry->GetCallbackData(1));
  // Without play-to-end a sound that ended still counts until leaving or disabling removes it,
  // so re-entering does not start it again before then.
  if (trigger && trigger->m_playToEnd) trigger->m_currentSound = kNoSound;
}

void SoundDefTrigger::Enable(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundDefTrigger>(c);
  self.m_enabled = 1;
  // The player may have come in while the trigger was disabled, in which case the sound starts
  // now. A second Enable does not start another copy over one that still counts as playing.
  if (self.m_playerInside && !self.HasSound()) self.PlaySound();
}

void SoundDefTrigger::Disable(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundDefTrigger>(c);
  // The player's presence is left as it is, so a later Enable can start the sound without a new
  // entry.
  self.m_enabled = 0;
  if (self.HasSound()) self.StopSound();
}

void SoundDefTrigger::PlayerEnter(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundDefTrigger>(c);
  // Recorded even when the trigger is disabled, because Enable relies on it.
  self.m_playerInside = 1;
  if (self.m_enabled && !self.HasSound()) self.PlaySound();
}

void SoundDefTrigger::PlayerLeave(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundDefTrigger>(c);
  // Here the player counts as inside for good. Clearing the flag would keep Enable, Restart and
  // Repeat from playing.
  if (self.m_playWithoutPlayer) return;
  self.m_playerInside = 0;
  // With play-to-end the sound goes on after the player has left, and its end callback marks it as
  // gone. Until then a new entry does not start it again.
  if (self.HasSound() && !self.m_playToEnd) self.StopSound();
}

void SoundDefTrigger::Restart(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundDefTrigger>(c);
  // All three flags are required, but a playing sound is not: the message also starts one when the
  // last has ended.
  if (!self.m_restartOnMessage || !self.m_enabled || !self.m_playerInside) return;
  self.StopSound();
  self.PlaySound();
}

void SoundDefTrigger::Repeat(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundDefTrigger>(c);
  // Returning here does not set the timer again, so repeating stops until some other event calls
  // PlaySound.
  if (!self.m_enabled || !self.m_playerInside) return;
  self.StopSound();
  self.PlaySound();
}

// ---- SoundVarietyAsyncTrigger

const SoundVarietyAsyncTrigger::Transition SoundVarietyAsyncTrigger::s_transitions_Idle[] = {
    {kEnable, nullptr, &s_state_Idle, SoundVarietyAsyncTrigger::Enable, nullptr},
    {kActivate, nullptr, &s_state_Idle, SoundVarietyAsyncTrigger::Enable, nullptr},
    {kDisable, nullptr, &s_state_Idle, SoundVarietyAsyncTrigger::Disable, nullptr},
    {kDeactivate, nullptr, &s_state_Idle, SoundVarietyAsyncTrigger::Disable, nullptr},
    {kPlayerEnter, nullptr, &s_state_Idle, SoundVarietyAsyncTrigger::PlayerEnter, nullptr},
    {kPlayerLeave, nullptr, &s_state_Idle, SoundVarietyAsyncTrigger::PlayerLeave, nullptr},
    {kFinished, nullptr, &s_state_Complete, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Shares the Complete state for its end instead of having a Done of its own.
const SoundVarietyAsyncTrigger::State SoundVarietyAsyncTrigger::s_state_Idle = {
    "Idle", &s_state_AllStates, s_transitions_Idle, nullptr, nullptr, nullptr};

// The bank id is fixed at creation, whereas AsyncBankLoadTrigger reads it at each entry.
SoundVarietyAsyncTrigger::SoundVarietyAsyncTrigger(BSObject* object)
    : LSMContextBase(object, &s_state_Idle),
      m_enabled(GetFlexProp().GetBool(int(SoundTrigger::kEnabledAtStartKey)) ? 1 : 0),
      m_bankId(GetFlexProp().GetInt(int(SoundTrigger::kBankIdKey))),
      m_oneShot(IsOneShot(GetFlexProp()) ? 1 : 0) {}

// Does not check whether the bank was asked for before. Unless it is one-shot, each entry while
// enabled makes a new request.
void SoundVarietyAsyncTrigger::Load() {
  LoadAsyncSoundBank(m_bankId);
  if (m_oneShot) Dispatch(*this, kFinished);
}

void SoundVarietyAsyncTrigger::Enable(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundVarietyAsyncTrigger>(c);
  self.m_enabled = 1;
  // Covers a player who was already inside when the trigger was switched on. Being enabled twice
  // in that situation requests the bank twice.
  if (self.m_playerInside) self.Load();
}

// Prevents later requests only; nothing here unloads the bank or cancels a request under way.
void SoundVarietyAsyncTrigger::Disable(Context& c, const IEvent&, const Transition&) {
  Self<SoundVarietyAsyncTrigger>(c).m_enabled = 0;
}

void SoundVarietyAsyncTrigger::PlayerEnter(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundVarietyAsyncTrigger>(c);
  // Set before the enabled test, so that Enable can catch up on an entry made while disabled.
  self.m_playerInside = 1;
  if (self.m_enabled) self.Load();
}

// Leaves the bank alone. The flag only keeps a later Enable from loading for a player who has
// gone.
void SoundVarietyAsyncTrigger::PlayerLeave(Context& c, const IEvent&, const Transition&) {
  Self<SoundVarietyAsyncTrigger>(c).m_playerInside = 0;
}

// ---- AsyncBankLoadTrigger

const AsyncBankLoadTrigger::Transition AsyncBankLoadTrigger::s_transitions_NotYetTriggered[] = {
    {kPlayerEnter, nullptr, &s_state_NotYetTriggered, AsyncBankLoadTrigger::Load, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The only working state, and its one row leads back to it. Despite the name the machine stays
// here after loading, so each further entry makes the request again.
const AsyncBankLoadTrigger::State AsyncBankLoadTrigger::s_state_NotYetTriggered = {
    "NotYetTriggered", &s_state_AllStates, s_transitions_NotYetTriggered, nullptr, nullptr, nullptr};

AsyncBankLoadTrigger::AsyncBankLoadTrigger(BSObject* object) : LSMContextBase(object, &s_state_NotYetTriggered) {}

// One-shot and enabled-at-start are not consulted here; a player entering is enough.
void AsyncBankLoadTrigger::Load(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  LoadAsyncSoundBank(Self<AsyncBankLoadTrigger>(c).GetFlexProp().GetInt(int(SoundTrigger::kBankIdKey)));
}

// ---- SoundBusTrigger

const SoundBusTrigger::Transition SoundBusTrigger::s_transitions_Active[] = {
    {kActivate, nullptr, &s_state_Active, SoundBusTrigger::ActivateBus, nullptr},
    {kPlayerEnter, nullptr, &s_state_Active, SoundBusTrigger::ActivateBus, nullptr},
    {kDeactivate, nullptr, &s_state_Active, nullptr, nullptr},
    {kPlayerLeave, nullptr, &s_state_Active, SoundBusTrigger::ExitBus, nullptr},
    {kFinished, nullptr, &s_state_Done, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The Deactivate row has no action, so that message leaves the bus as it is. Only a player leaving
// brings in the exit bus.
const SoundBusTrigger::State SoundBusTrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, nullptr, nullptr, nullptr};
// Without rows of its own, so neither ActivateBus nor ExitBus is reached from here.
const SoundBusTrigger::State SoundBusTrigger::s_state_Done = {"Done", &s_state_AllStates, nullptr, nullptr, nullptr,
                                                              nullptr};

SoundBusTrigger::SoundBusTrigger(BSObject* object) : LSMContextBase(object, &s_state_Active) {}

// The leading :: in the call is needed, because this member hides the free function of the same
// name.
void SoundBusTrigger::ActivateBus(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundBusTrigger>(c);
  ::ActivateBus(self.GetFlexProp().GetEnum(int(kBusKey)), kSlot);
  // Sent on activation and not on leaving, unlike SoundOcclusionTrigger. Done has no row for
  // leaving, so the exit bus is not applied from there.
  if (IsOneShot(self.GetFlexProp())) Dispatch(self, kFinished);
}

void SoundBusTrigger::ExitBus(Context& c, const IEvent&, const Transition&) {
  const uint32_t exitBus = Self<SoundBusTrigger>(c).GetFlexProp().GetEnum(int(kExitBusKey));
  // Uses the same slot as ActivateBus, so the exit bus takes the place of the entry bus. With
  // kNoExitBus the entry bus stays selected after the player has gone.
  if (exitBus != kNoExitBus) ::ActivateBus(exitBus, kSlot);
}

// ---- SoundOcclusionTrigger

const SoundOcclusionTrigger::Transition SoundOcclusionTrigger::s_transitions_Active[] = {
    {kActivate, nullptr, &s_state_Active, SoundOcclusionTrigger::Activate, nullptr},
    {kPlayerEnter, nullptr, &s_state_Active, SoundOcclusionTrigger::Activate, nullptr},
    {kDeactivate, nullptr, &s_state_Active, SoundOcclusionTrigger::Deactivate, nullptr},
    {kPlayerLeave, nullptr, &s_state_Active, SoundOcclusionTrigger::Deactivate, nullptr},
    {kFinished, nullptr, &s_state_Done, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Activate and PlayerEnter share one action, and Deactivate and PlayerLeave the other. Nothing
// counts them, so a single Deactivate ends the effect even with the player still inside.
const SoundOcclusionTrigger::State SoundOcclusionTrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, nullptr, nullptr, nullptr};
const SoundOcclusionTrigger::State SoundOcclusionTrigger::s_state_Done = {
    "Done", &s_state_AllStates, nullptr, nullptr, nullptr, nullptr};

SoundOcclusionTrigger::SoundOcclusionTrigger(BSObject* object) : LSMContextBase(object, &s_state_Active) {}

// Writes to the volume that GetSoundOcclusionVol hands out, which is not tied to a trigger: the
// one activated last determines the shape. Needs a trigger object for position and matrix.
void SoundOcclusionTrigger::FillOcclusionVolume() const {
  const FlexProp& props = GetFlexProp();
  SoundOcclusionVol& volume = GetSoundOcclusionVol();
  volume.active = 1;
  GetTrigger()->GetPosition(volume.centre);
  volume.kind = int(props.GetEnum(int(ScriptKey::kVolumeType)));
  // Only the fields of the chosen shape are written. The others keep what an earlier activation
  // left there, so readers must go by `kind`.
  switch (volume.kind) {
    case SoundOcclusionVol::SPHERE:
      volume.radius = props.GetFloat(int(ScriptKey::kRadius));
      break;
    case SoundOcclusionVol::CYLINDER:
      volume.radius = props.GetFloat(int(ScriptKey::kRadius));
      volume.cylinderTop = props.GetFloat(int(ScriptKey::kTop));
      volume.cylinderBottom = props.GetFloat(int(ScriptKey::kBottom));
      break;
    // Takes the box, type 2, and also any value that is neither sphere nor cylinder.
    default:
      GetTrigger()->GetMatrix(volume.box);
      // The size is used as half the extent without being divided, so a SizeX of 4 reaches 4 to
      // either side of the centre. The sign is dropped: -4 gives the same box.
      volume.halfSize[0] = std::fabs(props.GetFloat(int(ScriptKey::kSizeX)));
      volume.halfSize[1] = std::fabs(props.GetFloat(int(ScriptKey::kSizeY)));
      volume.halfSize[2] = std::fabs(props.GetFloat(int(ScriptKey::kSizeZ)));
      break;
  }
}

void SoundOcclusionTrigger::Activate(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundOcclusionTrigger>(c);
  const FlexProp& props = self.GetFlexProp();
  // The volume is a whole percentage, so 40 becomes 0.4. The ramp is passed on unscaled.
  Velmora::SoundMan::Instance().SetOcclusionVol(float(props.GetInt(int(kVolumeKey))) * 0.01f,
                                                float(props.GetInt(int(kRampKey))));
  self.FillOcclusionVolume();
}

void SoundOcclusionTrigger::Deactivate(Context& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundOcclusionTrigger>(c);
  // Returns to full volume, 1.0, over the same ramp that was used on the way in.
  Velmora::SoundMan::Instance().SetOcclusionVol(1.0f, float(self.GetFlexProp().GetInt(int(kRampKey))));
  // Clearing the flag is enough to retire the volume; the shape stays in place until
  // FillOcclusionVolume writes it again.
  GetSoundOcclusionVol().active = 0;
  // One-shot ends here and not in Activate, because the changed volume must first be undone.
  if (IsOneShot(self.GetFlexProp())) Dispatch(self, kFinished);
}

// ---- SoundMusicTrigger

const SoundMusicTrigger::Transition SoundMusicTrigger::s_transitions_InActive[] = {
    {kActivate, nullptr, &s_state_Active, SoundMusicTrigger::PlayMusicAction, nullptr},
    {kPlayerEnter, nullptr, &s_state_Active, SoundMusicTrigger::PlayMusicAction, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Has no row for PlayerEnter or Activate, so while Active the trigger does not play again.
const SoundMusicTrigger::Transition SoundMusicTrigger::s_transitions_Active[] = {
    {kDeactivate, nullptr, &s_state_InActive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const SoundMusicTrigger::State SoundMusicTrigger::s_state_InActive = {
    "InActive", &s_state_AllStates, s_transitions_InActive, nullptr, nullptr, nullptr};
const SoundMusicTrigger::State SoundMusicTrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, nullptr, nullptr, nullptr};

SoundMusicTrigger::SoundMusicTrigger(BSObject* object) : LSMContextBase(object, &s_state_InActive) {}

// The four parts are independent, each with its own switch in the level data, so one trigger may
// change only the level and leave volume and latency alone.
void SoundMusicTrigger::PlayMusicAction(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundMusicTrigger>(c);
  const FlexProp& props = self.GetFlexProp();
  if (props.GetBool(int(kSetVolumeKey))) {
    // Given in percent: 75 becomes 0.75. Unlike AmbienceTrigger::Apply, this does not clamp the
    // value.
    const float volume = float(props.GetInt(int(kVolumeKey))) * 0.01f;
    const int fade = props.GetInt(int(kFadeTimeKey));
    // A fade time of 0 means at once and takes the call without a time.
    if (fade != 0)
      MUSIC_Fade(volume, fade);
    else
      MUSIC_SetVolume(volume);
  }
  if (props.GetBool(int(kSendEventKey))) MUSIC_SendEvent(props.GetInt(int(kEventIdKey)));
  if (props.GetBool(int(kSetLevelKey))) MUSIC_SetLevel(props.GetInt(int(kIntensityKey)));
  if (props.GetBool(int(kSetLatencyKey))) MUSIC_SetLatency(props.GetInt(int(kLatencyKey)));
  // Re-armed at once for the next entry; a one-shot one waits for someone's "Deactivate".
  if (!IsOneShot(props)) Dispatch(self, kDeactivate);
}

// ---- AmbienceTrigger

const AmbienceTrigger::Transition AmbienceTrigger::s_transitions_NotYetTriggered[] = {
    {kPlayerEnter, nullptr, &s_state_NotYetTriggered, AmbienceTrigger::PlayerEnter, nullptr},
    {kEnable, nullptr, &s_state_NotYetTriggered, AmbienceTrigger::Enable, nullptr},
    {kDisable, nullptr, &s_state_NotYetTriggered, AmbienceTrigger::Disable, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Knows Enable and Disable but has no row for Activate, Deactivate or PlayerLeave, so the ambience
// stays as set after the player has left.
const AmbienceTrigger::State AmbienceTrigger::s_state_NotYetTriggered = {
    "NotYetTriggered", &s_state_AllStates, s_transitions_NotYetTriggered, nullptr, nullptr, nullptr};

AmbienceTrigger::AmbienceTrigger(BSObject* object)
    : LSMContextBase(object, &s_state_NotYetTriggered),
      m_enabled(GetFlexProp().GetBool(int(SoundTrigger::kEnabledAtStartKey)) ? 1 : 0) {}

// Track, volume and location are applied separately, each behind its own switch. Needs a trigger
// object if the source is to be at the trigger.
void AmbienceTrigger::Apply() {
  const FlexProp& props = GetFlexProp();
  if (props.GetBool(int(kSelectTrackKey))) {
    // A missing track name becomes an empty string, so the selection is never given null.
    const char* track = props.GetString(int(kTrackKey));
    AmbientTrack_Select(track ? track : "", props.GetInt(int(kFadeInKey)), props.GetInt(int(kFadeOutKey)));
  }
  // The percentage is limited to 0 to 1 after scaling: 150 becomes 1.5 and then 1.0, and -20
  // becomes 0.
  if (props.GetBool(int(kSetVolumeKey)))
    AmbientTrack_Volume(std::clamp(float(props.GetInt(int(kVolumeKey))) * 0.01f, 0.0f, 1.0f));
  if (props.GetBool(int(kSetLocationKey))) {
    if (props.GetInt(int(kSourceAtTriggerKey)) != 0) {
      CVector3 position;
      GetTrigger()->GetPosition(position);
      AmbientTrack_SetLocation(&position);
    } else {
      // Null stands for no position, as opposed to the address of one above.
      AmbientTrack_SetLocation(nullptr);
    }
  }
  // Sets the state directly, as the table has no row for the finished event.
  if (IsOneShot(props)) m_machine.SetState(&s_state_Complete);
}

void AmbienceTrigger::PlayerEnter(Context& c, const IEvent& e, const Transition&) {
  auto& self = Self<AmbienceTrigger>(c);
  if (!self.m_enabled) return;
  // The event alone is not enough: its sender must have an avatar, and that avatar must be a
  // player. A null sender reaches this lookup too, so the result is tested before use.
  IAvatarContext* avatar = GetAvatarFromBSObject(GetEventSender(e));
  if (!avatar || !avatar->AsPlayer()) return;
  self.Apply();
}

// Does not apply anything for a player already inside, unlike SoundDefTrigger::Enable. The next
// entry is the first to count.
void AmbienceTrigger::Enable(Context& c, const IEvent&, const Transition&) { Self<AmbienceTrigger>(c).m_enabled = 1; }
void AmbienceTrigger::Disable(Context& c, const IEvent&, const Transition&) { Self<AmbienceTrigger>(c).m_enabled = 0; }

// ---- SoundZoneTrigger

const SoundZoneTrigger::Transition SoundZoneTrigger::s_transitions_NotYetTriggered[] = {
    {kPlayerEnter, nullptr, &s_state_NotYetTriggered, SoundZoneTrigger::SetZone, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Stays in this state after the zone is set, so the trigger works again on each entry.
const SoundZoneTrigger::State SoundZoneTrigger::s_state_NotYetTriggered = {
    "NotYetTriggered", &s_state_AllStates, s_transitions_NotYetTriggered, nullptr, nullptr, nullptr};

SoundZoneTrigger::SoundZoneTrigger(BSObject* object) : LSMContextBase(object, &s_state_NotYetTriggered) {}

// There is no action for leaving, so the zone remains until something else sets another one. Of
// two triggers, the one entered last decides.
void SoundZoneTrigger::SetZone(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  auto& self = Self<SoundZoneTrigger>(c);
  // The zone is read at each entry, and m_zone keeps the number that was last sent.
  self.m_zone = self.GetFlexProp().GetInt(int(kZoneKey));
  Velmora::SoundMan::Instance().SetSoundZone(self.m_zone);
}

// ---- Create callbacks

bool SoundDefTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  // The template serves both messages: on destroy it deletes state machine 0, otherwise it builds
  // the trigger from the object and files it. The other seven callbacks differ only in the type
  // they name.
  return ScriptObjectLifeManager<SoundDefTrigger>(object, classKey, msg, data);
}
bool SoundVarietyAsyncTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<SoundVarietyAsyncTrigger>(object, classKey, msg, data);
}
bool SoundBusTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<SoundBusTrigger>(object, classKey, msg, data);
}
bool SoundOcclusionTriggerTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg,
                                             void* data) {
  return ScriptObjectLifeManager<SoundOcclusionTrigger>(object, classKey, msg, data);
}
bool SoundMusicTriggerLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<SoundMusicTrigger>(object, classKey, msg, data);
}
// In spite of the name this is called for destruction as well, as are the two below.
bool AmbienceTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<AmbienceTrigger>(object, classKey, msg, data);
}
bool AsyncBankLoadTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<AsyncBankLoadTrigger>(object, classKey, msg, data);
}
bool SoundZoneTriggerCreateObject(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<SoundZoneTrigger>(object, classKey, msg, data);
}

// Taking the addresses of the records keeps them referenced. A new sound trigger class needs its
// record added to this array to be counted.
int SoundTriggers_ReferenceClasses() {
  const BSObjectClassInfo* records[] = {&s_soundDefTriggerClass,      &s_soundVarietyAsyncTriggerClass,
                                        &s_soundBusTriggerClass,      &s_soundOcclusionTriggerClass,
                                        &s_soundMusicTriggerClass,    &s_ambienceTriggerClass,
                                        &s_asyncBankLoadTriggerClass, &s_soundZoneTriggerClass};
  // Counts the records with a key other than 0, which is 8 when all of them hold the keys given
  // above.
  return int(
      std::count_if(std::begin(records), std::end(records), [](const BSObjectClassInfo* r) { return r->m_crc != 0; }));
}
