/*
 * Lays out an animation state as one block: a header with offset slots, then the bank, the
 * transitions and the substates, each substate with its tree of nodes. Node dispatches on the
 * kind, and Compound and Operand call back into it, so a tree is written depth first. Every record
 * reserves slots for what it points at, and these are patched once the target's offset is known.
 * The State functions at the end only build the node graph in memory; bytes appear when
 * WriteAnimationState runs a fresh StateWriter over it.
 */
#include "writers/animstate.h"

#include <map>

#include "system/serialize.h"
#include "writers/inplaceblock.h"

namespace tools {

namespace {

constexpr size_t kBankAlignment = 16;

struct Names {
  static constexpr const char* kAnimation = "Dornal::Character::AnimationOperation";
  static constexpr const char* kMessage = "Dornal::Character::MessageOperation";
  static constexpr const char* kCompound = "Dornal::Character::CompoundOperation";
  static constexpr const char* kSimple = "Dornal::Character::SimpleOperand";
  static constexpr const char* kWeighted = "Dornal::Character::WeightedOperand";
  static constexpr const char* kPlaced = "Dornal::Character::MatrixBlendOperand";
};

class StateWriter {
 public:
  std::vector<uint8_t> Write(const StateDesc& state);

 private:
  size_t Node(const StateNodePtr& node);
  size_t Animation(const StateNode& node);
  size_t Compound(const StateNode& node);
  // An expression record; returns its code slot for the code written after the operator.
  size_t Script();
  size_t Operand(StateOperator op, const StateOperandDesc& operand);
  // Adds two-byte zeros until the record begun at `start` holds at least `size` bytes; a longer
  // record is left as it is.
  void PadTo(size_t start, size_t size) {
    while (m_out.Size() < start + size) m_out.Half(0);
  }

