#pragma once
// Smart-object definitions: what a placed smart object looks like, how it collides and which
// events move it from state to state, all read from the level's resource stream (see
// definitionhandler.h). A definition lists states; a state carries its properties, meshes,
// levels of detail and transitions; hit-point thresholds turn damage into events. Records
// belong to their handlers' arrays and live until the level's DeleteDefinitions; the lists
// here hold non-owning pointers into those arrays.

#include <cstdint>
#include <memory>
#include <vector>

#include "statemachine/leanstatemachine.h"
#include "staticmesh/staticmesh.h"

class MotionData;
class ShapeFile;

namespace Dornal::Character {
class SkeletonData;
}
namespace Dornal::Anim::Pose {
class Mesh;
}

namespace SmartObject {

class DefinitionHandler;
class StateHandler;
class StateTransitionHandler;
class LODLevelHandler;
class HitPointThresholdHandler;

// Physical, render and AI properties of one state.
class Properties {
 public:
  enum AnimationEndMode : uint8_t { kEndOnce = 0, kEndLoop = 1, kEndPingPong = 2 };
  enum CollisionShape : uint8_t { kShapeSphere = 0, kShapeCapsule = 1, kShapeBox = 2, kShapeCustom = 3 };
  enum Team : uint8_t { kTeamNeutral = 0, kTeamAllies = 1, kTeamAxis = 2 };
  enum Flags : uint16_t {
    kFlagCollision = 0x001,
    kFlagPhysKit = 0x002,  // a dynamic body; otherwise key-framed
    kFlagDynamicLighting = 0x008,
    kFlagIrradianceLighting = 0x010,
    kFlagInitialState = 0x080,  // read by the fix-up only
    kFlagTargetable = 0x100,
    kFlagDisableAStar = 0x200,
    kFlagShootThrough = 0x400,  // bullets pass on after hitting it
  };
  static constexpr int32_t kNoCollisionId = 255;

  virtual ~Properties() = default;

  float GetMass() const { return m_mass; }
  float GetFriction() const { return m_friction; }
  float GetRestitution() const { return m_restitution; }
  // An EClsnId value; 255 collides with nothing.
  int32_t GetCollisionId() const { return m_collisionId; }
  uint32_t GetCollisionShapeDef() const { return m_collisionShapeDef; }
  uint8_t GetAnimationEndMode() const { return m_animationEndMode; }
  uint8_t GetCollisionShape() const { return m_collisionShape; }
  uint8_t GetTeam() const { return m_team; }
  uint16_t GetFlags() const { return m_flags; }
  // The state's root motion, or null.
  MotionData* GetMotionData() const { return m_pMotionData; }
  // Event sent when the root motion ends; 0 = none.
  uint32_t GetAnimationEndMessage() const { return m_animationEndMessage; }
  // AI runtime rig collection id; 0 = none.
  uint32_t GetRigCollisionId() const { return m_rigCollectionId; }

  int IsCollisionEnabled() const { return Flag(kFlagCollision); }
  int IsControlledByPhysKit() const { return Flag(kFlagPhysKit); }
  int ReceivesDynamicLighting() const { return Flag(kFlagDynamicLighting); }
  int ReceivesIrradianceLighting() const { return Flag(kFlagIrradianceLighting); }
  int IsInitialState() const { return Flag(kFlagInitialState); }
  int IsTargetable() const { return Flag(kFlagTargetable); }
  int DisablesAStar() const { return Flag(kFlagDisableAStar); }
  int IsShootThrough() const { return Flag(kFlagShootThrough); }

 private:
  friend class StateHandler;
  int Flag(uint16_t bit) const { return (m_flags & bit) ? 1 : 0; }

  float m_mass = 1.0f;
  float m_friction = 1.0f;
  float m_restitution = 0.0f;
  int32_t m_collisionId = kNoCollisionId;
  uint32_t m_collisionShapeDef = 0;
  uint8_t m_animationEndMode = kEndOnce;
  uint8_t m_collisionShape = kShapeSphere;
  uint8_t m_team = kTeamNeutral;
  uint16_t m_flags = 0;
  MotionData* m_pMotionData = nullptr;
  uint32_t m_animationEndMessage = 0;
  uint32_t m_rigCollectionId = 0;
};

class HitPointThresholdEvent {
 public:
  uint32_t GetID() const { return m_id; }
  // Percent of the definition's hit points as a fraction (50 gives 0.5).
  float GetThreshold() const { return float(m_threshold) * 0.01f; }
  uint32_t GetEventNameCRC() const { return m_eventNameCRC; }

