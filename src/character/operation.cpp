/*
 * Restores the operation trees of a state block in place and later builds pose tasks from them.
 * While an OperationRestore exists, the records' Serialize methods open a Visit in its shared
 * context, which limits depth and task count and detects cycles. A parent looks up its children
 * there once they are done. Building then starts at CreateOperator and goes through each class's
 * table: a compound hands its operand slots to its operator, which builds the children's tasks
 * through ChildTask. The Create methods cast operands without testing them, so they depend on the
 * checks made while restoring.
 */
#include "character/operation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "anim/pose/blend.h"
#include "anim/pose/choreographer.h"
#include "anim/pose/message.h"
#include "anim/pose/playbacktask.h"
#include "anim/pose/sequencetask.h"
#include "corelib/sysprint.h"

void LuaScript::Restore(Serialize::In& in) {
  m_name.setRaw(0);
  // The compiled-function reference belongs to the running level's scripting state: whatever the
  // file holds there would name another expression's function.
  m_function = 0u;
  // The code takes up whole 4-byte words, so 10 bytes are restored as 12. The limit keeps the
  // rounding from wrapping: 0xFFFFFFFE would round to 0.
  const uint32_t size = m_codeSize;
  if (size > 0x7FFFFFF0u) {
    in.Fail("an expression's code is too large");
    return;
  }
  in << Serialize::Blob{m_code, (size + 3) & ~3u, 4};
}

