/*
 * Tells the weather manager which weather to show in one player's view when that player walks into
 * a trigger volume. Each trigger turns its properties into numeric ids while it is built; its
 * single state then waits for the player-enter event, whose action finds the sender's view channel
 * and passes channel and ids on. The two kinds follow the same path and differ in what they hash,
 * file base names or full node names, and in the manager call they make.
 */
#include "gamescripts/weathertriggers_local.h"

#include "ai_script/bsgo.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gfx/weathermanager.h"
#include "scene/iavatarcontext.h"

namespace {

constexpr uint32_t kExteriorClass = 0xf0ceb521, kInteriorClass = 0x2b4b6b1f;

const BSObjectClassInfo s_exteriorClass(kExteriorClass, WeatherExteriorTrigger::CreateWeatherExteriorTrigger,
                                        BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_interiorClass(kInteriorClass, WeatherInteriorTrigger::CreateWeatherInteriorTrigger,
                                        BSObject::TYPE_STATE_MACHINES);

// Turns a null result into an empty string, so FileId and NameId can test the first character
// without a null check and treat an absent property like an empty one.
const char* StringProperty(const BSObject* object, uint32_t key) {
  const char* text = ScriptProps(object).GetString(int(key));
  return text ? text : "";
}

uint32_t FileId(const BSObject* object, uint32_t key) {
  const char* file = StringProperty(object, key);
  return file[0] ? GetBaseNameCRC(file) : 0;
}

uint32_t NameId(const BSObject* object, uint32_t key) {
  const char* name = StringProperty(object, key);
  return name[0] ? Qel::CRC32::CalcString(name) : 0;
}

// The view channel of the player whose avatar sent the entry; -1 when the sender is no avatar.
int EnteringChannel(const IEvent& event) {
  const IAvatarContext* avatar = GetAvatarFromBSObject(GetEventSender(event));
  return avatar ? avatar->GetPlayerIndex() : -1;
}

}  // namespace

namespace WeatherExteriorTrigger {

using W = WeatherExteriorTrigger;

// The row leads back to the same state, so the trigger keeps listening and a player who enters
// again runs the action again. The zero row closes the table, which carries no length.
const W::Transition W::s_transitions_Active[] = {
    {ScriptEvent::kPlayerEnter, nullptr, &s_state_Active, W::Action_PlayerEnter, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const W::State W::s_state_Active = {"Active", nullptr, s_transitions_Active, nullptr, nullptr, nullptr};

WeatherExteriorTrigger::WeatherExteriorTrigger(BSObject* object)
    : LSMContextBase(object, &s_state_Active),
      m_primaryId(FileId(object, kPrimaryFile)),
      m_secondaryId(FileId(object, kSecondaryFile)) {}

void WeatherExteriorTrigger::SetWeather(int channel) {
  if (WeatherManager* weather = WeatherManager::GetSingleton())
    weather->SetExteriorWeather(channel, m_primaryId, m_secondaryId);
}

void WeatherExteriorTrigger::Action_PlayerEnter(LeanStateMachine::IContext& c, const IEvent& e, const Transition&) {
  const int channel = EnteringChannel(e);
  // Channel 0 is a valid player, so only the -1 of a sender that is no avatar is dropped. The cast
  // relies on this table being used by this class alone.
  if (channel >= 0) static_cast<W&>(c).SetWeather(channel);
}

bool CreateWeatherExteriorTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<W>(object, classKey, msg, data);
}

}  // namespace WeatherExteriorTrigger

namespace WeatherInteriorTrigger {

using W = WeatherInteriorTrigger;

const W::Transition W::s_transitions_Active[] = {
    {ScriptEvent::kPlayerEnter, nullptr, &s_state_Active, W::Action_PlayerEnter, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const W::State W::s_state_Active = {"Active", nullptr, s_transitions_Active, nullptr, nullptr, nullptr};

WeatherInteriorTrigger::WeatherInteriorTrigger(BSObject* object) : LSMContextBase(object, &s_state_Active) {
  for (int i = 0; i < kNumNodes; ++i) m_nodeIds[i] = NameId(object, kNodeKeys[i]);
}

void WeatherInteriorTrigger::SetWeather(int channel) {
  // The ids go out in the order of kNodeKeys, with 0 for an unnamed slot. The five arguments are
  // written out, so a change of kNumNodes must be matched here.
  if (WeatherManager* weather = WeatherManager::GetSingleton())
    weather->SetInteriorWeather(channel, m_nodeIds[0], m_nodeIds[1], m_nodeIds[2], m_nodeIds[3], m_nodeIds[4]);
}

void WeatherInteriorTrigger::Action_PlayerEnter(LeanStateMachine::IContext& c, const IEvent& e, const Transition&) {
  const int channel = EnteringChannel(e);
  if (channel >= 0) static_cast<W&>(c).SetWeather(channel);
}

bool CreateWeatherInteriorTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<W>(object, classKey, msg, data);
}

}  // namespace WeatherInteriorTrigger

int WeatherTriggers_ReferenceClasses() {
  // Each record that holds its class id adds 1. Reading the records from a function called
  // elsewhere gives the linker a reason to keep this object file.
  return (s_exteriorClass.m_crc == kExteriorClass ? 1 : 0) + (s_interiorClass.m_crc == kInteriorClass ? 1 : 0);
}
