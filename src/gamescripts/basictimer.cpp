/*
 * Runs a countdown as a state machine around one ESM timer. Level start reads the properties and
 * may start the timer at once; a start message arms m_countdown, whose expiry comes back as
 * kTimerExpired. CheckForComplete then either arms it again or feeds kTimerDone, which leaves
 * Active for Complete or Ready. Duration and repeat count are copied during setup, while the HUD
 * and one-shot flags are read when needed. Setup has to come before a start, since Inactive
 * answers only to kLevelStart.
 */
#include "gamescripts/basictimer_local.h"

#include "ai_script/bsmessage.h"
#include "corelib/sysprint.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/stopwatchtimer.h"

namespace {

constexpr uint32_t kBasicTimerClass = 0xed7fcebe;
const BSObjectClassInfo s_basicTimerClass(kBasicTimerClass, BasicTimerLifeManager, BSObject::TYPE_STATE_MACHINES);

// A countdown of no time runs out at the next timer update rather than inside Start, where a
// timer repeating many times would run every repeat within one call.
constexpr float kShortestCountdown = 1.0e-3f;

using namespace ScriptEvent;
using T = BasicTimer;

}  // namespace

const BasicTimer::Transition BasicTimer::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Ready, T::DoSetup, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const BasicTimer::Transition BasicTimer::s_transitions_Ready[] = {
    {kStart, nullptr, &s_state_Active, T::DoStart, nullptr},
    {kStartTimer, nullptr, &s_state_Active, T::DoStart, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The expiry row stays in Active so that its action can arm the countdown again. The two
// kTimerDone rows have opposite guards, so exactly one of them decides where the timer goes.
const BasicTimer::Transition BasicTimer::s_transitions_Active[] = {
    {kStopTimer, nullptr, &s_state_Ready, T::DoStop, nullptr},
    {kTimerExpired, nullptr, &s_state_Active, T::DoCheckForComplete, nullptr},
    {kLevelStartMessage, nullptr, &s_state_Active, T::DoAddHudTimer, nullptr},
    {kTimerDone, T::OneShot, &s_state_Complete, nullptr, nullptr},
    {kTimerDone, T::NotOneShot, &s_state_Ready, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const BasicTimer::State BasicTimer::s_state_Inactive = {"Inactive",         nullptr, s_transitions_Inactive, nullptr,
                                                        T::CancelCountdown, nullptr};
const BasicTimer::State BasicTimer::s_state_Ready = {"Ready", nullptr, s_transitions_Ready, nullptr, nullptr, nullptr};
const BasicTimer::State BasicTimer::s_state_Active = {"Active", nullptr, s_transitions_Active,
                                                      nullptr,  nullptr, nullptr};
// With no table and no parent state, nothing leads out of Complete: a finished one-shot cannot be
// started again.
const BasicTimer::State BasicTimer::s_state_Complete = {"Complete", nullptr, nullptr, nullptr, nullptr, nullptr};

BasicTimer::BasicTimer(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {}

// Actions call this while the machine is still handling another event, so the machine has to
// accept nested events.
void BasicTimer::Feed(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

bool BasicTimer::ShowsOnHud() const { return ScriptProps(m_pBSObject).GetBool(int(kShowOnHud)); }
bool BasicTimer::IsOneShot() const { return ScriptProps(m_pBSObject).GetBool(int(ScriptKey::kOneShot)); }

void BasicTimer::Reset() {
  m_countdown.Cancel();
  const FlexProp prop = ScriptProps(m_pBSObject);
  m_duration = prop.GetInt(int(kDuration));
  m_repeatCount = prop.GetInt(int(kRepeat));
}

void BasicTimer::Start() {
  // At 30 frames a second, for example, a duration of 5 would give 150 frames. A zero or negative
  // duration falls back to kShortestCountdown.
  const float frames = float(m_duration) * ESM::Timer::kFramesPerSecond;
  m_countdown.Reset(frames > kShortestCountdown ? frames : kShortestCountdown, kTimerExpired, this);
  AddHudTimer();
}

void BasicTimer::AddHudTimer() {
  if (!ShowsOnHud()) return;
  // The displays get the whole duration, not what is left of it. The avatar's timer and the
  // stopwatch are set independently, so either may be missing.
  const float seconds = float(m_duration);
  if (IAvatarContext* avatar = CScene::GetAvatar(0)) avatar->SetHudTimer(seconds);
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  hud::StopWatchTimer* stopwatch = hud ? hud->GetStopWatchTimer() : nullptr;
  if (!stopwatch) return;
  stopwatch->SetStopWatchTime(seconds, false);
  CVector3 position;
  if (m_pBSObject && m_pBSObject->m_pTrigger) m_pBSObject->m_pTrigger->GetPosition(position);
  stopwatch->SetupStopWatchTimer(position, seconds);
}

// Stopping sends no end messages; it cancels the countdown and sets the displays to zero.
void BasicTimer::Stop() {
  m_countdown.Cancel();
  if (!ShowsOnHud()) return;
  if (IAvatarContext* avatar = CScene::GetAvatar(0)) avatar->SetHudTimer(0.0f);
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (hud::StopWatchTimer* stopwatch = hud ? hud->GetStopWatchTimer() : nullptr)
    stopwatch->SetStopWatchTime(0.0f, false);
}

// With a repeat count of 2 the first two expiries raise m_repeatsDone to 1 and 2 and start again;
// the third makes it 3 and ends the timer. That is three runs, each with its end messages.
void BasicTimer::CheckForComplete() {
  SysPrintMsg("BasicTimer %s: ran out\n", ScriptObjectName(m_pBSObject));
  // Without repeats the messages go out while the timer is still Active; after the last repeat
  // they go out once kTimerDone has been handled. A receiver that answers at once therefore meets
  // a different state in each case.
  if (m_repeatCount == 0) {
    SendTimerEndMessages();
    Feed(kTimerDone);
    return;
  }
  ++m_repeatsDone;
  if (m_repeatsDone <= m_repeatCount) {
    // The new run is armed before the messages go out, so a stop message sent in answer finds a
    // countdown to cancel.
    Start();
    SendTimerEndMessages();
  } else {
    Feed(kTimerDone);
    SendTimerEndMessages();
  }
}

void BasicTimer::SendTimerEndMessages() {
  if (!m_pBSObject) return;
  const FlexProp prop = ScriptProps(m_pBSObject);
  BSSendMessagesToGroups(*m_pBSObject, prop.GetList(int(kOnTimerEnd)), prop.GetList(int(kTimerEndGroups)));
}

void BasicTimer::DoSetup(Context& c, const IEvent&, const Transition&) {
  BasicTimer& self = Self(c);
  self.Reset();
  // Only Ready has a row for kStart, so this relies on the machine having left Inactive before it
  // runs the action.
  if (ScriptProps(self.m_pBSObject).GetBool(int(ScriptKey::kStartActive))) self.Feed(kStart);
}
void BasicTimer::DoStart(Context& c, const IEvent&, const Transition&) { Self(c).Start(); }
void BasicTimer::DoStop(Context& c, const IEvent&, const Transition&) { Self(c).Stop(); }
void BasicTimer::DoCheckForComplete(Context& c, const IEvent&, const Transition&) { Self(c).CheckForComplete(); }
void BasicTimer::DoAddHudTimer(Context& c, const IEvent&, const Transition&) { Self(c).AddHudTimer(); }
void BasicTimer::CancelCountdown(Context& c, const IEvent&, const Transition&) { Self(c).m_countdown.Cancel(); }
bool BasicTimer::OneShot(Context& c, const IEvent&, const Transition&) { return Self(c).IsOneShot(); }
bool BasicTimer::NotOneShot(Context& c, const IEvent&, const Transition&) { return !Self(c).IsOneShot(); }

bool BasicTimerLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<BasicTimer>(object, classKey, msg, data);
}

int BasicTimer_ReferenceClass() { return s_basicTimerClass.m_crc == kBasicTimerClass ? 1 : 0; }
