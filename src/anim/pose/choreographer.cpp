/*
 * Plays one character's animation. Tasks sit in contexts keyed by partition, where the null key is
 * the whole body, and they write into one shared output pose. Starting a task by state goes
 * through AddTaskInPartition, which has CreateTransitionTask join the new task to the playing one
 * by core pose. EvalPose then advances the contexts, tells the body's reflex observer, applies the
 * modifiers, stores the pose in the skeleton and reads the root motion, in that order. Tasks and
 * expressions find their choreographer through a global stack, so the code that runs them first
 * pushes a Scope and gives up when the stack is full.
 */
#include "anim/pose/choreographer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/pose/choreographerimpl_local.h"
#include "anim/pose/jointblend_local.h"
#include "anim/pose/nulltask.h"
#include "anim/pose/posequat_local.h"
#include "anim/pose/ragdoll.h"
#include "anim/pose/sequencetask.h"
#include "anim/pose/transition.h"
#include "anim/rtrmotiongraph.h"
#include "anim/taskfactory.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gfxlib/profile.h"

namespace Dornal::Anim::Pose {

using Dornal::Character::PoseBuffer;

namespace {

// Holds plain pointers, not ownership: a choreographer must outlive its scopes. The same one may
// appear several times, because calls nest.
Choreographer* g_contextStack[Choreographer::kContextDepth];
// Index of the next free slot, so the current choreographer is one below it.
int g_contextDepth = 0;
// The push of StartUse, popped by StopUse.
Choreographer::Scope* g_pUse = nullptr;

constexpr int kFloatsPerJoint = PoseBuffer::kFloatsPerJoint;
using PoseQuat::kRotation;
using PoseQuat::kTranslation;
// Room for a name of 255 characters and its terminator; AddTask cuts longer names.
constexpr size_t kNameBufferSize = 256;

// Aim and head tracking: turn speed (radians per second) and the largest turn a joint keeps
// (25 degrees).
constexpr float kAimTurnSpeed = 4.0f;
constexpr float kAimJointLimit = 0.43633235f;
constexpr unsigned kAimPriority = 100;
constexpr unsigned kHeadTrackingPriority = 90;
// Also used for the jaw modifier.
constexpr unsigned kJointRotationPriority = 75;
// This joint and the jaw are given directly as the CRC that the skeleton looks joints up by.
constexpr uint32_t kJointRotationJoint = 0xB9F3AEABu;
constexpr uint32_t kJawJoint = 0xA10BA84Au;
constexpr int kJawAxis = 0;
// The jaw opens at most 20 degrees.
constexpr float kJawMaxAngle = 0.34906587f;

// The heading of the X axis turned by the joint's rotation, in the ground plane.
float HeadingOf(const float* joint) {
  // The quaternion is stored x, y, z, w. A quarter turn about Z has z = w = 0.7071, which gives
  // atan2(1, 0), about 1.571 radians.
  const float x = joint[kRotation], y = joint[kRotation + 1], z = joint[kRotation + 2], w = joint[kRotation + 3];
  return std::atan2(2.0f * x * y + 2.0f * w * z, 1.0f - 2.0f * y * y - 2.0f * z * z);
}

// Gives -1 without a skeleton, so callers need only one test for a joint they cannot use.
int FindJoint(const Dornal::Character::Skeleton* skeleton, uint32_t crc) {
  return skeleton ? skeleton->FindJoint(crc) : -1;
}

int FindJoint(const Dornal::Character::Skeleton* skeleton, const char* name) {
  return FindJoint(skeleton, Qel::CRC32::CalcString(name));
}

}  // namespace

// --- The context stack

Choreographer* Choreographer::Current() { return g_contextDepth > 0 ? g_contextStack[g_contextDepth - 1] : nullptr; }

// m_pushed is settled before the body changes the depth. On a full stack nothing is pushed and
// Current() still names the earlier choreographer, so callers must test Pushed() before running
// any task.
Choreographer::Scope::Scope(Choreographer* choreographer) : m_pushed(g_contextDepth < kContextDepth) {
  if (m_pushed) {
    g_contextStack[g_contextDepth++] = choreographer;
  } else {
    SysPrintMsg("Choreographer: the context stack is full; the operation is dropped\n");
  }
}

// Takes off the top entry without looking whose it is, so scopes must end in the reverse order of
// their start.
Choreographer::Scope::~Scope() {
  if (m_pushed) --g_contextDepth;
}

// One use can be open at a time across all choreographers. A second call is ignored, and the next
// StopUse ends the first one.
void Choreographer::StartUse() {
  if (g_pUse) {
    SysPrintMsg("Choreographer: StartUse while in use already\n");
    return;
  }
  g_pUse = new Scope(this);
}

// Does nothing when no use is open. Scopes pushed after StartUse must have ended by now, since the
// pop removes whatever is on top.
void Choreographer::StopUse() {
  delete g_pUse;
  g_pUse = nullptr;
}

// --- Construction

Choreographer::Choreographer(ChoreographerClient* client) : m_pClient(client), m_pImpl(new ChoreographerImpl) {}

Choreographer::~Choreographer() {
  delete m_pImpl;
  m_pImpl = nullptr;
}

// --- Contexts

Choreographer::Context* Choreographer::FindContext(const Partition* partition) {
  const auto it = m_contexts.find(partition);
  return it == m_contexts.end() ? nullptr : &it->second;
}

// A partition that blends fades in from nothing; any other shows at once.
Choreographer::Context& Choreographer::CreateContext(const Partition* partition, Pointer<Task> task) {
  SysPrintMsg("cho: %p  creating part %p\n", static_cast<void*>(this), static_cast<const void*>(partition));
  Context& context = m_contexts[partition];
  context.m_task = std::move(task);
  context.m_weight = partition && partition->IsBlended() ? 0.0f : 1.0f;
  return context;
}

// Moves the weight by kFadeRate per unit of time, up while active and down otherwise. The clamp
// catches the last step: 0.95 plus 0.1 becomes 1, not 1.05. It also makes a finished fade-out
// exactly 0, which StateIteratorWork compares against.
void Choreographer::Context::AdjustWeights(float t) {
  if (m_active && m_weight < 1.0f) m_weight += kFadeRate * t;
  if (!m_active && m_weight > 0.0f) m_weight -= kFadeRate * t;
  m_weight = std::clamp(m_weight, 0.0f, 1.0f);
}

// Once the task is no longer busy, a repeating context makes a fresh one from its stored state
// pair; if the factory cannot, the finished task stays. A null task is not repeated. The observer
// is told on every evaluation that ends with the evaluated task not busy, and comes last, so a
// task it starts here is not replaced by the repeat.
void Choreographer::Context::Evaluate(float t, float* pose, const Partition* partition) {
  if (!m_task) return;
  m_task->Evaluate(t, pose);
  if (m_task->Busy()) return;
  if (m_repeat && !m_task->IsNull()) {
    if (Pointer<Task> again = TaskFactory::Instance()->CreateTask(m_state, m_substate)) m_task = again;
  }
  if (m_pObserver) m_pObserver->OnAnimationCycleEnd(partition);
}

// --- Starting tasks

bool Choreographer::AddTask(unsigned state, unsigned substate, ReflexObserver* reflex, float blendTime) {
  // Plays on the whole body without repeating; the reflex observer is told by NotifyObserver
  // rather than by Context::Evaluate.
  return AddTaskInPartition(state, substate, nullptr, reflex, nullptr, nullptr, false, blendTime);
}

bool Choreographer::AddTask(unsigned state, unsigned substate, Observer* observer, const Partition* partition) {
  return AddTaskInPartition(state, substate, observer, nullptr, partition, nullptr, false, 0.0f);
}

// Splits the name at its last colon, single or double: "walk::start" and "walk:start" both give
// state "walk" and substate "start". Without a colon the substate name is empty. State and
// substate are both checked before any context is touched.
bool Choreographer::AddTask(const char* name, Observer* observer, const Partition* partition, Dornal::Task* receiver,
                            bool repeat, float blendTime) {
  const Scope scope(this);
  if (!scope.Pushed() || !name) return false;
  m_timeScale = 1.0f;
  char stateName[kNameBufferSize];
  std::strncpy(stateName, name, kNameBufferSize - 1);
  stateName[kNameBufferSize - 1] = '\0';
  const char* substateName = "";
  if (char* colon = std::strrchr(stateName, ':')) {
    substateName = colon + 1;
    // For a double colon, steps back to the first of the two so that the state name does not keep
    // a trailing colon.
    if (colon > stateName && colon[-1] == ':') --colon;
    *colon = '\0';
  }
  Dornal::Character::StateHandle state = Dornal::Character::State::Load(stateName);
  if (!state) {
    SysPrintMsg("Choreographer could not find the following state:\n");
    SysPrintMsg("\t%s\n", stateName);
    return false;
  }
  if (state->GetSubstateIndex(substateName) < 0) return false;
  m_namedState = state;
  // The factory knows states by the CRC of their names, so the split names are hashed here.
  return AddTaskInPartition(Qel::CRC32::CalcString(stateName), Qel::CRC32::CalcString(substateName), observer, nullptr,
                            partition, receiver, repeat, blendTime);
}

void Choreographer::AddTask(Pointer<Task> task) {
  const Scope scope(this);
  if (!scope.Pushed()) return;
  // Replaces only the task of an existing body context. Its state pair, observers and repeat flag
  // stay, so a repeating body goes back to the earlier pair when this task ends.
  if (Context* body = FindContext(nullptr)) body->m_task = std::move(task);
}

// The task is made before the context changes, so a pair the factory cannot make leaves the
// partition as it was.
bool Choreographer::AddTaskInPartition(unsigned state, unsigned substate, Observer* observer, ReflexObserver* reflex,
                                       const Partition* partition, Dornal::Task* receiver, bool repeat,
                                       float blendTime) {
  // Scopes nest: a start by name holds three stack entries at the deepest point, one each for
  // AddTask, this method and CreateTransitionTask.
  const Scope scope(this);
  if (!scope.Pushed()) return false;
  Context* existing = FindContext(partition);
  Pointer<Task> task = CreateTransitionTask(existing ? existing->m_task : nullptr, state, substate, blendTime);
  if (!task) {
    SysPrintMsg("Choreographer: no task for %08x:%08x; the partition plays on\n", state, substate);
    return false;
  }
  Context& context = existing ? *existing : CreateContext(partition, nullptr);
  // A start with a reflex observer leaves the active flag as it is, so it does not wake a context
  // that Disable turned off.
  if (!reflex) context.m_active = 1;
  context.m_repeat = repeat ? 1 : 0;
  context.m_state = state;
  context.m_substate = substate;
  context.m_pReceiver = receiver;
  context.m_pObserver = observer;
  context.m_reflexObserver.Set(reflex);
  context.m_task = task;
  return true;
}

void Choreographer::AddNullTask(const Partition* partition, bool repeat) {
  const Scope scope(this);
  // An occupied partition is left alone, so this only fills an empty one.
  if (!scope.Pushed() || FindContext(partition)) return;
  CreateContext(partition, NullTask::Create()).m_repeat = repeat ? 1 : 0;
}

// Compares the core pose the character is in with the one the new task starts from. If they
// differ, an authored transition is put before the new task where the motion graph has one. A
// timed blend is added only if the current task is cut off while busy or the poses remain
// unconnected.
Choreographer::Pointer<Task> Choreographer::CreateTransitionTask(Pointer<Task> current, unsigned state,
                                                                 unsigned substate, float blendTime) {
  const Scope scope(this);
  if (!scope.Pushed()) return {};
  TaskFactory& factory = *TaskFactory::Instance();
  Pointer<Task> next = factory.CreateTask(state, substate);
  if (!next) return {};
  const bool playing = current && !current->IsNull();
  const bool busy = playing && current->Busy();
  // A busy task has not reached its end pose yet, so the pose it would finish in is used.
  // Otherwise the last recorded pose stands, for example one set by HandleOpcode.
  if (busy) m_currentCorePose = current->GetFinalCorePose();
  const unsigned from = m_currentCorePose;
  const unsigned to = next->GetInitialCorePose();
  bool connect = from == to;
  RTRMotionGraph::TransitionData authored{};
  // Core pose 0 is never looked up in the graph, though two zeros already count as connected.
  if (!connect && from != 0 && to != 0 && RTRMotionGraph::Instance()->LookUpTransitionToDest(from, to, authored)) {
    // If the lead-in cannot be made, connect stays false and the timed blend below can still cover
    // the gap.
    if (Pointer<Task> lead = factory.CreateTask(authored.state, authored.substate)) {
      Pointer<SequenceTask> sequence = SequenceTask::Create();
      sequence->AddTask(lead);
      sequence->AddTask(next);
      next = sequence;
      connect = true;
    }
  }
  // With a blend time of 0.2, a finished task ending in pose 3 followed by one starting in pose 3
  // switches directly. From pose 3 to pose 5 without an authored transition, the two are blended
  // over 0.2.
  if (playing && blendTime != 0.0f && (busy || !connect)) return Transition::Create(current, next, blendTime);
  return next;
}

Choreographer::Context* Choreographer::RagdollContext(const Partition* partition) {
  // Stops the pose modifiers for the whole character, whichever partition is passed, and does so
  // even if that partition has no context.
  m_modifiersSuspended = 1;
  Context* context = FindContext(partition);
  // Messages raised while the ragdoll plays no longer go to the receiver of the task it replaces.
  if (context) context->m_pReceiver = nullptr;
  return context;
}

void Choreographer::SetRagdoll(const CVector3& origin, Observer* observer, bool impulseAllBodies, float bodyImpulse,
                               unsigned hitJoint, float hitImpulse, const Partition* partition) {
  const Scope scope(this);
  if (!scope.Pushed()) return;
  Context* context = RagdollContext(partition);
  if (!context) return;
  context->m_active = 1;
  context->m_pObserver = observer;
  context->m_reflexObserver.Reset();
  context->m_repeat = 0;
  StartRagdoll(*context, origin, impulseAllBodies, bodyImpulse, hitJoint, hitImpulse);
}

// Unlike the overload with a plain observer, this one leaves the active and repeat flags as they
// were.
void Choreographer::SetRagdoll(const CVector3& origin, ReflexObserver* reflex, bool impulseAllBodies, float bodyImpulse,
                               unsigned hitJoint, float hitImpulse, const Partition* partition) {
  const Scope scope(this);
  if (!scope.Pushed()) return;
  Context* context = RagdollContext(partition);
  if (!context) return;
  context->m_reflexObserver.Set(reflex);
  context->m_pObserver = nullptr;
  StartRagdoll(*context, origin, impulseAllBodies, bodyImpulse, hitJoint, hitImpulse);
}

// A level without every prototype cannot build a body: the playing (death) task goes on instead.
void Choreographer::StartRagdoll(Context& context, const CVector3& origin, bool impulseAllBodies, float bodyImpulse,
                                 unsigned hitJoint, float hitImpulse) {
  if (!Ragdoll::PrototypesPresent()) return;
  // The playing task is handed to the ragdoll that takes its place in the context.
  context.m_task = Ragdoll::Create(context.m_task, origin, impulseAllBodies, bodyImpulse, hitJoint, hitImpulse);
}

void Choreographer::Enable(const Partition* partition) {
  Context* context = FindContext(partition);
  if (!context) return;
  context->m_active = 1;
  // A blended partition keeps its present weight and fades up from there; others show in full at
  // once.
  if (!partition || !partition->IsBlended()) context->m_weight = 1.0f;
}

void Choreographer::Disable(const Partition* partition) {
  Context* context = FindContext(partition);
  if (!context) return;
  context->m_active = 0;
  if (!partition || !partition->IsBlended()) context->m_weight = 1.0f;
}

// --- Evaluation

void Choreographer::EvalPose(float dt, CVector3& rootTranslation, float& rootHeading) {
  QPROFILE("Choreo::EvalPose");
  // Cleared before the scope is tested, so a dropped frame reports no root motion instead of
  // leaving the caller's old values.
  rootTranslation = CVector3(0.0f, 0.0f, 0.0f);
  rootHeading = 0.0f;
  const Scope scope(this);
  if (!scope.Pushed()) return;
  const float t = dt * m_timeScale;
  // While this flag is 0, UpdateValue returns the previous value instead of evaluating the
  // expression.
  m_expressionEvaluation = 1;
  const bool any = StateIteratorWork(t);
  // Comes after the contexts have run, so a task started by the reflex observer is first evaluated
  // on a later frame.
  NotifyObserver();
  ModifyAndStorePose(t, any, rootTranslation, rootHeading);
}

// Visits the partition's masked joints, or for the whole body every skeleton joint up to the pose
// buffer's limit. Without a skeleton the whole body has no joints to visit.
template <class Visit>
void Choreographer::ForEachJoint(const Partition* partition, Visit visit) const {
  if (partition) {
    for (int joint : partition->GetMask()) visit(joint);
    return;
  }
  const int count = m_pSkeleton ? std::min(m_pSkeleton->GetNumJoints(), PoseBuffer::kMaxJoints) : 0;
  for (int joint = 0; joint < count; ++joint) visit(joint);
}

// Must run before the context is evaluated, because the task writes over the same output buffer.
void Choreographer::SaveBeneath(const Partition* partition) {
  const float* out = PoseBuffer::Output();
  ForEachJoint(partition, [&](int joint) {
    std::copy_n(out + joint * kFloatsPerJoint, kFloatsPerJoint, m_savedPose + joint * kFloatsPerJoint);
  });
}

// The saved pose is moved towards the task's by the weight and becomes the output.
void Choreographer::BlendBeneath(const Partition* partition, float weight) {
  float* out = PoseBuffer::Output();
  ForEachJoint(partition, [&](int joint) {
    float* mixed = m_savedPose + joint * kFloatsPerJoint;
    float* shown = out + joint * kFloatsPerJoint;
    // At weight 0.25 the joint ends a quarter of the way from the saved pose to the task's. The
    // saved pose serves as scratch space here, so each fading context has to save again.
    BlendJoint(mixed, shown, weight);
    std::copy_n(mixed, kFloatsPerJoint, shown);
  });
}

// The current partition is put back afterwards, so that no task evaluated later (outside this
// frame) sees a partition of this character.
bool Choreographer::StateIteratorWork(float t) {
  QPROFILE("StateIterators");
  const Partition* const previous = Partition::GetCurrent();
  float* out = PoseBuffer::Output();
  bool any = false;
  // The contexts share one output buffer and run in the map's order, so a fading context is mixed
  // with whatever the earlier ones left there.
  for (auto& [partition, context] : m_contexts) {
    context.AdjustWeights(t);
    if (context.m_weight == 0.0f) continue;
    any = true;
    const bool fading = context.m_weight < 1.0f;
    if (fading) SaveBeneath(partition);
    // GetBoneMask reads this while the task evaluates, to limit the task to the partition's
    // joints.
    Partition::SetCurrent(partition);
    if (context.m_active) {
      // Set only during the evaluation; HandleMessage uses it to find whose receiver a message
      // belongs to.
      m_currentTask = context.m_task;
      context.Evaluate(t, out, partition);
      m_currentTask = nullptr;
    }
    if (fading) BlendBeneath(partition, context.m_weight);
  }
  Partition::SetCurrent(previous);
  return any;
}

void Choreographer::NotifyObserver() {
  QPROFILE("NotifyObserver");
  Context* body = FindContext(nullptr);
  // Only the body has its reflex observer told, and a null task never counts as a finished cycle.
  if (!body || !body->m_task || body->m_task->Busy() || body->m_task->IsNull()) return;
  if (ReflexObserver* reflex = body->m_reflexObserver.Get()) reflex->OnPlaybackCycleEnd();
}

void Choreographer::ModifyAndStorePose(float t, bool any, CVector3& rootTranslation, float& rootHeading) {
  // With every weight at 0 nothing wrote a pose this frame, so the output buffer is neither stored
  // nor read for root motion.
  if (!any) {
    rootTranslation = CVector3(0.0f, 0.0f, 0.0f);
    rootHeading = 0.0f;
    return;
  }
  float* pose = PoseBuffer::Output();
  if (!m_modifiersSuspended) {
    QPROFILE("ModifyPose");
    // Runs before StorePose so that the skeleton receives the modified pose.
    m_pImpl->Modify(t, pose, m_state);
  }
  if (m_pSkeleton) {
    QPROFILE("StorePose");
    m_pSkeleton->StorePose(pose, nullptr);
  }
  ComputeRootDeltaTransform(pose, rootTranslation, rootHeading);
}

// The root is the first record of the pose, so its translation and rotation are read without a
// joint offset.
void Choreographer::ComputeRootDeltaTransform(const float* pose, CVector3& translation, float& heading) const {
  translation = CVector3(pose[kTranslation], pose[kTranslation + 1], pose[kTranslation + 2]);
  heading = HeadingOf(pose);
}

bool Choreographer::IsBusy() {
  const Scope scope(this);
  const Context* body = FindContext(nullptr);
  // A full stack reports not busy, and Busy() is then not called at all.
  return scope.Pushed() && body && body->m_task && body->m_task->Busy();
}

// Intersects the current partition's mask with the skeleton's level-of-detail mask: joints 3, 4, 5
// against 0 to 4 leave 3 and 4. If only one applies, that one is returned; if neither does, the
// result is null.
const Mask* Choreographer::GetBoneMask() {
  const Partition* current = Partition::GetCurrent();
  const Partition* lod = m_pClient && m_pSkeleton && m_pSkeleton->GetLODPartition().Initialized()
                             ? &m_pSkeleton->GetLODPartition()
                             : nullptr;
  if (!lod) return current ? &current->GetMask() : nullptr;
  if (!current) return &lod->GetMask();
  // Works on a member copy so that the partition's own mask stays unchanged. The returned pointer
  // therefore holds its contents only until the next call that combines two masks.
  m_boneMask = current->GetMask();
  m_boneMask &= lod->GetMask();
  return &m_boneMask;
}

void Choreographer::GetAnchorBoneTransform(CMatrix& out) {
  out.GetSlot(0);
  const int joint = FindJoint(m_pSkeleton, "JO_anchor");
  // Also covers a missing skeleton, which gives -1, so the scale below is read only from a valid
  // one. The upper bound keeps the read inside the pose buffer.
  if (joint < 0 || joint >= PoseBuffer::kMaxJoints) return;
  const float* record = PoseBuffer::Output() + joint * kFloatsPerJoint;
  const float scale = m_pSkeleton->GetScale();
  const CVector3 position(record[kTranslation] * scale, record[kTranslation + 1] * scale,
                          record[kTranslation + 2] * scale);
  // Only the joint's heading about Z is kept; its pitch and roll are dropped.
  out.BuildRot(CVector3(0.0f, 0.0f, 1.0f), HeadingOf(record));
  out.Translate(position);
}

// Evaluates with this choreographer as the current one. Without a client or room on the stack the
// value is 0.
float Choreographer::GetValue(LuaScript& expression) {
  if (!m_pClient) return 0.0f;
  const Scope scope(this);
  if (!scope.Pushed()) return 0.0f;
  return m_pClient->EvaluateExpr(expression, "(unspecified)");
}

float Choreographer::UpdateValue(LuaScript& expression, float previous) {
  return m_expressionEvaluation ? GetValue(expression) : previous;
}

// --- Routing

void Choreographer::HandleMessage() {
  if (!m_currentTask) return;
  for (auto& [partition, context] : m_contexts) {
    if (context.m_task.get() != m_currentTask.get() || !context.m_pReceiver) continue;
    // Holds the task while the receiver runs, since the receiver may replace the context's task.
    const Pointer<Task> hold = context.m_task;
    context.m_pReceiver->HandleMessage();
  }
}

void Choreographer::HandleOpcode(Dornal::Character::Opcode& op) {
  // Recorded before the handler runs, so a task the handler starts already sees the new pose in
  // CreateTransitionTask.
  if (op.m_kind == Dornal::Character::Opcode::kCorePose) m_currentCorePose = op.GetArgument();
  if (m_pOpcodeHandler) m_pOpcodeHandler->HandleOpcode(op);
}

// --- Modifiers

void Choreographer::InitializeAiming() {
  const Scope scope(this);
  if (!scope.Pushed()) return;
  m_pImpl->m_aim.Init(m_pSkeleton, kAimTurnSpeed, kAimJointLimit, FindJoint(m_pSkeleton, "JO_lumbar1"),
                      FindJoint(m_pSkeleton, "JO_thoracic"), FindJoint(m_pSkeleton, "JO_aim"), kAimPriority, false);
  m_pImpl->AddPoseModifier(&m_pImpl->m_aim);
}

void Choreographer::InitializeHeadTracking() {
  const Scope scope(this);
  if (!scope.Pushed()) return;
  m_pImpl->m_headTracking.Init(m_pSkeleton, kAimTurnSpeed, kAimJointLimit, FindJoint(m_pSkeleton, "JO_neck"),
                               FindJoint(m_pSkeleton, "JO_head"), FindJoint(m_pSkeleton, "JO_bonehead"),
                               kHeadTrackingPriority, false);
  m_pImpl->AddPoseModifier(&m_pImpl->m_headTracking);
}

// Enabled at once, unlike aiming and head tracking, which have their own switches.
void Choreographer::InitializeRotationModifier() {
  const Scope scope(this);
  if (!scope.Pushed()) return;
  m_pImpl->m_jointRotation.Init(m_pSkeleton, FindJoint(m_pSkeleton, kJointRotationJoint), kJointRotationPriority);
  m_pImpl->AddPoseModifier(&m_pImpl->m_jointRotation);
  m_pImpl->m_jointRotation.SetEnabled(true);
}

void Choreographer::InitializeJawModifier() {
  const Scope scope(this);
  if (!scope.Pushed()) return;
  m_pImpl->m_jaw.Init(m_pSkeleton, FindJoint(m_pSkeleton, kJawJoint), kJointRotationPriority);
  m_pImpl->m_jaw.SetAxis(kJawAxis);
  m_pImpl->AddPoseModifier(&m_pImpl->m_jaw);
  m_pImpl->m_jaw.SetEnabled(true);
}

void Choreographer::SetAiming(bool on) { m_pImpl->m_aim.SetEnabled(on); }
bool Choreographer::IsAiming() const { return m_pImpl->m_aim.IsEnabled(); }
void Choreographer::SetAimPosition(const CVector3& localTarget) {
  m_pImpl->m_aim.SetTargetPositionLocalSpace(localTarget);
}
void Choreographer::SetHeadTracking(bool on) { m_pImpl->m_headTracking.SetEnabled(on); }
void Choreographer::SetLookAtPosition(const CVector3& localTarget) {
  m_pImpl->m_headTracking.SetTargetPositionLocalSpace(localTarget);
}
void Choreographer::SetJointRotationModifierAxis(int axis) { m_pImpl->m_jointRotation.SetAxis(axis); }
void Choreographer::SetJointRotationModifierAngle(float radians) { m_pImpl->m_jointRotation.SetAngle(radians); }
void Choreographer::SetJawValue(float value) {
  m_pImpl->m_jaw.SetAngle(-std::min(kJawMaxAngle * value * value, kJawMaxAngle));
}

}  // namespace Dornal::Anim::Pose
