#pragma once
// Four level objects written as handler states: the switch-level trigger, which names the next
// level and asks for the current one to end when the player enters; the broadcast zone, which
// remembers what is inside it and relays its groups' messages to each; the irradiance volume
// trigger, which switches the lighting of what enters or leaves to or from one of the level's
// light volumes; and the component test, which reacts to nothing. None answers for its level
// object, so each is filed under group 0 and hears only messages to everyone; volume events
// reach it through its level object.

#include <cstdint>
#include <list>

#include "ai_script/bsobject.h"
#include "ai_script/flexpropertystate.h"
#include "statemachine/esmstate.h"

class BSMessageEvent;

class SwitchLevelTrigger : public FlexPropertyStateRoot {
 public:
  static constexpr const char* kInitialState = "ActiveState";
  static constexpr uint32_t kNextLevel = 0xea0c9a57;

  class ActiveState : public FlexPropertyState {
   public:
    ESM_STATE_CRC(ActiveState)
    void RegisterEventHandlers() override;
    // The next level of the settings becomes `NextLevel` and the level is asked to end.
    void OnPlayerEnter(IEvent* event);
    static const ESM::EventHandlerTemplate<ActiveState> s_event_handlers[];
  };
  class InactiveState : public FlexPropertyState {
   public:
    ESM_STATE_CRC(InactiveState)
    void RegisterEventHandlers() override {}
  };

  explicit SwitchLevelTrigger(BSObject* object);
  ESM_STATE_CRC(SwitchLevelTrigger)
  void RegisterEventHandlers() override;
  void OnInit() override;
  void OnDisablePermanently(IEvent* event);
  static const ESM::EventHandlerTemplate<SwitchLevelTrigger> s_event_handlers[];

 private:
  ActiveState m_active;
  InactiveState m_inactive;
};

class BroadcastZone : public FlexPropertyStateRoot {
 public:
  explicit BroadcastZone(BSObject* object);
  ESM_STATE_CRC(BroadcastZone)
  void RegisterEventHandlers() override;
  // Remembering and forgetting come first; a message no handler took is relayed when it comes
  // from the zone's groups.
  void HandleEventOrMessage(IEvent& event) override;

  // Appends the object, even when it is already remembered.
  void RememberObject(BSObject* object);
  // Forgets every entry of the object.
  void ForgetObject(BSObject* object);
  // The message, with no sender, to each remembered object's own groups, straight to its state
  // machines; objects without them are passed over.
  void RebroadcastMessage(BSMessageEvent& message);
  int CountRemembered(const BSObject* object) const;

  void OnRememberSender(IEvent* event);
  void OnForgetSender(IEvent* event);
  static const ESM::EventHandlerTemplate<BroadcastZone> s_event_handlers[];

 private:
  bool IsFromZoneGroups(const BSMessageEvent& message) const;

  int32_t m_handled = 0;
  std::list<BSObject*> m_remembered;
};

class IrradianceVolumeTrigger : public FlexPropertyStateRoot {
 public:
  static constexpr const char* kInitialState = "ActiveState";
  static constexpr uint32_t kVolumeID = 0x12cbee6a;

  class ActiveState : public FlexPropertyState {
   public:
    ESM_STATE_CRC(ActiveState)
    void RegisterEventHandlers() override;
    void OnObjectEnter(IEvent* event);
    void OnObjectLeave(IEvent* event);
    static const ESM::EventHandlerTemplate<ActiveState> s_event_handlers[];

   private:
    uint16_t VolumeID() const;
  };
  class InactiveState : public FlexPropertyState {
   public:
    ESM_STATE_CRC(InactiveState)
    void RegisterEventHandlers() override {}
  };

  explicit IrradianceVolumeTrigger(BSObject* object);
  ESM_STATE_CRC(IrradianceVolumeTrigger)
  void RegisterEventHandlers() override;
  void OnInit() override;
  void OnDisablePermanently(IEvent* event);
  static const ESM::EventHandlerTemplate<IrradianceVolumeTrigger> s_event_handlers[];

 private:
  ActiveState m_active;
  InactiveState m_inactive;
};

class AIComponentTest : public FlexPropertyStateRoot {
 public:
  explicit AIComponentTest(BSObject* object);
  ESM_STATE_CRC(AIComponentTest)
  void RegisterEventHandlers() override {}
};

bool CreateSwitchLevelTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool CreateBroadcastZone(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool CreateIrradianceVolumeTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool CreateAIComponentTest(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 4.
int EventStateTriggers_ReferenceClasses();
