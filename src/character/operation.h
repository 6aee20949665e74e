#pragma once
// The operation trees of animation states: records of a state block, restored in place, that
// build pose tasks. An operation builds a task (play an animation, mark a message, or join an
// operator to its operands); an operator combines the tasks of its operands (in sequence, one at
// random, one by an expression, or blended); an operand leads to a child operation. Each record
// starts with its class word, which restoring turns into its class record; the class record's
// table of operations (Operation::Operations) stands for the record's virtual functions.

#include <cstdint>

#include "character/luascript.h"
#include "character/opcode.h"
#include "character/resource.h"
#include "system/serialize.h"

namespace Dornal::Anim::Pose {
class Task;
}

namespace Dornal::Character {

using TaskPointer = Dornal::Resource::Pointer<Dornal::Anim::Pose::Task>;

class SimpleOperand;
class WeightedOperand;
class MatrixBlendOperand;

class Operation : public Serializable {
 public:
  class Operator;
  class Operand;
  // The operand array of a compound: 32-bit slots, each restored to an Operand.
  using OperandSlot = Ptr32<Serializable>;

  enum class Family : uint8_t { kOperation, kOperator, kOperand };
  // What each class of the three families does in place of its virtual functions.
  struct Operations {
    Family family;
    TaskPointer (*createOperation)(Operation& self);
    TaskPointer (*createOperator)(Operator& self, int count, OperandSlot* operands);
    // The most operands the operator's task can hold; 0 for no limit.
    uint32_t capacity;
  };
  // The table of a restored tree record; null for anything else.
  static const Operations* OperationsOf(const Serializable* record);

  // A new task tree; null when the record cannot build one. Needs a current choreographer.
  TaskPointer CreateOperator();
  unsigned GetDefaultPose() const { return 0; }
};

class Operation::Operator : public Serializable {
 public:
  using OperandSlot = Operation::OperandSlot;
  using Operations = Operation::Operations;
  using Family = Operation::Family;
  TaskPointer CreateOperator(int count, OperandSlot* operands);
};

class Operation::Operand : public Serializable {
 public:
  using Operations = Operation::Operations;
  using Family = Operation::Family;
  Operation* GetChild() const { return static_cast<Operation*>(m_child.get()); }
  SimpleOperand* AsSimpleOperand();
  WeightedOperand* AsWeightedOperand();
  MatrixBlendOperand* AsMatrixBlendOperand();

 protected:
  void RestoreChild(Serialize::In& in);

  Ptr32<Serializable> m_child;
};

// Stored: minimum and maximum play count, a word nothing reads, the animation id, the event
// count n (16 bits) and n event records. The record takes 36 + 12 x max(n - 1, 1) bytes.
class AnimationOperation : public Operation {
 public:
  static const char* ClassName() { return "Dornal::Character::AnimationOperation"; }
  static const void* ClassOperations();
  static uint32_t Sizing(uint32_t events) { return 36 + 12 * (events > 2 ? events - 1 : 1); }
  uint32_t SizeOf() const { return Sizing(m_eventCount); }
  void Serialize(Serialize::In& in);
  TaskPointer Create();

  uint32_t GetAnimationId() const { return m_animationId; }
  uint32_t GetEventCount() const { return m_eventCount; }
  Opcode* GetEvents() { return reinterpret_cast<Opcode*>(reinterpret_cast<unsigned char*>(this) + sizeof *this); }

 private:
  be<uint32_t> m_minCount;
  be<uint32_t> m_maxCount;
  [[maybe_unused]] be<uint32_t> m_unused;
  be<uint32_t> m_animationId;
  be<uint16_t> m_eventCount;
};
static_assert(sizeof(AnimationOperation) == 22);

class MessageOperation : public Operation {
 public:
  static const char* ClassName() { return "Dornal::Character::MessageOperation"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In& in);
  TaskPointer Create();
};

// Stored: operand count n, the operator's offset, n offsets of operands.
class CompoundOperation : public Operation {
 public:
  static const char* ClassName() { return "Dornal::Character::CompoundOperation"; }
  static const void* ClassOperations();
  uint32_t SizeOf() const;
  void Serialize(Serialize::In& in);
  TaskPointer Create();

  uint32_t GetOperandCount() const { return m_count; }
  Operator* GetOperator() const { return static_cast<Operator*>(m_operator.get()); }
  Operand* GetOperand(uint32_t i) const { return static_cast<Operand*>(Slots()[i].get()); }

 private:
  Ptr32<Serializable>* Slots() const {
    return reinterpret_cast<Ptr32<Serializable>*>(
        const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(this)) + sizeof *this);
  }
  bool OperandsFitOperator(Serialize::In& in) const;

  be<uint32_t> m_count;
  Ptr32<Serializable> m_operator;
};

class SequenceOperator : public Operation::Operator {
 public:
  static constexpr uint32_t kMaxOperands = 32;
  static const char* ClassName() { return "Dornal::Character::SequenceOperator"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In& in);
  TaskPointer Create(int count, OperandSlot* operands);
};

// Every operand is a weighted operand.
class RandomOperator : public Operation::Operator {
 public:
  static const char* ClassName() { return "Dornal::Character::RandomOperator"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In& in);
  TaskPointer Create(int count, OperandSlot* operands);
};

// The expression gives the operand's number, from 1.
class SelectionOperator : public Operation::Operator {
 public:
  static const char* ClassName() { return "Dornal::Character::SelectionOperator"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In& in);
  TaskPointer Create(int count, OperandSlot* operands);

