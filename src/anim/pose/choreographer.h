#pragma once
// A character's animation evaluator: one task context per skeleton partition, started by state
// and sub-state with automatic transitions, evaluated every frame into the shared output pose
// with fading weights between partitions, changed by the pose modifiers, stored into the
// skeleton, and the root's motion reported to the owner. What tasks meet while they evaluate
// (messages, event records, core poses, cycle ends) is routed here through Current().

#include <cstdint>
#include <map>

#include "anim/pose/characterstate_local.h"
#include "anim/pose/task.h"
#include "anim/reflexobserver_local.h"
#include "character/mask.h"
#include "character/opcode.h"
#include "character/posebuffer.h"
#include "character/resource.h"
#include "character/skeleton.h"
#include "character/state.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "scene/weakptr.h"

struct LuaScript;

namespace Dornal {

// Told when the task of the context it is given to reaches a message.
class Task {
 public:
  virtual ~Task() = default;
  virtual void HandleMessage() = 0;
};

}  // namespace Dornal

namespace Dornal::Anim::Pose {

class ChoreographerImpl;

// What a choreographer's owner gives it: the skeleton, the character's place, game variables and
// the evaluation of scripts and expressions.
class ChoreographerClient {
 public:
  virtual ~ChoreographerClient() = default;
  virtual Dornal::Character::Skeleton* GetSkeleton() = 0;
  virtual void GetPosition(CVector3& out) const = 0;
  // Heading, radians.
  virtual float GetOrientation() const = 0;
  virtual void SetPosition(const CVector3& position) = 0;
  virtual void SetOrientation(float heading) = 0;
  virtual void GetTMLocalToWorld(CMatrix& out) const = 0;
  // A named game variable, for names the reaction scripts do not define.
  virtual float GetValue(const char* name) const = 0;
  virtual int32_t EvaluateScript(const char* text, unsigned length, const char* name) = 0;
  virtual float EvaluateExpr(LuaScript& expression, const char* name) = 0;
};

// Told, every frame in which the task of a context it watches is not busy, which partition's it is.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void OnAnimationCycleEnd(const Dornal::Character::Skeleton::Partition* partition) = 0;
};

class Choreographer : public Dornal::Resource {
 public:
  using Partition = Dornal::Character::Skeleton::Partition;
  using ReflexObserver = Dornal::Reflex::IReflexObserver;

  // A partition's share of the pose fades in and out at this rate per second.
  static constexpr float kFadeRate = 8.0f;
  static constexpr int kContextDepth = 32;

  // The owner sets the skeleton afterwards.
  explicit Choreographer(ChoreographerClient* client = nullptr);
  ~Choreographer() override;
  Choreographer(const Choreographer&) = delete;
  Choreographer& operator=(const Choreographer&) = delete;

  ChoreographerClient* GetClient() const { return m_pClient; }
  void SetOpcodeHandler(Dornal::Character::Opcode::Handler* handler) { m_pOpcodeHandler = handler; }
  Dornal::Character::Skeleton* GetSkeleton() const { return m_pSkeleton; }
  void SetSkeleton(Dornal::Character::Skeleton* skeleton) { m_pSkeleton = skeleton; }
  CharacterState& GetCharacterState() { return m_state; }
  const CharacterState& GetCharacterState() const { return m_state; }
  // The core pose the character is in now; 0 none known.
  unsigned GetCurrentCorePose() const { return m_currentCorePose; }
  void SetCurrentCorePose(unsigned pose) { m_currentCorePose = pose; }

  // --- The context stack: task code reaches its character's choreographer through Current().

  // The top of the stack; null when it is empty.
  static Choreographer* Current();
  // Pushes the choreographer for its lifetime. A push past kContextDepth is refused (debug
  // print): Pushed() is then false, and the operation that asked does nothing.
  class Scope {
   public:
    explicit Scope(Choreographer* choreographer);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    bool Pushed() const { return m_pushed; }

   private:
    bool m_pushed;
  };
  // For code that evaluates tasks outside EvalPose (set-up, rig queries, locomotion); pairs do
  // not nest. A StartUse whose push is refused leaves StopUse nothing to pop.
  void StartUse();
  void StopUse();

  // --- Starting tasks. Each returns false (debug print), leaving the partition's task playing,
  // when the factory has no task for the pair.

  bool AddTask(unsigned state, unsigned substate, ReflexObserver* reflex, float blendTime);
  bool AddTask(unsigned state, unsigned substate, Observer* observer, const Partition* partition);
  // name: "state:substate"; the last colon (or colon pair) splits it, so "a:b:c" is sub-state c
  // of state "a:b". False for a state not loaded or a sub-state it does not have. Resets the
  // time scale to 1.
  bool AddTask(const char* name, Observer* observer, const Partition* partition, Dornal::Task* receiver, bool repeat,
               float blendTime);
  // The full-body context's task, as it is (no transition); nothing without that context.
  void AddTask(Pointer<Task> task);
  bool AddTaskInPartition(unsigned state, unsigned substate, Observer* observer, ReflexObserver* reflex,
                          const Partition* partition, Dornal::Task* receiver, bool repeat, float blendTime);
  // A context holding a null task, for a partition that has none yet.
  void AddNullTask(const Partition* partition, bool repeat);
  // The task that takes the partition from current to the pair's task: an authored transition
  // when the core poses connect through the motion graph, a blend over blendTime, or a cut.
  // Null (debug print) when the factory has no task for the pair.
  Pointer<Task> CreateTransitionTask(Pointer<Task> current, unsigned state, unsigned substate, float blendTime);

