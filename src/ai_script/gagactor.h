#pragma once
// The playing side of scripted gags: the actor interface that a level object implements to
// run a gag, the instances (particle systems, animated lights, sounds) a gag made and the
// actor must wait out, and the receiver that waits for a message.

#include <cstdint>
#include <list>
#include <memory>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "scene/observer.h"
#include "sound/soundaliasevent.h"
#include "statemachine/eventreceiver.h"

class BSObject;
class CAnimLight;
class CScriptedGag;
class IGagActor;
class IParticleSystem;
class SceneNode;
struct FlexPropList;

namespace MeshActor {
class Instance;
}

class RegistryInstance : public IBasicObserver {
 public:
  enum Kind : uint8_t { KIND_SOUND_RESERVED = 0, KIND_PARTICLE = 1, KIND_ANIM_LIGHT = 2, KIND_SOUND_PLAYING = 3 };

  class Owner {
   public:
    virtual ~Owner() = default;
  };

  RegistryInstance(IGagActor& actor, uint32_t id, IParticleSystem& particle);
  RegistryInstance(IGagActor& actor, uint32_t id, CAnimLight& light);
  RegistryInstance(IGagActor& actor, uint32_t id);  // a sound, until it starts

  void HandleEvent(ISubject* subject, ESubjectEvent event) override;
  // Starts the sound as this instance (on `bus`). A sound that cannot start is removed from
  // the actor at once: the instance is destroyed before this returns 0. Else the handle.
  uint32_t SetupAndSendEvent(SoundAliasEvent& event, uint32_t bus);
  static void SoundEventCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);

  Kind m_kind;
  uint32_t m_id;
  IGagActor* m_pActor;
  IParticleSystem* m_pParticle = nullptr;
  CAnimLight* m_pLight = nullptr;
  uint32_t m_soundHandle = 0;
};

class MessageWaiter : public IEventReceiver {
 public:
  // Registers with the event receivers under the groups (everyone without a list).
  MessageWaiter(IGagActor& actor, uint32_t messageId, const FlexPropList* groups);
  ~MessageWaiter() override;

  void HandleEventOrMessage(IEvent& event) override;
  int GetNumBroadcastGroups() const override;
  uint32_t GetBroadcastGroup(int i) const override;

  uint32_t m_messageId;
  const FlexPropList* m_pGroups;
  IGagActor* m_pActor;
};

class IGagActor {
 public:
  IGagActor() = default;
  IGagActor(const IGagActor&) = delete;
  IGagActor& operator=(const IGagActor&) = delete;
  virtual ~IGagActor();

  // Drops the instance (its object was destroyed, its sound ended or failed to start); the
  // gag goes on when it was the sound being waited for.
  virtual void DestroyRegInstance(RegistryInstance& instance);
  // Starts the gag carried as the event's data (a CScriptedGag) at index 0.
  virtual void OnScriptedGagStart(IEvent* event);
  virtual void OnNextAction(IEvent* event);
  virtual void StartGag(const char* name, int index);
  virtual void StartGag(CScriptedGag& gag, int index);
  virtual void StartGag(int nameCrc, int index);
  virtual void StopGag() = 0;
  virtual void GagComplete() {}
  virtual void NextAction();
  virtual IEventReceiver* GetEventReceiver() = 0;
  virtual MeshActor::Instance* GetMeshActor() { return nullptr; }
  virtual SceneNode* GetSceneNode() { return nullptr; }
  virtual BSObject* GetBSObject() { return nullptr; }
  virtual void GetPosition(CVector3& out) = 0;
  virtual void GetMatrix(CMatrix& out) = 0;
  // Calls NextAction after that many frames.
  virtual void NextActionDelayed(float frames) = 0;

  void EndGag();
  void SetCurrentGag(CScriptedGag& gag, int index);
  // No sound waited for, nothing registered and no gag running.
  bool IsComplete() const;
  void NextActionWaitForSound(uint32_t handle) { m_waitSound = handle; }
  // Replaces any earlier waiter.
  void NextActionWaitForMessage(int messageId, const FlexPropList* groups);
  void MessageWasReceived(const MessageWaiter* waiter);

  void RegisterParticle(uint32_t id, IParticleSystem& particle);
  void RegisterAnimLight(uint32_t id, CAnimLight& light);
  // The new sound instance, or null when none could be made.
  RegistryInstance* PreRegisterSound(uint32_t id);
  // The object of the first instance of that kind and id (removed), or null.
  IParticleSystem* UnregisterParticle(uint32_t id);
  CAnimLight* UnregisterAnimLight(uint32_t id);
  void StopSound(uint32_t id);
  // Removes every instance, ending its effect, light or sound; the actor is not told.
  void KillAllRegistered();

  CScriptedGag* GetCurrentGag() const { return m_pCurrentGag; }
  int GetCurrentIndex() const { return m_currentIndex; }
  int& CurrentIndex() { return m_currentIndex; }
  uint32_t GetWaitSound() const { return m_waitSound; }
  const MessageWaiter* GetMessageWaiter() const { return m_pMessageWaiter.get(); }
  int GetNumRegistered() const { return int(m_registered.size()); }

 private:
  void Remove(RegistryInstance& instance);

  CScriptedGag* m_pCurrentGag = nullptr;
  int m_currentIndex = -1;
  uint32_t m_waitSound = 0;
  std::unique_ptr<MessageWaiter> m_pMessageWaiter;
  std::list<std::unique_ptr<RegistryInstance>> m_registered;
};
