/*
 * Tracks the particle systems, lights and sounds a gag has started, and moves the gag on when an
 * awaited sound ends or a message arrives. Each tracked entry hears of its object's destruction as
 * an observer, or of its sound's end through a callback, and then passes itself to
 * DestroyRegInstance. That call frees the entry and runs the next action if the awaited sound was
 * its own; otherwise it reports completion once nothing is left. A current index of -1 means no
 * gag is running, and NextAction then does nothing.
 */
#include "ai_script/gagactor.h"

#include "ai_script/flexprop.h"
#include "ai_script/gagbuses_local.h"
#include "ai_script/scriptedgag.h"
#include "corelib/crc32.h"
#include "display/animlight.h"
#include "display/animlightmanager.h"
#include "gfx/particlesystem.h"
#include "sound/busslots.h"
#include "sound/soundman.h"
#include "userinterface/subtitlehandler.h"

namespace {

// Buses a gag sound switches while it plays: dialogue ducking, and the interface bus (kInterfaceBus).
constexpr uint32_t kDialogueBus = 0xd4008d50;
constexpr int kDialogueCategory = 2;

}  // namespace

// ---- RegistryInstance

RegistryInstance::RegistryInstance(IGagActor& actor, uint32_t id, IParticleSystem& particle)
    : m_kind(KIND_PARTICLE), m_id(id), m_pActor(&actor), m_pParticle(&particle) {
  // Observing the object is what brings its destruction to HandleEvent, so the actor does not keep
  // a dangling pointer.
  SetSubject(&particle);
}

RegistryInstance::RegistryInstance(IGagActor& actor, uint32_t id, CAnimLight& light)
    : m_kind(KIND_ANIM_LIGHT), m_id(id), m_pActor(&actor), m_pLight(&light) {
  SetSubject(&light);
}

RegistryInstance::RegistryInstance(IGagActor& actor, uint32_t id)
    : m_kind(KIND_SOUND_RESERVED), m_id(id), m_pActor(&actor) {}

void RegistryInstance::HandleEvent(ISubject* /*subject*/, ESubjectEvent event) {
  if (event != SUBJECT_DESTROYED) return;
  // Detaches and clears the pointers first, because DestroyRegInstance is virtual and must not
  // find an object that is going away.
  SetSubject(nullptr);
  m_pParticle = nullptr;
  m_pLight = nullptr;
  m_pActor->DestroyRegInstance(*this);  // destroys this instance
}

uint32_t RegistryInstance::SetupAndSendEvent(SoundAliasEvent& event, uint32_t bus) {
  m_kind = KIND_SOUND_PLAYING;
  event.m_pNotifyCallback = SoundEventCallback;
  event.m_notifyMask = Velmora::SOUND_CB_START | Velmora::SOUND_CB_END;
  // SoundEventCallback reads these slots back by position: instance, actor, bus. Both pointers
  // must stay valid until the sound ends or is removed.
  event.m_callbackData[0] = reinterpret_cast<uintptr_t>(this);
  event.m_callbackData[1] = reinterpret_cast<uintptr_t>(m_pActor);
  event.m_callbackData[2] = bus;
  m_soundHandle = event.SendEvent();
  if (m_soundHandle != 0) return m_soundHandle;
  // The handle is 0 here and DestroyRegInstance ignores a zero wait, so a failed start never
  // counts as the end of the awaited sound. It can still lead to GagComplete if the actor is
  // otherwise idle.
  m_pActor->DestroyRegInstance(*this);
  return 0;
}

