/*
 * Keeps a signed count against a target and acts when the two are equal, driven by a machine of
 * three states. Activation loads the target, prompt and repeat flag from the object's properties;
 * from then on each increment or decrement ends in the same check, which either shows the prompt
 * or sends the target messages and zeroes the count. A counter that does not repeat then feeds
 * itself kDeactivate and ends in Complete, which has no transitions out.
 */
#include "gamescripts/counter_local.h"

#include "ai_script/bsmessage.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "system/stringtable.h"
#include "userinterface/headsupdisplay.h"

namespace {

constexpr uint32_t kCounterClass = 0x0e9fade4;
const BSObjectClassInfo s_counterClass(kCounterClass, CounterLifeManager, BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using C = Counter;

}  // namespace

const Counter::Transition Counter::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, C::DoSetup, nullptr},
    {kStart, nullptr, &s_state_Active, C::DoSetup, nullptr},
    {kCounterTargetRequest, nullptr, &s_state_Inactive, C::DoCounterRequest, nullptr},
    {kLevelStart, nullptr, &s_state_Inactive, C::DoLevelStart, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const Counter::Transition Counter::s_transitions_Active[] = {
    {kIncrement, nullptr, &s_state_Active, C::DoIncrement, nullptr},
    {kDecrement, nullptr, &s_state_Active, C::DoDecrement, nullptr},
    {kCounterTargetRequest, nullptr, &s_state_Active, C::DoCounterRequest, nullptr},
    {kDeactivate, nullptr, &s_state_Complete, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const Counter::State Counter::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                  nullptr,    nullptr, nullptr};
const Counter::State Counter::s_state_Active = {"Active", nullptr, s_transitions_Active, nullptr, nullptr, nullptr};
const Counter::State Counter::s_state_Complete = {"Complete", nullptr, nullptr, nullptr, nullptr, nullptr};

Counter::Counter(BSObject* object) : LSMContextBase(object, &s_state_Inactive) { CounterRequest(); }

void Counter::Feed(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

void Counter::Reset() { m_count = m_target = 0; }

// The target is not checked here, so a target of 0 is not reached on activation: it takes, say, an
// increment to 1 and a decrement back to 0. The prompt is kept as a pointer, so the property's
// string must stay in place while the counter uses it.
void Counter::Setup() {
  const FlexProp prop = ScriptProps(m_pBSObject);
  m_target = prop.GetInt(int(kTargetCount));
  m_prompt = prop.GetString(int(kPrompt));
  m_repeating = prop.GetBool(int(kRepeat)) ? 1 : 0;
  m_count = 0;
}

void Counter::Increment() {
  ++m_count;
  // The groups hear of an increment before the target check, so the one that fills the count is
  // announced too, ahead of the target messages. Decrements are not announced.
  const FlexPropList* groups = ScriptProps(m_pBSObject).GetList(int(ScriptKey::kGroup));
  for (int i = 0; groups && i < groups->GetCount(); ++i)
    BSSendMessageToGroup(kCounterIncrement, int(groups->Get(i)), m_pBSObject, nullptr, nullptr, nullptr);
  CheckIfReachedTarget();
}

void Counter::Decrement() {
  --m_count;
  CheckIfReachedTarget();
}

// The target travels by address: every send is delivered before it returns.
void Counter::CounterRequest() {
  const FlexProp prop = ScriptProps(m_pBSObject);
  // Read from the properties and not from m_target, which is still 0 when the constructor calls
  // this and is 0 again after Reset.
  int32_t target = prop.GetInt(int(kTargetCount));
  const FlexPropList* groups = prop.GetList(int(ScriptKey::kGroup));
  for (int i = 0; groups && i < groups->GetCount(); ++i)
    BSSendMessageToGroup(kCounterTarget, int(groups->Get(i)), m_pBSObject, nullptr, nullptr, &target);
}

bool Counter::CheckIfReachedTarget() {
  if (m_count != m_target) {
    ShowPrompt();
    return false;
  }
  SysPrintMsg("Counter %s: reached its target %d\n", ScriptObjectName(m_pBSObject), m_target);
  const FlexProp prop = ScriptProps(m_pBSObject);
  if (m_pBSObject)
    BSSendMessagesToGroups(*m_pBSObject, prop.GetList(int(kOnTargetReached)), prop.GetList(int(kTargetReachedGroups)));
  // With a target of 3 and repeat set, the 3rd, 6th and 9th increments each send the messages.
  m_count = 0;
  if (!m_repeating) Feed(kDeactivate);
  return true;
}

void Counter::ShowPrompt() {
  if (!m_prompt) return;
  // The property holds an entry's name, while the table is searched by the CRC of that name.
  const char* text = System::StringTable::Find(int32_t(Qel::CRC32::CalcString(m_prompt)));
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (text && hud) hud->GetTextMessageHandler().AddMessage(TextMessageHandler::MH_GENERAL, text, 0);
}

void Counter::DoSetup(Context& c, const IEvent&, const Transition&) { Self(c).Setup(); }
void Counter::DoIncrement(Context& c, const IEvent&, const Transition&) { Self(c).Increment(); }
void Counter::DoDecrement(Context& c, const IEvent&, const Transition&) { Self(c).Decrement(); }
void Counter::DoCounterRequest(Context& c, const IEvent&, const Transition&) { Self(c).CounterRequest(); }

void Counter::DoLevelStart(Context& c, const IEvent&, const Transition&) {
  Counter& self = Self(c);
  self.Reset();
  // Reset cleared only the numbers; kStart leads to DoSetup, which loads the target again. Without
  // StartActive the counter waits in Inactive for kActivate or kStart.
  if (ScriptProps(self.m_pBSObject).GetBool(int(ScriptKey::kStartActive))) self.Feed(kStart);
}

bool CounterLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<Counter>(object, classKey, msg, data);
}

int Counter_ReferenceClass() { return s_counterClass.m_crc == kCounterClass ? 1 : 0; }
