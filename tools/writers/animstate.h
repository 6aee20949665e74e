#pragma once
// Writes an animation state block: the state record with its sub-state offsets, the animation
// bank blob, the transition table and its records, then each sub-state in order (its record, its
// operation tree depth first, its name). A tree node reached a second time (an operand sharing a
// child with an earlier one) is written once and referenced back. Expressions are written as
// NUL-terminated text.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct StateEventDesc {
  uint16_t frame = 0;
  uint16_t kind = 0;
  uint32_t argument = 0;
  uint16_t argument2 = 0;
};

enum class StateOperator { kSequence, kRandom, kSelection, kMatrixBlend, kLinearBlend, kLinearBlendEx, kPhaseMatched };

struct StateNode;
using StateNodePtr = std::shared_ptr<StateNode>;

// An operand's child with what its operator reads of it: the weight of a random operator's
// operands, the place of a matrix blend's.
struct StateOperandDesc {
  StateNodePtr child;
  uint32_t weight = 0;
  float x = 0.0f, y = 0.0f;
};

struct StateNode {
  enum class Kind { kAnimation, kMessage, kCompound } kind = Kind::kAnimation;
  // An animation.
  uint32_t minCount = 1, maxCount = 1, animationId = 0;
  std::vector<StateEventDesc> events;
  // A compound: its operator, the operator's expressions (one; two for a matrix blend: horizontal,
  // vertical; three for an extended linear blend: from, to, time), triangles and elements (ranges,
  // or position and time scale), and the operands.
  StateOperator op = StateOperator::kSequence;
  std::vector<std::string> scripts;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<std::pair<float, float>> elements;
  std::vector<StateOperandDesc> operands;
};

StateNodePtr StateAnimation(uint32_t animationId, uint32_t minCount = 1, uint32_t maxCount = 1,
                            std::vector<StateEventDesc> events = {});
StateNodePtr StateMessage();
StateNodePtr StateCompound(StateOperator op, std::vector<StateOperandDesc> operands,
                           std::vector<std::string> scripts = {});

struct StateSubstateDesc {
  std::string name;
  StateNodePtr root;
};

struct StateTransitionDesc {
  uint32_t from = 0, to = 0, substate = 0;
};

struct StateDesc {
  std::vector<StateSubstateDesc> substates;
  std::vector<StateTransitionDesc> transitions;
  std::vector<uint8_t> bank;  // an animation bank block, or none
};

std::vector<uint8_t> WriteAnimationState(const StateDesc& state);

// The class names of the tree records, as the block's class words hash them.
const char* StateOperatorClassName(StateOperator op);

}  // namespace tools
