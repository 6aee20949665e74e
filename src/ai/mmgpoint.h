#pragma once
// The level object that stands for a mounted machine gun: it shows the gun's static objects, owns
// the gun's rig through which soldiers find and man it, offers the player the action of taking
// it, and switches between a soldier, the player and nobody at the gun. A lean state machine:
// Inactive, Active, Mounted (a soldier or the player on the gun), Disabled (final).

#include <cstdint>

#include "ai/mmgmanager.h"
#include "ai/runtimerig.h"
#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/lsmcontextbase.h"
#include "player/mountedgun.h"
#include "scene/weakptr.h"
#include "statemachine/leanstatemachine.h"

class CStaticObject;
class IAvatarContext;
class SoldierAI;

namespace AI::RuntimeRig {

namespace MMGEvent {
inline constexpr uint32_t kInit = 1;
inline constexpr uint32_t kActivate = 0x4f1066fb;    // "Activate"
inline constexpr uint32_t kDeactivate = 0xb16bd083;  // "Deactivate"
inline constexpr uint32_t kDisable = 0x80f874cd;     // "Disable"
inline constexpr uint32_t kMount = 0xfb28d507;       // "Mount": the player takes the gun
inline constexpr uint32_t kPlayerEnteredVolume = 71;
inline constexpr uint32_t kPlayerLeftVolume = 72;
inline constexpr uint32_t kPlayerTakenOff = 0x5f2555d5;     // death or a forced detach
inline constexpr uint32_t kPlayerAsksToLeave = 0xa7a66839;  // the action button while on the gun
}  // namespace MMGEvent

namespace MMGKey {
inline constexpr uint32_t kDefinition = 0x276d2c08;  // "Definition": the gun's definition by name
inline constexpr uint32_t kYawLimitPositive = 0x792b3ba2;
inline constexpr uint32_t kYawLimitNegative = 0xcf781266;
inline constexpr uint32_t kPitchLimitPositive = 0xf44d9057;
inline constexpr uint32_t kPitchLimitNegative = 0x7187c9bc;
inline constexpr uint32_t kStartActive = 0x3543808e;
inline constexpr uint32_t kGroups = 0x78685a2b;
}  // namespace MMGKey

// The (groups, messages, once) keys of each occasion that sends messages; a true once-property
// limits the occasion's messages to its first time.
struct MMGMessageKeys {
  uint32_t groups, messages, once;
};
inline constexpr MMGMessageKeys kMMGNpcEnterKeys{0x1e82c2f4, 0x88541376, 0x93285144};
inline constexpr MMGMessageKeys kMMGNpcExitKeys{0x0b3c6727, 0xd9c218fe, 0xf7a0cb19};
inline constexpr MMGMessageKeys kMMGMountKeys{0xf9b3fbb3, 0x34123e0d, 0x1a3c114a};
inline constexpr MMGMessageKeys kMMGDismountKeys{0x21b37105, 0x3ef321b9, 0x179d7de2};

// The class name's CRC ("MMGPoint").
inline constexpr uint32_t kMMGPointClass = 0x507d0d05;

class MMGPoint : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  // A limit given as 0 reads as these, degrees.
  static constexpr float kDefaultYawLimit = 60.0f;
  static constexpr float kDefaultPitchLimit = 40.0f;
  // The action offered to the player: its kind, priority, prompt text, icon and the cone (120
  // degrees) the player must stand in, in front of the gun.
  static constexpr int32_t kCSAType = 7;
  static constexpr uint32_t kCSAPriority = 6;
  static constexpr int32_t kCSAPromptString = int32_t(0xa4dc7863);
  static constexpr uint32_t kCSAIcon = 0x3e4467b9;
  static constexpr float kCSAConeAngle = 2.0943954f;
  // Where a soldier holds the gun, and the gun's attach point.
  static constexpr const char* kGunJoint = "JO_csw";
  static constexpr uint32_t kGunAttachPoint = 0x4c83c769;

  // Starts Inactive, filed with the event receivers. A null object reads no properties.
  explicit MMGPoint(BSObject* object);
  // Its rig goes with it, deaf first: no rig is ever left pointing at a point that went.
  ~MMGPoint() override;

  // An empty list of the point's groups admits every soldier; otherwise any of the soldier's
  // groups must be listed.
  bool DoesGroupMatch(const FlexPropList* soldierGroups) const;
  // The occasion's messages to its groups, unless its once-property is true and they went before.
  void SendMessageSet(const MMGMessageKeys& keys, bool& sent);