 private:
  friend class HitPointThresholdHandler;
  friend class DefinitionHandler;

  uint32_t m_id = 0;
  uint32_t m_threshold = 0;
  uint32_t m_eventNameCRC = 0;
};

class State {
 public:
  enum MeshType : int32_t { kMeshRigid = 0, kMeshSkinned = 1, kMeshNone = 2 };

  class Transition {
   public:
    Transition() = default;
    ~Transition();
    Transition(const Transition&) = delete;
    Transition& operator=(const Transition&) = delete;

    uint32_t GetID() const { return m_id; }
    // The state it leads to; never null once linked (unresolved targets are left out of the
    // run-time machine).
    State* GetTransitionToState() const { return m_pTransitionToState; }
    uint32_t GetEventNameCRC() const { return m_eventNameCRC; }
    // Action statements, one per line, lines joined by a single '\n'; null when none.
    const char* GetAction() const { return m_action; }

   private:
    friend class StateTransitionHandler;

    uint32_t m_id = 0;
    State* m_pTransitionToState = nullptr;
    uint32_t m_eventNameCRC = 0;
    char* m_action = nullptr;  // owned
  };

  class LOD {
   public:
    LOD() = default;
    ~LOD();
    LOD(const LOD&) = delete;
    LOD& operator=(const LOD&) = delete;

    uint32_t GetID() const { return m_id; }
    // Rigid mesh data (an asset of the stream), or null.
    void* GetMeshData() const { return m_pMeshData; }
    uint32_t GetMeshDataSize() const { return m_meshDataSize; }
    const CStaticMesh& GetStaticMesh() const { return m_staticMesh; }
    // A new reference to the skinned mesh, or null.
    std::shared_ptr<Dornal::Anim::Pose::Mesh> GetSkeletalMesh() const { return m_skeletalMesh; }
    int32_t GetSkeletalMeshDataSize() const { return m_skeletalMeshDataSize; }
    int GetNumberOfTextures() const { return int(m_textures.size()); }
    // Null when i is out of range.
    ShapeFile* GetTexture(int i) const;

   private:
    friend class LODLevelHandler;

    void* m_pMeshData = nullptr;
    uint32_t m_meshDataSize = 0;
    CStaticMesh m_staticMesh;
    uint32_t m_id = 0;
    std::shared_ptr<Dornal::Anim::Pose::Mesh> m_skeletalMesh;
    int32_t m_skeletalMeshDataSize = 0;
    std::vector<ShapeFile*> m_textures;
  };

  State() = default;
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  uint32_t GetID() const { return m_id; }
  const Properties& GetProperties() const { return m_properties; }
  // The run-time state built by InitializeLSMState (owned), or null before that.
  DynamicLeanStateMachine::State* GetLSMState() const { return m_pLSMState.get(); }
  int32_t GetMeshType() const { return m_meshType; }
  const Dornal::Character::SkeletonData* GetSkeletonData() const { return m_pSkeletonData; }
  int32_t GetSkeletonDataSize() const { return m_skeletonDataSize; }
  // The state's own rigid mesh data, or null.
  void* GetMeshData() const { return m_pMeshData; }
  uint32_t GetMeshDataSize() const { return m_meshDataSize; }
  const CStaticMesh& GetStaticMesh() const { return m_staticMesh; }

  int GetNumberOfTransitions() const { return int(m_transitionList.size()); }
  // Null when i is out of range.
  Transition* GetTransition(int i) const;
  int GetNumberOfLODs() const { return int(m_lodList.size()); }
  // Null when i is out of range.
  LOD* GetLOD(int i) const;