void RegistryInstance::SoundEventCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  auto* instance = reinterpret_cast<RegistryInstance*>(entry->GetCallbackData(0));
  auto* actor = reinterpret_cast<IGagActor*>(entry->GetCallbackData(1));
  bool interfaceBus = uint32_t(entry->GetCallbackData(2)) == kInterfaceBus;
  if (code == Velmora::SOUND_CB_START) {
    if (entry->GetCategory() == kDialogueCategory) ActivateBus(kDialogueBus, 7);
    if (interfaceBus) ActivateBus(kInterfaceBus, 5);
    SubtitleHandler::DisplaySubtitle(entry->GetAliasCRC());
    return;
  }
  if (code != Velmora::SOUND_CB_END) return;
  // Undoes the start branch with the same bus and number pairs, so the two branches must be
  // changed together.
  if (entry->GetCategory() == kDialogueCategory) DeactivateBus(kDialogueBus, 7);
  if (interfaceBus) DeactivateBus(kInterfaceBus, 5);
  // Must stay last: it frees the instance and may start the next action before it returns.
  actor->DestroyRegInstance(*instance);
}

// ---- MessageWaiter

MessageWaiter::MessageWaiter(IGagActor& actor, uint32_t messageId, const FlexPropList* groups)
    : m_messageId(messageId), m_pGroups(groups), m_pActor(&actor) {
  // Registers only after the id and groups are set, since events can reach the receiver from here
  // on. The group list is borrowed and must outlive the waiter.
  EventReceivers::Add(*this);
}

MessageWaiter::~MessageWaiter() { EventReceivers::Remove(*this); }

void MessageWaiter::HandleEventOrMessage(IEvent& event) {
  if (event.GetUID() == m_messageId) m_pActor->MessageWasReceived(this);  // deletes this waiter
}

int MessageWaiter::GetNumBroadcastGroups() const { return m_pGroups ? m_pGroups->GetCount() : 0; }

uint32_t MessageWaiter::GetBroadcastGroup(int i) const {
  return (m_pGroups && i >= 0 && i < m_pGroups->GetCount()) ? m_pGroups->Get(i) : 0;
}

// ---- IGagActor

IGagActor::~IGagActor() {
  // Instances observe their objects and sounds call back into them: none may outlive the actor.
  for (auto& instance : m_registered)
    if (instance->m_kind == RegistryInstance::KIND_SOUND_PLAYING)
      Velmora::SoundMan::Instance().RemoveSound(instance->m_soundHandle);
}

// Frees the entry without advancing or completing the gag. An instance that is not in the list is
// ignored.
void IGagActor::Remove(RegistryInstance& instance) {
  for (auto it = m_registered.begin(); it != m_registered.end(); ++it)
    if (it->get() == &instance) {
      m_registered.erase(it);
      return;
    }
}

void IGagActor::DestroyRegInstance(RegistryInstance& instance) {
  bool waited = false;
  // Decided before Remove, because the instance is gone afterwards. If handle 12 is awaited and 9
  // ends, the entry is only dropped; when 12 ends, the wait is cleared and the gag moves on.
  if (instance.m_kind == RegistryInstance::KIND_SOUND_PLAYING && m_waitSound != 0 &&
      instance.m_soundHandle == m_waitSound) {
    // Cleared before NextAction runs, so a new wait set by that action is kept.
    m_waitSound = 0;
    waited = true;
  }
  Remove(instance);
  if (waited)
    NextAction();
  else if (IsComplete())
    GagComplete();
}

void IGagActor::OnScriptedGagStart(IEvent* event) {
  if (!event || !event->GetData()) return;
  StartGag(*static_cast<CScriptedGag*>(const_cast<void*>(event->GetData())), 0);
}

void IGagActor::OnNextAction(IEvent* /*event*/) { NextAction(); }

void IGagActor::StartGag(const char* name, int index) { StartGag(int(Qel::CRC32::CalcString(name)), index); }

void IGagActor::StartGag(int nameCrc, int index) {
  // An unknown name leaves the current gag and its wait untouched.
  if (CScriptedGag* gag = CScriptedGag::FindGag(uint32_t(nameCrc))) StartGag(*gag, index);
}

void IGagActor::StartGag(CScriptedGag& gag, int index) {
  // A sound awaited by the previous gag may still be playing; its end must not advance the new
  // one.
  m_waitSound = 0;
  SetCurrentGag(gag, index);
  gag.StartAction(*this, m_currentIndex);
}