  // A soldier takes the gun: it holds the definition's weapon at the gun joint, fires from there
  // and slews the gun from where the gun points. Nothing without a soldier object or definition.
  void NPCMount(SoldierAI* soldier);
  // The soldier lets go of the gun and fires from its hand again.
  void NPCDismount(SoldierAI* soldier);
  // Nothing when the point has a rig already or no definition.
  void CreateRig();
  void DestroyRig();
  void CreateStaticObjects(uint32_t a, uint32_t b);
  void DestroyStaticOBjects();
  // A stops drawing, and B too when both is true.
  void HideStaticObjects(bool both);
  void ShowStaticObjects();
  // The action of taking the gun, offered to and withdrawn from the local player; nothing
  // without one.
  void AddCSA();
  void RemoveCSA();
  // The id the offer goes by: the CRC-32 of the level object's name.
  int32_t GetCSAId() const;

  // Null while the player holds the gun, before activation, or for a point without definition.
  IRigInstance* GetRig() const { return m_rig.Get(); }
  const MMGDefinition* GetDefinition() const { return m_definition; }
  CStaticObject* GetStaticObjectA() const { return m_staticA.Get(); }
  CStaticObject* GetStaticObjectB() const { return m_staticB.Get(); }
  // Degrees, the gun's traverse about its rig's orientation.
  float GetYawLimitPositive() const { return m_yawLimitPositive; }
  float GetYawLimitNegative() const { return m_yawLimitNegative; }
  float GetPitchLimitPositive() const { return m_pitchLimitPositive; }
  float GetPitchLimitNegative() const { return m_pitchLimitNegative; }
  bool IsPlayerInVolume() const { return m_playerInVolume; }
  // What the player mans once he takes the gun: its placement, its arcs and its events.
  IMountedGun* GetMountedGun() { return &m_gun; }

  static const State s_AllStates, s_Inactive, s_Active, s_Mounted, s_Disabled;
  static const Transition s_InactiveTransitions[], s_ActiveTransitions[], s_MountedTransitions[];

 private:
  // The gun as the player sees it: the point's level-object matrix, its yaw limits (the negative
  // one bounds the player's negative yaw, the positive one his positive yaw), and the point's own
  // state machine for the events he sends it.
  class Gun final : public IMountedGun {
   public:
    explicit Gun(MMGPoint& point) : m_point(point) {}
    void HandleEventOrMessage(IEvent& event) override { m_point.HandleEventOrMessage(event); }
    const CMatrix& GetGunMatrix() const override;
    float GetLeftLimit() const override { return m_point.m_yawLimitNegative; }
    float GetRightLimit() const override { return m_point.m_yawLimitPositive; }

   private:
    MMGPoint& m_point;
    mutable CMatrix m_matrix;
  };

  using Context = LeanStateMachine::IContext;
  static MMGPoint& Self(Context& c) { return static_cast<MMGPoint&>(c); }
  FlexProp Prop() const;
  void Post(uint32_t id);
  bool GetPlacement(CMatrix& out) const;
  // The local player's own rig controller; null without a local player.
  static RigController* PlayerRigController();
  // The rig is free, or held by the local player's own body rig.
  bool IsRigOfferable() const;

  static void Action_OnInit(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnActivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnDeactivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnLockMMG(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnUnlockMMG(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnNpcEnterMMG(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnNpcExitMMG(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnQueryMMG(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnterVolume(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExitVolume(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnMount(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnDismount(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerDeath(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CheckCanMount(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CheckCanDismount(Context& c, const IEvent& e, const Transition& t);

  // Watched: a restart destroys every rig made at run time before it frees the level objects.
  RigHandle m_rig;
  // Watched: a restart empties the static-object pools under the point.
  WeakPtr<CStaticObject> m_staticA;
  WeakPtr<CStaticObject> m_staticB;
  MMGDefinition* m_definition = nullptr;
  float m_yawLimitPositive = kDefaultYawLimit;
  float m_yawLimitNegative = kDefaultYawLimit;
  float m_pitchLimitPositive = kDefaultPitchLimit;
  float m_pitchLimitNegative = kDefaultPitchLimit;
  bool m_playerInVolume = false;
  Gun m_gun{*this};
  bool m_npcEnterSent = false;
  bool m_npcExitSent = false;
  bool m_mountSent = false;
  bool m_dismountSent = false;
};

// The level-object class callback: message 0 makes the point and files it with the object's
// state machines, message 1 deletes it. Always true.
bool MMGPointCreator(BSObject* object, uint32_t classId, BSObjectCallbackMsg msg, void* data);

}  // namespace AI::RuntimeRig
