/*
 * Runs one slow-motion moment for a level object through a machine with two states. Activate leads
 * from Inactive to Active and runs Start, which reads the timings from the object's properties and
 * hands them to the slow-motion service and, if asked for, to the motion blur. Deactivate or the
 * service's Stop event leads back and runs Stop. The service's global g_pSlowQrvBSObject is shared
 * with this class, and the destructor clears it when it still names this object.
 */
#include "gamescripts/slowqrv_local.h"

#include "ai_script/triggerobject.h"
#include "game_logic/slowqrv.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gfx/motionblur.h"
#include "statemachine/esmtimer.h"

namespace {

const BSObjectClassInfo s_slowQrvClass(SlowQrv::kClassKey, SlowQrvLifeManager, BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using T = SlowQrv;

// Turns a time in seconds into frames, so 0.5 becomes half of kFramesPerSecond.
float Frames(const FlexProp& props, uint32_t key) { return props.GetFloat(int(key)) * ESM::Timer::kFramesPerSecond; }

}  // namespace

const SlowQrv::Transition SlowQrv::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, T::Action_Start, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Event 3 comes from the slow-motion service when this object's moment is over.
const SlowQrv::Transition SlowQrv::s_transitions_Active[] = {
    {kDeactivate, nullptr, &s_state_Inactive, T::Action_Stop, nullptr},
    {kStop, nullptr, &s_state_Inactive, T::Action_Stop, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const SlowQrv::State SlowQrv::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                  nullptr,    nullptr, nullptr};
const SlowQrv::State SlowQrv::s_state_Active = {"Active", nullptr, s_transitions_Active, nullptr, nullptr, nullptr};

SlowQrv::SlowQrv(BSObject* object) : m_pBSObject(object) {
  m_machine.SetContext(*this);
  m_machine.SetState(&s_state_Inactive);
  // Comes last, so the machine already has its context and state when events can arrive.
  EventReceivers::Add(*this);
}

SlowQrv::~SlowQrv() {
  EventReceivers::Remove(*this);
  // A moment outliving its object must not tell a freed object that it ended.
  if (g_pSlowQrvBSObject && g_pSlowQrvBSObject == m_pBSObject) g_pSlowQrvBSObject = nullptr;
}

TriggerObject* SlowQrv::GetTrigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }

FlexProp SlowQrv::GetFlexProp() const { return ScriptProps(m_pBSObject); }

void SlowQrv::Start() const {
  const FlexProp props = GetFlexProp();
  const float rampIn = Frames(props, kRampInKey);
  const float hold = Frames(props, kDurationKey);
  const float rampOut = Frames(props, kRampOutKey);
  // The scale is a percentage: 25 becomes 0.25. The object goes along so the service knows whom to
  // notify.
  SlowQRV_Start(rampIn, hold, rampOut, props.GetFloat(int(kTimeScaleKey)) * 0.01f, m_pBSObject);
  // The blur takes ramp out before hold, unlike the call above.
  if (props.GetBool(int(kUseMotionBlurKey)))
    MotionBlur::SetFrameBlur(props.GetFloat(int(kIntensityKey)) * 0.01f, rampIn, rampOut, hold);
}

void SlowQrv::Stop() const {
  SlowQRV_Stop();
  if (GetFlexProp().GetBool(int(kUseMotionBlurKey))) MotionBlur::StopFrameBlur();
}

void SlowQrv::Action_Start(Context& c, const IEvent&, const Transition&) { static_cast<SlowQrv&>(c).Start(); }
void SlowQrv::Action_Stop(Context& c, const IEvent&, const Transition&) { static_cast<SlowQrv&>(c).Stop(); }

bool SlowQrvLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<SlowQrv>(object, classKey, msg, data);
}

int SlowQrv_ReferenceClass() { return s_slowQrvClass.m_crc == SlowQrv::kClassKey ? 1 : 0; }