namespace Dornal::Character {

using Dornal::Anim::Pose::Choreographer;

namespace {

// Bytes of a record with a count of fixed-size entries after its fixed part; a count too large
// for any block gives a size no block holds rather than one that wraps.
uint32_t CountedSize(uint32_t fixed, uint32_t count, uint32_t entry) {
  // In 32 bits, 0x40000000 entries of 4 bytes would add 0; the 64-bit sum is capped instead.
  const uint64_t size = uint64_t(fixed) + uint64_t(count) * entry;
  return uint32_t(std::min<uint64_t>(size, 0x7FFFFFF0u));
}

// What restoring the current state block knows of its tree records.
struct RestoreContext {
  // Restored records, with the most tasks each may build.
  std::unordered_map<const void*, uint32_t> done;
  // Records whose restoring has begun and not ended: reaching one again is a cycle.
  std::unordered_set<const void*> open;
  // The number of visits now open, one inside the other.
  uint32_t depth = 0;
};
// Set only during the lifetime of an OperationRestore; at other times a Visit fails the load.
RestoreContext* g_restore = nullptr;

// One record's restoring, from its Serialize to the end of it.
class Visit {
 public:
  // A visit that is refused leaves m_entered false, so its destructor does not undo a depth or an
  // open entry it never added. The depth limit also bounds the recursion of restoring.
  Visit(Serialize::In& in, const void* record) : m_in(in), m_record(record) {
    if (!g_restore) {
      in.Fail("an operation record outside a state block");
    } else if (g_restore->depth >= OperationRestore::kMaxDepth) {
      in.Fail("an operation tree is too deep");
    } else {
      ++g_restore->depth;
      g_restore->open.insert(record);
      m_entered = true;
    }
  }
  ~Visit() {
    if (!m_entered) return;
    --g_restore->depth;
    g_restore->open.erase(m_record);
    // A record counts as done only if nothing has failed so far. A child's visit ends before its
    // parent looks it up, so the parent finds the child's task count here.
    if (m_in.Ok()) g_restore->done.emplace(m_record, m_tasks);
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  bool Ok() const { return m_entered && m_in.Ok(); }
  // Takes 64 bits so that a parent can add up its operands' counts without wrapping before the
  // limit is tested.
  void SetTasks(uint64_t tasks) {
    if (tasks > OperationRestore::kMaxTasks) {
      m_in.Fail("an operation tree builds too many tasks");
      return;
    }
    m_tasks = uint32_t(tasks);
  }

 private:
  Serialize::In& m_in;
  const void* m_record;
  bool m_entered = false;
  // Stays 0 for operators, whose tasks are counted by the compound that holds them.
  uint32_t m_tasks = 0;
};

// Gives 0 for null or for a record that is not done.
uint32_t TasksOf(const void* record) {
  if (!g_restore || !record) return 0;
  const auto it = g_restore->done.find(record);
  return it == g_restore->done.end() ? 0 : it->second;
}

// Restores a member that must be a record of the family; null only where allowed.
bool RestoreTreeRecord(Serialize::In& in, Ptr32<Serializable>& member, Operation::Family family, const char* missing) {
  in << member;
  if (!in.Ok()) return false;
  if (!member) {
    in.Fail(missing);
    return false;
  }
  const void* target = member.get();
  // A record shared by two parents is already done when the second reaches it, so sharing is
  // allowed. One that is still open is an ancestor of this member, and following it would never
  // end when tasks are built.
  if (!g_restore || !g_restore->done.contains(target)) {
    in.Fail(g_restore && g_restore->open.contains(target) ? "an operation tree reaches back into itself"
                                                          : "a pointer reaches no restored tree record");
    return false;
  }
  // The family must match because callers cast the target to that family's type without looking
  // again.
  const Operation::Operations* ops = Operation::OperationsOf(member.get());
  if (!ops || ops->family != family) {
    in.Fail("a tree record of the wrong kind");
    return false;
  }
  return true;
}

// The cast to T holds because the table is reached through the class record of T itself.
template <class T>
constexpr Operation::Operations MakeOperation() {
  return {Operation::Family::kOperation, [](Operation& self) { return static_cast<T&>(self).Create(); }, nullptr, 0};
}

// The capacity is the most operands the operator's Create can take; 0 means no limit.
template <class T>
constexpr Operation::Operations MakeOperator(uint32_t capacity) {
  return {Operation::Family::kOperator, nullptr,
          [](Operation::Operator& self, int count, Operation::OperandSlot* operands) {
            return static_cast<T&>(self).Create(count, operands);
          },
          capacity};
}

// Operands build nothing themselves, so their table serves only to tell their family.
constexpr Operation::Operations kOperandOperations{Operation::Family::kOperand, nullptr, nullptr, 0};
// This operator can be restored but gives no task, which is why a compound using it counts as 0
// tasks.
constexpr Operation::Operations kLinearBlendOperations{
    Operation::Family::kOperator, nullptr,
    [](Operation::Operator&, int, Operation::OperandSlot*) { return TaskPointer(); }, 0};

// These register the tree classes, so that restoring finds each one, and through it its table, by
// the stored class id.
const RegisterSerializable<AnimationOperation> s_animationOperation;
const RegisterSerializable<MessageOperation> s_messageOperation;
const RegisterSerializable<CompoundOperation> s_compoundOperation;
const RegisterSerializable<SequenceOperator> s_sequenceOperator;
const RegisterSerializable<RandomOperator> s_randomOperator;
const RegisterSerializable<SelectionOperator> s_selectionOperator;
const RegisterSerializable<MatrixBlendOperator> s_matrixBlendOperator;
const RegisterSerializable<LinearBlendOperator> s_linearBlendOperator;
const RegisterSerializable<LinearBlendExOperator> s_linearBlendExOperator;
const RegisterSerializable<PhaseMatchedLinearBlendOperator> s_phaseMatchedLinearBlendOperator;
const RegisterSerializable<SimpleOperand> s_simpleOperand;
const RegisterSerializable<WeightedOperand> s_weightedOperand;
const RegisterSerializable<MatrixBlendOperand> s_matrixBlendOperand;

// The operand's child's task, null for a missing child.
TaskPointer ChildTask(Operation::Operand* operand) {
  Operation* child = operand ? operand->GetChild() : nullptr;
  return child ? child->CreateOperator() : TaskPointer();
}

// A value an expression gives, truncated toward zero; 0 for one no integer holds.
int64_t TruncatedValue(float value) {
  // Written as a negated test so that a value that is not a number also fails it and gives 0.
  if (!(std::fabs(value) < 2147483648.0f)) return 0;
  return int64_t(value);
}

}  // namespace

// Only one may exist at a time: the constructor replaces the shared context and the destructor
// clears it.
OperationRestore::OperationRestore() { g_restore = new RestoreContext; }

OperationRestore::~OperationRestore() {
  delete g_restore;
  g_restore = nullptr;
}

// The entry point for a sub-state's tree: on success the member points to an operation whose whole
// tree has been restored and checked.
bool OperationRestore::RestoreOperation(Serialize::In& in, Ptr32<Serializable>& member) {
  return RestoreTreeRecord(in, member, Operation::Family::kOperation, "a sub-state without its operation");
}

const Operation::Operations* Operation::OperationsOf(const Serializable* record) {
  const IRegisterSerializable* cls = record ? record->Class() : nullptr;
  return cls ? static_cast<const Operations*>(cls->ClassOperations()) : nullptr;
}

// Dispatches by the record's stored class; a record of another family gives a null task.
TaskPointer Operation::CreateOperator() {
  const Operations* ops = OperationsOf(this);
  if (!ops || ops->family != Family::kOperation) return {};
  return ops->createOperation(*this);
}

TaskPointer Operation::Operator::CreateOperator(int count, OperandSlot* operands) {
  const Operations* ops = OperationsOf(this);
  if (!ops || ops->family != Family::kOperator) return {};
  return ops->createOperator(*this, count, operands);
}

SimpleOperand* Operation::Operand::AsSimpleOperand() { return As<SimpleOperand>(); }
WeightedOperand* Operation::Operand::AsWeightedOperand() { return As<WeightedOperand>(); }
MatrixBlendOperand* Operation::Operand::AsMatrixBlendOperand() { return As<MatrixBlendOperand>(); }

// An operand takes a level of depth of its own, so a compound nested in another lies two levels
// deeper. Its task count is that of its child.
void Operation::Operand::RestoreChild(Serialize::In& in) {
  Visit visit(in, this);
  if (!visit.Ok()) return;
  if (RestoreTreeRecord(in, m_child, Family::kOperation, "an operand without its operation"))
    visit.SetTasks(TasksOf(m_child.get()));
}

// ---- Operations

const void* AnimationOperation::ClassOperations() {
  static constexpr Operations kOps = MakeOperation<AnimationOperation>();
  return &kOps;
}

void AnimationOperation::Serialize(Serialize::In& in) {
  Visit visit(in, this);
  if (visit.Ok()) visit.SetTasks(1);
}

// The play count is drawn from [minimum, maximum]; a maximum below the minimum plays the minimum.
TaskPointer AnimationOperation::Create() {
  // The stored words are read as signed, then widened so that the range cannot overflow. For 2 to
  // 4 the range is 3, and the remainder 0, 1 or 2 gives 2, 3 or 4.
  const int64_t low = int32_t(uint32_t(m_minCount)), high = int32_t(uint32_t(m_maxCount));
  const int64_t range = high - low + 1;
  const int64_t count = range > 0 ? low + std::rand() % range : low;
  auto task = Dornal::Anim::Pose::PlaybackTask::Create(m_animationId, uint32_t(count), 0.0f, 1.0f);
  if (task) task->AssignOpcodes(GetEventCount(), GetEvents());
  return task;
}

const void* MessageOperation::ClassOperations() {
  static constexpr Operations kOps = MakeOperation<MessageOperation>();
  return &kOps;
}

void MessageOperation::Serialize(Serialize::In& in) {
  Visit visit(in, this);
  if (visit.Ok()) visit.SetTasks(1);
}

TaskPointer MessageOperation::Create() { return Message::Create(); }

const void* CompoundOperation::ClassOperations() {
  static constexpr Operations kOps = MakeOperation<CompoundOperation>();
  return &kOps;
}

uint32_t CompoundOperation::SizeOf() const { return CountedSize(sizeof *this, m_count, 4); }

// Random operators take weighted operands, matrix blends matrix-blend operands, and the blends
// one element, range or placed operand per operand.
bool CompoundOperation::OperandsFitOperator(Serialize::In& in) const {
  Serializable* op = GetOperator();
  // RandomOperator and MatrixBlendOperator use the converted operand without a null test when they
  // build, so a wrong kind must be refused here.
  const bool weighted = op->As<RandomOperator>() != nullptr, placed = op->As<MatrixBlendOperator>() != nullptr;
  for (uint32_t i = 0; i < GetOperandCount(); ++i) {
    Operand* operand = GetOperand(i);
    if ((weighted && !operand->AsWeightedOperand()) || (placed && !operand->AsMatrixBlendOperand())) {
      in.Fail("an operand of the wrong kind for its operator");
      return false;
    }
  }
  // Starts equal to the operand count, so operators without an element per operand pass the test
  // below. Spare elements are accepted: 5 serve 4 operands, 3 do not.
  uint32_t elements = GetOperandCount();
  if (auto* linear = op->As<LinearBlendExOperator>()) elements = linear->GetElementCount();
  if (auto* phased = op->As<PhaseMatchedLinearBlendOperator>()) elements = phased->GetElementCount();
  const auto* matrix = op->As<MatrixBlendOperator>();
  if (elements < GetOperandCount() || (matrix && !matrix->TrianglesWithin(GetOperandCount()))) {
    in.Fail("a blend's elements do not cover its operands");
    return false;
  }
  return true;
}

void CompoundOperation::Serialize(Serialize::In& in) {
  Visit visit(in, this);
  if (!visit.Ok()) return;
  // The operator comes first because both the operand checks and the task count depend on its
  // class.
  if (!RestoreTreeRecord(in, m_operator, Family::kOperator, "a compound without its operator")) return;
  uint64_t sum = 0, most = 0;
  for (uint32_t i = 0; i < GetOperandCount(); ++i) {
    if (!RestoreTreeRecord(in, Slots()[i], Family::kOperand, "a compound's operand is missing")) return;
    const uint32_t tasks = TasksOf(GetOperand(i));
    // An operand record used in several slots is added each time, as each use builds its own
    // tasks. This keeps a small block with much sharing from growing into a huge number of tasks.
    sum += tasks;
    most = std::max<uint64_t>(most, tasks);
  }
  if (!OperandsFitOperator(in)) return;
  Serializable* op = GetOperator();
  if (op->As<LinearBlendOperator>()) {
    visit.SetTasks(0);
  } else if (op->As<RandomOperator>() || op->As<SelectionOperator>()) {
    // Only one operand is built, so the largest is the bound: operands of 1 and 3 tasks give 3.
    visit.SetTasks(most);
  } else {
    // All operands are built, plus the task that combines them: operands of 1 and 3 tasks give 5.
    visit.SetTasks(sum + 1);
  }
}

// A compound asks more of its operator than that can hold, or has nothing to combine: no task.
TaskPointer CompoundOperation::Create() {
  Operator* op = GetOperator();
  const Operations* ops = OperationsOf(op);
  const uint32_t count = GetOperandCount();
  // The blends fill fixed arrays of kMaxOperands entries and RandomOperator takes a remainder by
  // the count, so too many operands and none at all must both stop here.
  if (!ops || count == 0 || (ops->capacity && count > ops->capacity)) {
    SysPrintMsg("CompoundOperation: %u operands for an operator that holds %u: no task\n", unsigned(count),
                ops ? unsigned(ops->capacity) : 0u);
    return {};
  }
  return op->CreateOperator(int(count), Slots());
}

// ---- Operators

namespace {
// The cast relies on CompoundOperation::Serialize having checked each slot to be of the operand
// family.
Operation::Operand* OperandAt(Operation::OperandSlot* operands, int i) {
  return static_cast<Operation::Operand*>(operands[i].get());
}
}  // namespace

const void* SequenceOperator::ClassOperations() {
  static constexpr Operations kOps = MakeOperator<SequenceOperator>(kMaxOperands);
  return &kOps;
}

// The visit restores nothing, but it enters the record among those done; without it the compound
// would refuse its operator.
void SequenceOperator::Serialize(Serialize::In& in) { Visit visit(in, this); }

// A message shows the pose of the task before it; a child that builds nothing is left out.
TaskPointer SequenceOperator::Create(int count, OperandSlot* operands) {
  // A lone operand needs no sequence around it, so its task, possibly null, is returned as it is.
  if (count == 1) return ChildTask(OperandAt(operands, 0));
  auto sequence = Dornal::Anim::Pose::SequenceTask::Create();
  TaskPointer previous;
  for (int i = 0; i < count; ++i) {
    TaskPointer task = ChildTask(OperandAt(operands, i));
    // A skipped operand leaves previous alone, so a later message still refers to the last task
    // that was built.
    if (!task) {
      SysPrintMsg("SequenceOperator: operand %d builds no task\n", i);
      continue;
    }
    sequence->AddTask(task);
    // A message that comes first in the sequence is assigned a null task.
    if (Message* message = task->AsMessage()) message->Assign(previous);
    previous = task;
  }
  return sequence;
}

const void* RandomOperator::ClassOperations() {
  static constexpr Operations kOps = MakeOperator<RandomOperator>(0);
  return &kOps;
}

void RandomOperator::Serialize(Serialize::In& in) { Visit visit(in, this); }

TaskPointer RandomOperator::Create(int count, OperandSlot* operands) {
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += OperandAt(operands, i)->AsWeightedOperand()->GetWeight();
  int chosen = 0;
  // When all weights are 0, each operand is about equally likely.
  if (sum == 0) {
    chosen = std::rand() % count;
  } else {
    // Walks the weights until r falls inside one. With weights 1, 0 and 3, r = 0 picks the first
    // operand and r = 1 to 3 the third; a weight of 0 is never picked, since r is not below it.
    uint32_t r = uint32_t(std::rand()) % sum;
    for (int i = 0; i < count; ++i) {
      const uint32_t weight = OperandAt(operands, i)->AsWeightedOperand()->GetWeight();
      if (r < weight) {
        chosen = i;
        break;
      }
      r -= weight;
    }
  }
  return ChildTask(OperandAt(operands, chosen));
}

const void* SelectionOperator::ClassOperations() {
  static constexpr Operations kOps = MakeOperator<SelectionOperator>(0);
  return &kOps;
}

void SelectionOperator::Serialize(Serialize::In& in) {
  Visit visit(in, this);
  if (visit.Ok()) m_script.Restore(in);
}

// 1 picks the first operand, n the n-th; 0, negative and too large values pick the first.
TaskPointer SelectionOperator::Create(int count, OperandSlot* operands) {
  Choreographer* choreographer = Choreographer::Current();
  // Without a current choreographer the value is 0, which picks the first operand.
  const int64_t k = TruncatedValue(choreographer ? choreographer->GetValue(m_script) : 0.0f);
  // One unsigned comparison covers both ends: for k = 0, k - 1 becomes a huge number and fails it.
  // With 3 operands, 3 gives index 2 and 4 gives index 0.
  const int index = uint64_t(k - 1) < uint64_t(uint32_t(count)) ? int(k - 1) : 0;
  return ChildTask(OperandAt(operands, index));
}

const void* MatrixBlendOperator::ClassOperations() {
  static constexpr Operations kOps = MakeOperator<MatrixBlendOperator>(kMaxOperands);
  return &kOps;
}

uint32_t MatrixBlendOperator::SizeOf() const { return CountedSize(sizeof *this, m_triangleCount, sizeof(Triangle)); }

void MatrixBlendOperator::Serialize(Serialize::In& in) {
  Visit visit(in, this);
  if (!visit.Ok()) return;
  m_x.Restore(in);
  m_y.Restore(in);
}

// Triangles refer to operands by index, so an index equal to the operand count is already out of
// range.
bool MatrixBlendOperator::TrianglesWithin(uint32_t operands) const {
  for (uint32_t t = 0; t < GetTriangleCount(); ++t)
    for (const auto& index : GetTriangle(t).index)
      if (index >= operands) return false;
  return true;
}

namespace {
// Every sub-task of a blend must exist: a blend over a missing one builds no task.
bool AllBuilt(const char* blend, const TaskPointer* tasks, int count) {
  for (int i = 0; i < count; ++i) {
    if (!tasks[i]) {
      SysPrintMsg("%s: operand %d builds no task: no blend\n", blend, i);
      return false;
    }
  }
  return true;
}
}  // namespace

// The arrays have room for kMaxOperands; the same number is the capacity in the table, which
// CompoundOperation::Create tests before calling.
TaskPointer MatrixBlendOperator::Create(int count, OperandSlot* operands) {
  using Dornal::Anim::Pose::MatrixBlend;
  MatrixBlend::SubTaskInfo infos[kMaxOperands];
  TaskPointer tasks[kMaxOperands];
  for (int i = 0; i < count; ++i) {
    MatrixBlendOperand* operand = OperandAt(operands, i)->AsMatrixBlendOperand();
    tasks[i] = ChildTask(operand);
    infos[i] = {operand->GetX(), operand->GetY(), tasks[i]};
  }
  // Tested after the loop, so the other operands' tasks have been built by then and are released
  // with the array when one is missing.
  if (!AllBuilt("MatrixBlendOperator", tasks, count)) return {};
  return MatrixBlend::Create(m_x, m_y, this, count, infos);
}

const void* LinearBlendOperator::ClassOperations() { return &kLinearBlendOperations; }

uint32_t LinearBlendOperator::SizeOf() const { return CountedSize(sizeof *this, m_count, sizeof(BlendElement)); }

void LinearBlendOperator::Serialize(Serialize::In& in) {
  Visit visit(in, this);
  if (visit.Ok()) m_script.Restore(in);
}

const void* LinearBlendExOperator::ClassOperations() {
  static constexpr Operations kOps = MakeOperator<LinearBlendExOperator>(kMaxOperands);
  return &kOps;
}

uint32_t LinearBlendExOperator::SizeOf() const { return CountedSize(sizeof *this, m_count, sizeof(BlendElement)); }

void LinearBlendExOperator::Serialize(Serialize::In& in) {
  Visit visit(in, this);
  if (!visit.Ok()) return;
  m_from.Restore(in);
  m_to.Restore(in);
  m_time.Restore(in);
}

TaskPointer LinearBlendExOperator::Create(int count, OperandSlot* operands) {
  using Dornal::Anim::Pose::LinearBlend;
  LinearBlend::SubTaskInfo infos[kMaxOperands];
  TaskPointer tasks[kMaxOperands];
  for (int i = 0; i < count; ++i) {
    tasks[i] = ChildTask(OperandAt(operands, i));
    // There are at least as many ranges as operands, as OperandsFitOperator checked, so i stays
    // inside the record.
    infos[i] = {Range(uint32_t(i)).first, Range(uint32_t(i)).second, tasks[i]};
  }
  if (!AllBuilt("LinearBlendExOperator", tasks, count)) return {};
  return LinearBlend::Create(m_from, m_to, m_time, count, infos);
}

const void* PhaseMatchedLinearBlendOperator::ClassOperations() {
  static constexpr Operations kOps = MakeOperator<PhaseMatchedLinearBlendOperator>(kMaxOperands);
  return &kOps;
}

uint32_t PhaseMatchedLinearBlendOperator::SizeOf() const {
  return CountedSize(sizeof *this, m_count, sizeof(BlendElement));
}

void PhaseMatchedLinearBlendOperator::Serialize(Serialize::In& in) {
  Visit visit(in, this);
  if (visit.Ok()) m_script.Restore(in);
}

TaskPointer PhaseMatchedLinearBlendOperator::Create(int count, OperandSlot* operands) {
  using Dornal::Anim::Pose::PhaseMatchedLinearBlend;
  PhaseMatchedLinearBlend::SubTaskInfo infos[kMaxOperands];
  TaskPointer tasks[kMaxOperands];
  for (int i = 0; i < count; ++i) {
    tasks[i] = ChildTask(OperandAt(operands, i));
    const float position = Element(uint32_t(i)).first, scale = Element(uint32_t(i)).second;
    // The reciprocal is worked out once here and passed along with the scale: a scale of 2 gives
    // 0.5.
    infos[i] = {position, scale, 1.0f / scale, tasks[i]};
  }
  if (!AllBuilt("PhaseMatchedLinearBlendOperator", tasks, count)) return {};
  return PhaseMatchedLinearBlend::Create(m_script, count, infos);
}

// The three operand kinds share one table; they are told apart by class, through the As methods,
// not by their operations.
const void* SimpleOperand::ClassOperations() { return &kOperandOperations; }
const void* WeightedOperand::ClassOperations() { return &kOperandOperations; }
const void* MatrixBlendOperand::ClassOperations() { return &kOperandOperations; }

}  // namespace Dornal::Character
