/*
 * Records every event that reaches a "Sensor" level object and runs the object through its states,
 * so tests can check both delivery and effect. SensorCallback attaches a Sensor when the object is
 * created. Each event is first logged in g_heard, then passed to the transition tables, where
 * entering starts the timer whose alarm comes back through the same handler.
 */
#include "scriptlevel.h"

#include "ai_script/bsmessage.h"
#include "corelib/crc32.h"

namespace scriptupd_test {

std::vector<Heard> g_heard;
const SceneNode* g_watched = nullptr;
// Not lowered on destruction, so one sensor restarted in place gives 2.
int g_sensorsMade = 0;

namespace {

// Waiting, then Armed on entering (arms a 12-frame alarm), then Fired when the alarm runs out.
class Sensor : public LSMContextBase<LeanStateMachine> {
 public:
  static const LeanStateMachine::State s_state_Waiting, s_state_Armed, s_state_Fired;
  static const LeanStateMachine::Transition s_transitions_Waiting[], s_transitions_Armed[];

  explicit Sensor(BSObject* object) : LSMContextBase(object, &s_state_Waiting) {}

  // Logging comes before the dispatch, so events that no transition takes, such as a leave while
  // Waiting, are recorded too.
  void HandleEventOrMessage(IEvent& event) override {
    auto* simple = dynamic_cast<BSSimpleEvent*>(&event);  // timers send plain events
    float x = g_watched ? g_watched->GetTMLocalToWorld().m[3][0] : 0.0f;
    g_heard.push_back({GetName(), event.GetUID(), event.GetData(), simple ? simple->m_pOther : nullptr, x});
    LSMContextBase::HandleEventOrMessage(event);
  }
  static void Arm(LeanStateMachine::IContext& c, const IEvent&, const LeanStateMachine::Transition&) {
    auto& self = static_cast<Sensor&>(c);
    self.m_alarm.Reset(12.0f, kAlarm, &self);
  }

  // A member, so a pending alarm ends with its sensor.
  ESM::Timer m_alarm;
};

const LeanStateMachine::Transition Sensor::s_transitions_Waiting[] = {
    {kEnterOther, nullptr, &Sensor::s_state_Armed, Sensor::Arm, nullptr}, {0, nullptr, nullptr, nullptr, nullptr}};
const LeanStateMachine::Transition Sensor::s_transitions_Armed[] = {
    {kAlarm, nullptr, &Sensor::s_state_Fired, nullptr, nullptr}, {0, nullptr, nullptr, nullptr, nullptr}};
const LeanStateMachine::State Sensor::s_state_Waiting = {"Waiting", nullptr, s_transitions_Waiting,
                                                         nullptr,   nullptr, nullptr};
const LeanStateMachine::State Sensor::s_state_Armed = {"Armed", nullptr, s_transitions_Armed,
                                                       nullptr, nullptr, nullptr};
const LeanStateMachine::State Sensor::s_state_Fired = {"Fired", nullptr, nullptr, nullptr, nullptr, nullptr};

// Every message other than create deletes machine 0, so the Sensor must stay the first one added.
bool SensorCallback(BSObject* object, uint32_t, BSObjectCallbackMsg msg, void*) {
  if (msg == BSOBJECT_CREATE) {
    ++g_sensorsMade;
    object->m_pStateMachines->AddStateMachineRef(*new Sensor(object));
    return true;
  }
  delete static_cast<Sensor*>(object->m_pStateMachines->GetStateMachine(0));
  return true;
}

const BSObjectClassInfo s_sensor(Qel::CRC32::CalcString("Sensor"), SensorCallback, BSObject::TYPE_STATE_MACHINES);

}  // namespace

}  // namespace scriptupd_test