 private:
  LuaScript m_script;
};

// Stored: the horizontal and vertical expressions, triangle count n, n triangles of three
// operand indices. Every operand is a matrix-blend operand.
class MatrixBlendOperator : public Operation::Operator {
 public:
  static constexpr uint32_t kMaxOperands = 11;
  struct Triangle {
    be<uint32_t> index[3];
  };
  static const char* ClassName() { return "Dornal::Character::MatrixBlendOperator"; }
  static const void* ClassOperations();
  uint32_t SizeOf() const;
  void Serialize(Serialize::In& in);
  TaskPointer Create(int count, OperandSlot* operands);

  uint32_t GetTriangleCount() const { return m_triangleCount; }
  const Triangle& GetTriangle(uint32_t i) const {
    return reinterpret_cast<const Triangle*>(reinterpret_cast<const unsigned char*>(this) + sizeof *this)[i];
  }
  // False when a triangle names an operand at or past the count.
  bool TrianglesWithin(uint32_t operands) const;

 private:
  LuaScript m_x;
  LuaScript m_y;
  be<uint32_t> m_triangleCount;
};
static_assert(sizeof(MatrixBlendOperator) == 48);

// Two floats per operand; the pair's meaning depends on the operator.
struct BlendElement {
  be<float> first;
  be<float> second;
};

// Stored: the expression, element count n, n elements of 8 bytes. Builds no task.
class LinearBlendOperator : public Operation::Operator {
 public:
  static const char* ClassName() { return "Dornal::Character::LinearBlendOperator"; }
  static const void* ClassOperations();
  uint32_t SizeOf() const;
  void Serialize(Serialize::In& in);
  uint32_t GetElementCount() const { return m_count; }

 private:
  LuaScript m_script;
  be<uint32_t> m_count;
};
static_assert(sizeof(LinearBlendOperator) == 28);

// Stored: the expressions of the value faded from, the value faded to and the fade time, range
// count n, n ranges (start, end).
class LinearBlendExOperator : public Operation::Operator {
 public:
  static constexpr uint32_t kMaxOperands = 10;
  static const char* ClassName() { return "Dornal::Character::LinearBlendExOperator"; }
  static const void* ClassOperations();
  uint32_t SizeOf() const;
  void Serialize(Serialize::In& in);
  TaskPointer Create(int count, OperandSlot* operands);
  uint32_t GetElementCount() const { return m_count; }

 private:
  const BlendElement& Range(uint32_t i) const {
    return reinterpret_cast<const BlendElement*>(reinterpret_cast<const unsigned char*>(this) + sizeof *this)[i];
  }

  LuaScript m_from;
  LuaScript m_to;
  LuaScript m_time;
  be<uint32_t> m_count;
};
static_assert(sizeof(LinearBlendExOperator) == 68);

// Stored: the blend expression, element count n, n elements (position, time scale).
class PhaseMatchedLinearBlendOperator : public Operation::Operator {
 public:
  static constexpr uint32_t kMaxOperands = 10;
  static const char* ClassName() { return "Dornal::Character::PhaseMatchedLinearBlendOperator"; }
  static const void* ClassOperations();
  uint32_t SizeOf() const;
  void Serialize(Serialize::In& in);
  TaskPointer Create(int count, OperandSlot* operands);
  uint32_t GetElementCount() const { return m_count; }

 private:
  const BlendElement& Element(uint32_t i) const {
    return reinterpret_cast<const BlendElement*>(reinterpret_cast<const unsigned char*>(this) + sizeof *this)[i];
  }

  LuaScript m_script;
  be<uint32_t> m_count;
};
static_assert(sizeof(PhaseMatchedLinearBlendOperator) == 28);

class SimpleOperand : public Operation::Operand {
 public:
  static const char* ClassName() { return "Dornal::Character::SimpleOperand"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In& in) { RestoreChild(in); }
};
static_assert(sizeof(SimpleOperand) == 8);

class WeightedOperand : public Operation::Operand {
 public:
  static const char* ClassName() { return "Dornal::Character::WeightedOperand"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In& in) { RestoreChild(in); }
  uint32_t GetWeight() const { return m_weight; }

 private:
  be<uint32_t> m_weight;
};
static_assert(sizeof(WeightedOperand) == 12);

// The child's place on the blend plane.
class MatrixBlendOperand : public Operation::Operand {
 public:
  static const char* ClassName() { return "Dornal::Character::MatrixBlendOperand"; }
  static const void* ClassOperations();
  void Serialize(Serialize::In& in) { RestoreChild(in); }
  float GetX() const { return m_x; }
  float GetY() const { return m_y; }

 private:
  be<float> m_x;
  be<float> m_y;
};
static_assert(sizeof(MatrixBlendOperand) == 16);

// Restoring a state block's trees: every tree record restored once, no record reached again
// before its own restoring ends (no cycles), trees at most kMaxDepth deep and building at most
// kMaxTasks tasks, so that building a task tree always ends. Records restored outside a state
// block's restoring refuse the block.
class OperationRestore {
 public:
  static constexpr uint32_t kMaxDepth = 64;
  static constexpr uint32_t kMaxTasks = 1024;

  OperationRestore();
  ~OperationRestore();
  OperationRestore(const OperationRestore&) = delete;
  OperationRestore& operator=(const OperationRestore&) = delete;

  // Restores a member that must be null or an operation of the tree; false refuses the block.
  static bool RestoreOperation(Serialize::In& in, Ptr32<Serializable>& member);
};

}  // namespace Dornal::Character
