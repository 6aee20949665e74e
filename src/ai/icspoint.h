#pragma once
// The level object that owns an ambient scene's rig: a spot where a soldier plays a short scene
// (leaning on a wall, talking, smoking). It makes its rig when activated, answers the scene
// tactics' query for itself, plays messages and a sound when a soldier enters or leaves the scene,
// lets the soldier's head follow the player while it talks, and arms itself again after a delay
// or disables itself after one use. A lean state machine: Inactive, Active, Disabled (final).

#include <cstdint>

#include "ai/runtimerig.h"
#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/lsmcontextbase.h"
#include "corelib/math_vector.h"
#include "scene/weakptr.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class CSoldierObject;

namespace AI::RuntimeRig {

namespace ICSEvent {
inline constexpr uint32_t kInit = 1;
inline constexpr uint32_t kActivate = 0x4f1066fb;    // "Activate"
inline constexpr uint32_t kDeactivate = 0xb16bd083;  // "Deactivate"
inline constexpr uint32_t kDisable = 0x80f874cd;     // "Disable"
inline constexpr uint32_t kPlay = 0xfebb7184;        // "Play"
inline constexpr uint32_t kEvent01 = 0xe8869a14;
inline constexpr uint32_t kEvent02 = 0x718fcbae;
inline constexpr uint32_t kEvent03 = 0x0688fb38;
inline constexpr uint32_t kEvent04 = 0x98ec6e9b;
inline constexpr uint32_t kEvent05 = 0xefeb5e0d;
}  // namespace ICSEvent

namespace ICSKey {
inline constexpr uint32_t kRuntimeRig = 0x7369cabc;  // "RuntimeRig": the rig definition's name
inline constexpr uint32_t kDisableAfterUse = 0x6672b460;
inline constexpr uint32_t kLoop = 0x016db2d0;  // "Loop"
inline constexpr uint32_t kWaitForPlay = 0x5e695e6b;
inline constexpr uint32_t kReactivationDelay = 0x9bdb212c;  // seconds
inline constexpr uint32_t kLipSync = 0x65b3fb76;
inline constexpr uint32_t kStartActive = 0x3543808e;
inline constexpr uint32_t kGroups = 0x78685a2b;
// A soldier's own groups, on its level object.
inline constexpr uint32_t kSoldierGroups = 0xac016bc1;
}  // namespace ICSKey

// The (groups, messages, sound) keys of each moment that sends messages.
struct ICSMessageKeys {
  uint32_t groups, messages, sound;
};
inline constexpr ICSMessageKeys kICSEnterKeys{0xf2be3c91, 0x219931c1, 0x54244391};
inline constexpr ICSMessageKeys kICSExitKeys{0x34133109, 0x24207560, 0x519d0730};
inline constexpr ICSMessageKeys kICSEventKeys[5] = {{0x70ef3faa, 0x655e70bd, 0x10e302ed},
                                                    {0x4962036f, 0x54b66a20, 0x210b1870},
                                                    {0x5e19172c, 0xf2c16194, 0x877c13c4},
                                                    {0x3a787ae5, 0x37665f1a, 0x42db2d4a},
                                                    {0x2d036ea6, 0x911154ae, 0xe4ac26fe}};

// The class name's CRC ("ICSPoint").
inline constexpr uint32_t kICSPointClass = 0x1c4f382f;

class ICSPoint : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  // Starts Inactive, filed with the event receivers. A null object reads no properties.
  explicit ICSPoint(BSObject* object);
  // Its rig goes with it, deaf to the rig's last events.
  ~ICSPoint() override;

  // An empty list of the point's groups admits every soldier; otherwise any of the soldier's
  // groups must be listed.
  bool DoesGroupMatch(const FlexPropList* soldierGroups) const;
  void SendMessagesToGroups(uint32_t groupsKey, uint32_t messagesKey, uint32_t soundKey);
  // The local player's visual aim point, as this point's soldier sees it; `out` is left as it is
  // without a player. Marks the point as tracking.
  void GetTrackingTargetPosition(CVector3& out) const;

  // Null too once the rig manager's reset has destroyed the rig; the next activation makes one.
  IRigInstance* GetRig() const { return m_rig.Get(); }
  CSoldierObject* GetSoldier() const { return m_soldier.Get(); }
  uint32_t GetRigDefinition() const { return m_rigDefinition; }
  bool IsDisabledAfterUse() const { return m_disableAfterUse; }
  bool IsLooping() const { return m_loop; }
  bool IsPlayPending() const { return m_playPending; }
  bool IsTracking() const { return m_tracking; }
  float GetReactivationDelay() const { return m_reactivationDelay; }

  static const State s_AllStates, s_Inactive, s_Active, s_Disabled;
  static const Transition s_InactiveTransitions[], s_ActiveTransitions[];

 private:
  using Context = LeanStateMachine::IContext;
  static ICSPoint& Self(Context& c) { return static_cast<ICSPoint&>(c); }
  FlexProp Prop() const;
  void Post(uint32_t id);
  void ClearSoldierTalk();
  void DestroyRig();

  static void OnInit(Context& c, const IEvent& e, const Transition& t);
  static void OnActivate(Context& c, const IEvent& e, const Transition& t);
  static void OnDeactivate(Context& c, const IEvent& e, const Transition& t);
  static void OnNpcEnterICS(Context& c, const IEvent& e, const Transition& t);
  static void OnNpcExitICS(Context& c, const IEvent& e, const Transition& t);
  static void OnQueryIcs(Context& c, const IEvent& e, const Transition& t);
  static void OnPlay(Context& c, const IEvent& e, const Transition& t);
  template <int N>
  static void OnEvent(Context& c, const IEvent& e, const Transition& t);

  ESM::Timer m_timer;
  // Watched: a restart destroys every rig made at run time before it frees the level objects.
  RigHandle m_rig;
  uint32_t m_rigDefinition = 0;
  bool m_disableAfterUse = false;
  bool m_loop = false;
  bool m_waitForPlay = false;
  bool m_playPending = false;
  float m_reactivationDelay = 0.0f;  // frames
  mutable bool m_tracking = false;
  bool m_lipSync = false;
  // Watched, so a soldier whose object went is never touched.
  WeakPtr<CSoldierObject, SUBJECT_DESTROYED> m_soldier;
};

// The level-object class callback: message 0 makes the point and files it with the object's
// state machines, message 1 deletes it. Always true.
bool ICSPointCreator(BSObject* object, uint32_t classId, BSObjectCallbackMsg msg, void* data);

}  // namespace AI::RuntimeRig