  // The partition's task becomes a ragdoll that takes over from it (modifiers are suspended until
  // StopRagdoll); when the level lacks a ragdoll prototype the task plays on (debug print).
  void SetRagdoll(const CVector3& origin, Observer* observer, bool impulseAllBodies, float bodyImpulse,
                  unsigned hitJoint, float hitImpulse, const Partition* partition);
  void SetRagdoll(const CVector3& origin, ReflexObserver* reflex, bool impulseAllBodies, float bodyImpulse,
                  unsigned hitJoint, float hitImpulse, const Partition* partition);
  void StopRagdoll() { m_modifiersSuspended = 0; }
  bool IsRagdoll() const { return m_modifiersSuspended != 0; }

  void Enable(const Partition* partition);
  void Disable(const Partition* partition);

  // --- Evaluation and queries.

  // The frame: every context's task into the output pose, the modifiers, the skeleton; the
  // root's translation and heading (radians) come back, zero when no context showed.
  void EvalPose(float dt, CVector3& rootTranslation, float& rootHeading);
  // The full-body context's task is busy; false without one.
  bool IsBusy();
  // The joints of the partition being evaluated, cut to the skeleton's level-of-detail joints
  // when the skeleton has them; null (all joints) when there is neither.
  const Mask* GetBoneMask();
  // The "JO_anchor" joint's place and heading in the output pose; the identity without it.
  void GetAnchorBoneTransform(CMatrix& out);
  // The root joint's translation and heading (radians) in pose.
  void ComputeRootDeltaTransform(const float* pose, CVector3& translation, float& heading) const;
  // The client's value of the expression; 0 without a client.
  float GetValue(LuaScript& expression);
  // GetValue while expression evaluation is on, else previous.
  float UpdateValue(LuaScript& expression, float previous);
  // Transitions switch it off while they evaluate the frozen poses they blend from.
  void SetExpressionEvaluation(bool on) { m_expressionEvaluation = on ? 1 : 0; }
  float GetTimeScale() const { return m_timeScale; }

  // --- What tasks report while they evaluate.

  // Tells the receiver of the context whose task is evaluating.
  void HandleMessage();
  // A core-pose record sets the current core pose; every record goes on to the opcode handler.
  void HandleOpcode(Dornal::Character::Opcode& op);
  void HandleCycleEnd() {}

  // --- Modifiers.

  void InitializeAiming();
  void InitializeHeadTracking();
  void InitializeRotationModifier();
  void InitializeJawModifier();
  void SetAiming(bool on);
  bool IsAiming() const;
  // Character space.
  void SetAimPosition(const CVector3& localTarget);
  void SetHeadTracking(bool on);
  void SetLookAtPosition(const CVector3& localTarget);
  void SetJointRotationModifierAxis(int axis);
  void SetJointRotationModifierAngle(float radians);
  // 0 closes the jaw, 1 opens it the whole 20 degrees.
  void SetJawValue(float value);
  ChoreographerImpl& GetImpl() { return *m_pImpl; }

  // Contexts are ordered by partition id, a null partition counting as 0; equal ids share one.
  struct PartitionCompare {
    bool operator()(const Partition* a, const Partition* b) const { return IdOf(a) < IdOf(b); }
    static int IdOf(const Partition* p) { return p ? p->GetId() : 0; }
  };

  class Context {
   public:
    // Moves the weight towards active (8 per second), within [0, 1].
    void AdjustWeights(float t);
    // Evaluates the task; a task that is done restarts (repeat) and is reported to the observer.
    void Evaluate(float t, float* pose, const Partition* partition);

    Pointer<Task> m_task;
    Dornal::Task* m_pReceiver = nullptr;
    uint32_t m_active = 1;
    float m_weight = 1.0f;
    Observer* m_pObserver = nullptr;
    uint32_t m_repeat = 0;
    unsigned m_state = 0;
    unsigned m_substate = 0;
    WeakPtr<ReflexObserver, SUBJECT_DESTROYED> m_reflexObserver;
  };
  // The partition's context; null when it has none.
  Context* FindContext(const Partition* partition);

 private:
  Context& CreateContext(const Partition* partition, Pointer<Task> task);
  bool StateIteratorWork(float t);
  void NotifyObserver();
  void ModifyAndStorePose(float t, bool any, CVector3& rootTranslation, float& rootHeading);
  // The output pose of the partition's joints kept beneath a fading context, and mixed back.
  void SaveBeneath(const Partition* partition);
  void BlendBeneath(const Partition* partition, float weight);
  template <class Visit>
  void ForEachJoint(const Partition* partition, Visit visit) const;
  Context* RagdollContext(const Partition* partition);
  void StartRagdoll(Context& context, const CVector3& origin, bool impulseAllBodies, float bodyImpulse,
                    unsigned hitJoint, float hitImpulse);

  unsigned m_currentCorePose = 0;
  ChoreographerClient* m_pClient;
  Dornal::Character::Opcode::Handler* m_pOpcodeHandler = nullptr;
  Mask m_boneMask;
  ChoreographerImpl* m_pImpl;
  uint32_t m_expressionEvaluation = 1;
  uint32_t m_modifiersSuspended = 0;
  float m_timeScale = 1.0f;
  std::map<const Partition*, Context, PartitionCompare> m_contexts;
  Pointer<Task> m_currentTask;
  CharacterState m_state{this};
  Dornal::Character::StateHandle m_namedState;
  Dornal::Character::Skeleton* m_pSkeleton = nullptr;
  float m_savedPose[Dornal::Character::PoseBuffer::kFloats] = {};
};

}  // namespace Dornal::Anim::Pose