  // Builds the run-time state (named "Unknown", user data this state) once: a state listed by
  // two definitions keeps the one that other states' transitions already lead to.
  void InitializeLSMState();
  // (Re)fills the run-time state's transitions: one per transition whose target has a run-time
  // state (others are left out with a debug print), then the instance-pointer query on
  // 0x4f54ed00. Needs InitializeLSMState of every target first.
  void InitializeLSMTransitions();

 private:
  friend class StateHandler;

  std::vector<Transition*> m_transitionList;
  std::vector<LOD*> m_lodList;
  Properties m_properties;
  uint32_t m_id = 0;
  int32_t m_meshType = kMeshNone;
  const Dornal::Character::SkeletonData* m_pSkeletonData = nullptr;
  int32_t m_skeletonDataSize = 0;
  void* m_pMeshData = nullptr;
  uint32_t m_meshDataSize = 0;
  CStaticMesh m_staticMesh;
  std::unique_ptr<DynamicLeanStateMachine::State> m_pLSMState;
};

class Definition {
 public:
  static constexpr float kDefaultFadeOutDistance = 40.0f;
  // The rigid look has faded out completely this far beyond the fade-out distance.
  static constexpr float kFadeOutLength = 10.0f;

  uint32_t GetCRC() const { return m_crc; }
  uint32_t GetHitPoints() const { return m_hitPoints; }
  // Damage of at most this amount is ignored.
  uint16_t GetMinimumHit() const { return m_minimumHit; }
  float GetFadeOutDistance() const { return m_fadeOutDistance; }

  int GetNumberOfStates() const { return int(m_stateList.size()); }
  // Null when i is out of range.
  State* GetState(int i) const;
  // The state flagged initial (the last flagged one of the list), else the first state; null
  // for a definition without states.
  State* GetInitialState() const;

  // Sorted by threshold, lowest first.
  int GetNumberOfHitPointThresholdEvents() const { return int(m_thresholdEvents.size()); }
  // Null when i is out of range.
  HitPointThresholdEvent* GetHitPointThresholdEvent(int i) const;

  // Builds the run-time states of every state, then their transitions.
  void Initialize();

 private:
  friend class DefinitionHandler;

  uint32_t m_crc = 0;
  uint32_t m_hitPoints = 0;
  uint16_t m_minimumHit = 0;
  float m_fadeOutDistance = kDefaultFadeOutDistance;
  State* m_pInitialState = nullptr;
  std::vector<State*> m_stateList;
  std::vector<HitPointThresholdEvent*> m_thresholdEvents;
};

class Instance;

// The context of every machine that runs a definition's run-time states: the instance derives
// from it (it is the instance's LeanStateMachine::IContext base). The states' actions reach
// the instance through it, so definitions need nothing else of the instance.
class IStateContext : public LeanStateMachine::IContext {
 public:
  // The machine has entered a state (enter action of the run-time state).
  virtual void EnteredState(State* state) = 0;
  // A transition has fired; runs its action statements.
  virtual void StateTransition(State::Transition* transition) = 0;
  // The instance behind the machine (answer to the instance-pointer query).
  virtual Instance* GetInstance() = 0;
};

// Event id of the instance-pointer query: the CRC-32 of "SmartObjectGetPointer". Its data is a
// pointer-sized slot that receives the SmartObject::Instance * behind the machine.
inline constexpr uint32_t kGetPointerEventId = 0x4f54ed00;

// Actions of the run-time states. The context must be an IStateContext; any other context is
// ignored with a debug print.
// Enter action: the instance enters the target's SmartObject::State.
void Action_SmartObjectStateEnter(LeanStateMachine::IContext& context, const IEvent& event,
                                  const LeanStateMachine::Transition& transition);
// Exit action: nothing.
void Action_SmartObjectDoNothing(LeanStateMachine::IContext& context, const IEvent& event,
                                 const LeanStateMachine::Transition& transition);
// Runs the SmartObject::State::Transition in the record's user data on the instance.
void Action_SmartObjectTransition(LeanStateMachine::IContext& context, const IEvent& event,
                                  const LeanStateMachine::Transition& transition);
// Writes the instance's address into the slot the event's GetData() gives (nothing when null).
void Action_SmartObjectGetPointer(LeanStateMachine::IContext& context, const IEvent& event,
                                  const LeanStateMachine::Transition& transition);

}  // namespace SmartObject