void IGagActor::NextAction() {
  if (m_pCurrentGag && m_currentIndex != -1) m_pCurrentGag->NextAction(*this, m_currentIndex);
}

// Leaves registered entries alone. If two effects remain, losing the first changes nothing more,
// and losing the second makes IsComplete true, so DestroyRegInstance calls GagComplete.
void IGagActor::EndGag() {
  m_waitSound = 0;
  m_currentIndex = -1;
  m_pCurrentGag = nullptr;
}

void IGagActor::SetCurrentGag(CScriptedGag& gag, int index) {
  m_pCurrentGag = &gag;
  m_currentIndex = index;
}

bool IGagActor::IsComplete() const { return m_waitSound == 0 && m_registered.empty() && m_currentIndex == -1; }

void IGagActor::NextActionWaitForMessage(int messageId, const FlexPropList* groups) {
  // The new waiter is built and registered before the assignment destroys the old one.
  m_pMessageWaiter = std::make_unique<MessageWaiter>(*this, uint32_t(messageId), groups);
}

void IGagActor::MessageWasReceived(const MessageWaiter* waiter) {
  if (waiter != m_pMessageWaiter.get()) return;
  // Reset before NextAction, which may install a new waiter that a later reset would destroy. The
  // parameter dangles from here on.
  m_pMessageWaiter.reset();
  NextAction();
}

void IGagActor::RegisterParticle(uint32_t id, IParticleSystem& particle) {
  m_registered.push_back(std::make_unique<RegistryInstance>(*this, id, particle));
}

void IGagActor::RegisterAnimLight(uint32_t id, CAnimLight& light) {
  m_registered.push_back(std::make_unique<RegistryInstance>(*this, id, light));
}

RegistryInstance* IGagActor::PreRegisterSound(uint32_t id) {
  m_registered.push_back(std::make_unique<RegistryInstance>(*this, id));
  // The entry lives on the heap, so this pointer stays valid while others are added or removed,
  // until the instance itself is destroyed.
  return m_registered.back().get();
}

IParticleSystem* IGagActor::UnregisterParticle(uint32_t id) {
  for (auto& instance : m_registered)
    if (instance->m_kind == RegistryInstance::KIND_PARTICLE && instance->m_id == id) {
      // Read before Remove frees the entry. The particle system is handed back still running and
      // no longer observed for this entry.
      IParticleSystem* particle = instance->m_pParticle;
      Remove(*instance);
      return particle;
    }
  return nullptr;
}

CAnimLight* IGagActor::UnregisterAnimLight(uint32_t id) {
  for (auto& instance : m_registered)
    if (instance->m_kind == RegistryInstance::KIND_ANIM_LIGHT && instance->m_id == id) {
      CAnimLight* light = instance->m_pLight;
      Remove(*instance);
      return light;
    }
  return nullptr;
}

void IGagActor::StopSound(uint32_t id) {
  for (auto& instance : m_registered)
    if (instance->m_id == id) {
      Velmora::SoundMan::Instance().RemoveSound(instance->m_soundHandle);
      Remove(*instance);
      return;
    }
}

void IGagActor::KillAllRegistered() {
  // Works on a local list, so a destruction notice raised inside the loop finds nothing in
  // m_registered and cannot erase the entry in use.
  auto registered = std::move(m_registered);
  m_registered.clear();
  for (auto& instance : registered) {
    switch (instance->m_kind) {
      case RegistryInstance::KIND_PARTICLE:
        if (instance->m_pParticle) instance->m_pParticle->DeActivate();
        break;
      case RegistryInstance::KIND_ANIM_LIGHT:
        if (instance->m_pLight) CAnimLightManager::DestroyAnimLight(*instance->m_pLight);
        break;
      case RegistryInstance::KIND_SOUND_PLAYING:
        Velmora::SoundMan::Instance().RemoveSound(instance->m_soundHandle);
        break;
      // A reserved sound has not started, so there is nothing to stop.
      default:
        break;
    }
  }
}