  InPlaceBlockWriter m_out;
  // Keyed by node address, not content: one node used in two places is written once, while two
  // equal nodes are written twice.
  std::map<const StateNode*, size_t> m_written;
};

size_t StateWriter::Animation(const StateNode& node) {
  const size_t at = m_out.Object(HashClassName(Names::kAnimation));
  m_out.Word(node.minCount);
  m_out.Word(node.maxCount);
  m_out.Word(0);
  m_out.Word(node.animationId);
  m_out.Half(uint16_t(node.events.size()));
  for (const StateEventDesc& event : node.events) {
    m_out.Half(event.frame);
    m_out.Half(event.kind);
    // The 32-bit argument goes out as two halves, low one first: 0x12345678 becomes 0x5678, then
    // 0x1234.
    m_out.Half(uint16_t(event.argument));
    m_out.Half(uint16_t(event.argument >> 16));
    m_out.Half(event.argument2);
    m_out.Half(0);
  }
  const size_t events = node.events.size();
  // The minimum size is 48 bytes for up to two events and 12 more for each further one, so 60 for
  // three.
  PadTo(at, 36 + 12 * (events > 2 ? events - 1 : 1));
  return at;
}

size_t StateWriter::Script() {
  m_out.Word(0);
  m_out.Word(0);
  // The code's length word follows this slot directly; Compound relies on that when it patches the
  // length at the slot plus 4.
  const size_t code = m_out.Offset();
  m_out.Word(0);
  m_out.Word(0);
  return code;
}

// The operator decides the operand's class and what follows the child slot: a weight for random, x
// and y for a matrix blend, nothing for the others. The fields must be written before the child,
// which would otherwise land in the middle of the record.
size_t StateWriter::Operand(StateOperator op, const StateOperandDesc& operand) {
  const char* name = op == StateOperator::kRandom        ? Names::kWeighted
                     : op == StateOperator::kMatrixBlend ? Names::kPlaced
                                                         : Names::kSimple;
  const size_t at = m_out.Object(HashClassName(name));
  const size_t child = m_out.Offset();
  if (op == StateOperator::kRandom) m_out.Word(operand.weight);
  if (op == StateOperator::kMatrixBlend) {
    m_out.Float(operand.x);
    m_out.Float(operand.y);
  }
  // Without a child the slot is left unpatched.
  if (operand.child) m_out.PatchOffset(child, Node(operand.child));
  return at;
}

// Writes the operand count and slots, then the operator with its expression records and table,
// then the expression texts, and the operands last. Texts and operands wait so that they do not
// split the operator's record.
size_t StateWriter::Compound(const StateNode& node) {
  const size_t at = m_out.Object(HashClassName(Names::kCompound));
  m_out.Word(uint32_t(node.operands.size()));
  const size_t opSlot = m_out.Offset();
  std::vector<size_t> operandSlots;
  for (size_t i = 0; i < node.operands.size(); ++i) operandSlots.push_back(m_out.Offset());

  m_out.PatchOffset(opSlot, m_out.Object(HashClassName(StateOperatorClassName(node.op))));
  // How many expressions the operator's record holds; this depends on the operator alone, not on
  // how many scripts the node carries.
  size_t scripts = 0;
  switch (node.op) {
    case StateOperator::kSequence:
    case StateOperator::kRandom:
      break;
    case StateOperator::kSelection:
    case StateOperator::kLinearBlend:
    case StateOperator::kPhaseMatched:
      scripts = 1;
      break;
    case StateOperator::kMatrixBlend:
      scripts = 2;
      break;
    case StateOperator::kLinearBlendEx:
      scripts = 3;
      break;
  }
  std::vector<size_t> codeSlots;
  for (size_t i = 0; i < scripts; ++i) codeSlots.push_back(Script());
  if (node.op == StateOperator::kMatrixBlend) {
    m_out.Word(uint32_t(node.triangles.size()));
    for (const auto& triangle : node.triangles)
      for (uint32_t index : triangle) m_out.Word(index);
  } else if (scripts > 0 && node.op != StateOperator::kSelection) {
    // The three linear blends carry a table of float pairs here; a selection has its expression
    // but no table.
    m_out.Word(uint32_t(node.elements.size()));
    for (const auto& [first, second] : node.elements) {
      m_out.Float(first);
      m_out.Float(second);
    }
  }
  for (size_t i = 0; i < scripts; ++i) {
    // A script the node lacks is written as "0", and any beyond the operator's count are ignored.
    // A kLinearBlendEx node with one script gets "0" for its second and third.
    const std::string text = i < node.scripts.size() ? node.scripts[i] : std::string("0");
    const size_t code = m_out.Characters(text);
    m_out.PatchOffset(codeSlots[i], code);
    // For the text "0" the length is 2.
    m_out.PatchWord(codeSlots[i] + 4, uint32_t(text.size() + 1));  // the text and its NUL
  }
  for (size_t i = 0; i < node.operands.size(); ++i)
    m_out.PatchOffset(operandSlots[i], Operand(node.op, node.operands[i]));
  return at;
}

// Returns the offset of the node's record, writing it on first sight. The node must not be null,
// and the graph must have no cycle, since a node enters the map only after everything below it has
// been written.
size_t StateWriter::Node(const StateNodePtr& node) {
  if (const auto it = m_written.find(node.get()); it != m_written.end()) return it->second;
  size_t at = 0;
  switch (node->kind) {
    case StateNode::Kind::kAnimation:
      at = Animation(*node);
      break;
    case StateNode::Kind::kMessage:
      // A message is the bare object, with no fields of its own.
      at = m_out.Object(HashClassName(Names::kMessage));
      break;
    case StateNode::Kind::kCompound:
      at = Compound(*node);
      break;
  }
  m_written[node.get()] = at;
  return at;
}

std::vector<uint8_t> StateWriter::Write(const StateDesc& state) {
  const uint32_t count = uint32_t(state.substates.size());
  for (int i = 0; i < 6; ++i) m_out.Word(0);  // count, class word, -, bank, name map, block
  const size_t bankSlot = m_out.Offset();
  m_out.Word(uint32_t(state.bank.size()));
  const size_t transitionSlot = m_out.Offset();
  m_out.Word(0);
  m_out.Word(count);
  m_out.Word(0);
  std::vector<size_t> substateSlots;
  for (uint32_t i = 0; i < count; ++i) substateSlots.push_back(m_out.Offset());

  if (!state.bank.empty()) m_out.PatchOffset(bankSlot, m_out.Blob(state.bank, kBankAlignment));
  if (!state.transitions.empty()) {
    // Word returns the offset it wrote at, so this one call writes the count and points the header
    // at it.
    m_out.PatchOffset(transitionSlot, m_out.Word(uint32_t(state.transitions.size())));
    std::vector<size_t> slots;
    for (size_t i = 0; i < state.transitions.size(); ++i) slots.push_back(m_out.Offset());
    for (size_t i = 0; i < state.transitions.size(); ++i) {
      const StateTransitionDesc& t = state.transitions[i];
      // Each transition is four words (from, to, substate and a zero), reached through its own
      // slot in the table above.
      m_out.PatchOffset(slots[i], m_out.Word(t.from));
      m_out.Word(t.to);
      m_out.Word(t.substate);
      m_out.Word(0);
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const StateSubstateDesc& substate = state.substates[i];
    const size_t at = m_out.Word(0);
    m_out.PatchOffset(substateSlots[i], at);
    const size_t rootSlot = m_out.Offset();
    const size_t nameSlot = m_out.Offset();
    // The length leaves out the NUL, unlike that of an expression's text.
    m_out.Word(uint32_t(substate.name.size()));
    // The written-node map lasts for the whole state, so substates that share a root point at the
    // same record.
    if (substate.root) m_out.PatchOffset(rootSlot, Node(substate.root));
    m_out.PatchOffset(nameSlot, m_out.Characters(substate.name));
  }
  return m_out.Take();
}

}  // namespace

const char* StateOperatorClassName(StateOperator op) {
  switch (op) {
    case StateOperator::kSequence:
      return "Dornal::Character::SequenceOperator";
    case StateOperator::kRandom:
      return "Dornal::Character::RandomOperator";
    case StateOperator::kSelection:
      return "Dornal::Character::SelectionOperator";
    case StateOperator::kMatrixBlend:
      return "Dornal::Character::MatrixBlendOperator";
    case StateOperator::kLinearBlend:
      return "Dornal::Character::LinearBlendOperator";
    case StateOperator::kLinearBlendEx:
      return "Dornal::Character::LinearBlendExOperator";
    case StateOperator::kPhaseMatched:
      return "Dornal::Character::PhaseMatchedLinearBlendOperator";
  }
  // Reached only when the value matches none of the cases.
  return "";
}

StateNodePtr StateAnimation(uint32_t animationId, uint32_t minCount, uint32_t maxCount,
                            std::vector<StateEventDesc> events) {
  auto node = std::make_shared<StateNode>();
  node->kind = StateNode::Kind::kAnimation;
  node->animationId = animationId;
  node->minCount = minCount;
  node->maxCount = maxCount;
  node->events = std::move(events);
  return node;
}

StateNodePtr StateMessage() {
  auto node = std::make_shared<StateNode>();
  node->kind = StateNode::Kind::kMessage;
  return node;
}

// The blend elements and triangles are not parameters and keep their defaults here. Passing the
// same child pointer in several operands makes them share one record in the block.
StateNodePtr StateCompound(StateOperator op, std::vector<StateOperandDesc> operands, std::vector<std::string> scripts) {
  auto node = std::make_shared<StateNode>();
  node->kind = StateNode::Kind::kCompound;
  node->op = op;
  node->operands = std::move(operands);
  node->scripts = std::move(scripts);
  return node;
}

std::vector<uint8_t> WriteAnimationState(const StateDesc& state) { return StateWriter().Write(state); }

}  // namespace tools
