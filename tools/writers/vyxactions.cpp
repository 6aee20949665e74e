/*
 * Assembles a line-based action listing into big-endian bytecode. Run splits the source into
 * lines, ParseBlock turns them into a tree of Nodes, EmitBlock walks the tree writing codes and
 * operands, and Finish closes the code with an End byte. Sizes, branch offsets and list pointers
 * are not known when their words are reached, so zeros are written there and patched later: sizes
 * as soon as a block ends, the others in Finish. The action table drives both halves, since its
 * operand kind tells the parser whether a block must follow and the emitter which bytes to write.
 */
#include "writers/vyxactions.h"

#include <bit>
#include <map>
#include <optional>
#include <vector>

#include "writers/vyxsyntax.h"

namespace tools {

namespace {

using O = VyxOperands;

// Blocks inside blocks (function bodies, try and with blocks); parsed on the stack.
constexpr int kMaxDepth = 64;

// The operand kind picks the case in EmitAction and, for the two function kinds, Try and With,
// makes ParseLine demand a block. Lookups scan from the top and return the first match, so codes
// and names need to stay unique.
constexpr VyxActionInfo kActions[] = {
    {0x00, "End", O::None},
    {0x04, "NextFrame", O::None},
    {0x05, "PrevFrame", O::None},
    {0x06, "Play", O::None},
    {0x07, "Stop", O::None},
    {0x08, "ToggleQuality", O::None},
    {0x09, "StopSounds", O::None},
    {0x0A, "Add", O::None},
    {0x0B, "Subtract", O::None},
    {0x0C, "Multiply", O::None},
    {0x0D, "Divide", O::None},
    {0x0E, "Equals", O::None},
    {0x0F, "LessThan", O::None},
    {0x10, "And", O::None},
    {0x11, "Or", O::None},
    {0x12, "Not", O::None},
    {0x13, "StringEquals", O::None},
    {0x14, "StringLength", O::None},
    {0x15, "SubString", O::None},
    {0x17, "Pop", O::None},
    {0x18, "ToInteger", O::None},
    {0x1C, "GetVariable", O::None},
    {0x1D, "SetVariable", O::None},
    {0x20, "SetTarget2", O::None},
    {0x21, "StringAdd", O::None},
    {0x22, "GetProperty", O::None},
    {0x23, "SetProperty", O::None},
    {0x24, "CloneSprite", O::None},
    {0x25, "RemoveSprite", O::None},
    {0x26, "Trace", O::None},
    {0x27, "StartDragMovie", O::None},
    {0x28, "StopDragMovie", O::None},
    {0x29, "StringLessThan", O::None},
    {0x2A, "Throw", O::None},
    {0x2B, "CastOp", O::None},
    {0x2C, "ImplementsOp", O::None},
    {0x30, "Random", O::None},
    {0x31, "MBLength", O::None},
    {0x32, "CharToAscii", O::None},
    {0x33, "AsciiToChar", O::None},
    {0x34, "GetTimer", O::None},
    {0x35, "MBSubString", O::None},
    {0x36, "MBCharToAscii", O::None},
    {0x37, "MBAsciiToChar", O::None},
    {0x3A, "Delete", O::None},
    {0x3B, "Delete2", O::None},
    {0x3C, "DefineLocal", O::None},
    {0x3D, "CallFunction", O::None},
    {0x3E, "Return", O::None},
    {0x3F, "Modulo", O::None},
    {0x40, "NewObject", O::None},
    {0x41, "DefineLocal2", O::None},
    {0x42, "InitArray", O::None},
    {0x43, "InitObject", O::None},
    {0x44, "TypeOf", O::None},
    {0x45, "TargetPath", O::None},
    {0x46, "Enumerate", O::None},
    {0x47, "Add2", O::None},
    {0x48, "LessThan2", O::None},
    {0x49, "Equals2", O::None},
    {0x4A, "ToNumber", O::None},
    {0x4B, "ToString", O::None},
    {0x4C, "PushDuplicate", O::None},
    {0x4D, "StackSwap", O::None},
    {0x4E, "GetMember", O::None},
    {0x4F, "SetMember", O::None},
    {0x50, "Increment", O::None},
    {0x51, "Decrement", O::None},
    {0x52, "CallMethod", O::None},
    {0x53, "NewMethod", O::None},
    {0x54, "InstanceOf", O::None},
    {0x55, "Enumerate2", O::None},
    {0x56, "PushThis", O::None},
    {0x58, "PushGlobal", O::None},
    {0x59, "Push0", O::None},
    {0x5A, "Push1", O::None},
    {0x5B, "CallFuncAndPop", O::None},
    {0x5C, "CallFuncSetVar", O::None},
    {0x5D, "CallMethodPop", O::None},
    {0x5E, "CallMethodSetVar", O::None},
    {0x60, "BitAnd", O::None},
    {0x61, "BitOr", O::None},
    {0x62, "BitXor", O::None},
    {0x63, "BitLShift", O::None},
    {0x64, "BitRShift", O::None},
    {0x65, "BitURShift", O::None},
    {0x66, "StrictEquals", O::None},
    {0x67, "Greater", O::None},
    {0x69, "Extends", O::None},
    {0x70, "PushThisVariable", O::None},
    {0x71, "PushGlobalVariable", O::None},
    {0x72, "PushZeroSetVar", O::None},
    {0x73, "PushTrue", O::None},
    {0x74, "PushFalse", O::None},
    {0x75, "PushNULL", O::None},
    {0x76, "PushUndefined", O::None},
    {0x81, "GotoFrame", O::AlignedWord},
    {0x83, "GetUrl", O::AlignedTwoTexts},
    {0x87, "StoreRegister", O::AlignedWord},
    {0x88, "DefineDictionary", O::AlignedItems},
    {0x8A, "WaitForFrame", O::None},
    {0x8B, "SetTarget", O::AlignedText},
    {0x8C, "GotoLabel", O::AlignedText},
    {0x8E, "DefineFunction2", O::DefineFunction2},
    {0x8F, "Try", O::Try},
    {0x94, "With", O::With},
    {0x96, "Push", O::AlignedItems},
    {0x99, "BranchAlways", O::AlignedBranch},
    {0x9A, "GetUrl2", O::None},
    {0x9B, "DefineFunction", O::DefineFunction},
    {0x9D, "BranchIfTrue", O::AlignedBranch},
    {0x9E, "CallFrame", O::None},
    {0x9F, "GotoFrame2", O::AlignedWord},
    {0xA1, "PushString", O::AlignedText},
    {0xA2, "PushStringDictByte", O::Byte},
    {0xA3, "PushStringDictWord", O::Word},
    {0xA4, "PushStringGetVar", O::AlignedText},
    {0xA5, "PushStringGetMember", O::AlignedText},
    {0xA6, "PushStringSetVar", O::AlignedText},
    {0xA7, "PushStringSetMember", O::AlignedText},
    {0xAE, "StringDictByteGetVar", O::Byte},
    {0xAF, "StringDictByteGetMember", O::Byte},
    {0xB0, "DictCallFuncPop", O::Byte},
    {0xB1, "DictCallFuncSetVar", O::Byte},
    {0xB2, "DictCallMethodPop", O::Byte},
    {0xB3, "DictCallMethodSetVar", O::Byte},
    {0xB4, "PushFloat", O::Float},
    {0xB5, "PushByte", O::SignedByte},
    {0xB6, "PushWord", O::SignedWord},
    {0xB7, "PushDWord", O::SignedDWord},
    {0xB8, "BranchIfFalse", O::AlignedBranch},
};

// One parsed line: an action (with its blocks), a label or raw bytes.
struct Node {
  enum Kind { Action, Label, Bytes } kind = Action;
  // Zero-based index into the source lines; Fail adds the caller's first line number.
  int line = 0;
  // Points into kActions; stays null for labels and raw bytes.
  const VyxActionInfo* info = nullptr;
  std::vector<std::string> args;  // operand tokens, without a trailing "{"
  std::string label;
  std::vector<uint8_t> bytes;
  std::vector<Node> blocks[3];  // body or with block; Try: try, catch, finally
  // Kept apart from the blocks because an empty catch or finally block still has to set its flag
  // bit in EmitTry.
  bool hasCatch = false, hasFinally = false;
};

// Serves a single Run, as lines, labels, branches and deferred lists pile up in the members. The
// writer, text pool and constant table belong to the caller and must outlive the object. Parsing
// finishes before emission starts, so a syntax error caught by the parser leaves the writer
// untouched, while a later error leaves the bytes written so far in it.
class Assembler {
 public:
  Assembler(ByteWriter& w, VyxTextPool& texts, VyxConstTable& constants, std::string* error, int firstLine)
      : m_w(w), m_texts(texts), m_constants(constants), m_error(error), m_firstLine(firstLine) {}

  bool Run(std::string_view source);

 private:
  // One word of a deferred list: a plain value, or a text reference that the pool writes. With
  // `isText` set, an empty `text` stands for the operand none.
  struct Word {
    uint32_t value = 0;
    bool isText = false;
    std::optional<std::string> text;
  };
  // A word list that is written after the code; `pointerAt` is the position of the zero word that
  // will receive its offset.
  struct Deferred {
    size_t pointerAt;
    std::vector<Word> words;
  };
  // A branch to a label; `at` is the position of its offset word, and `line` lets Finish report an
  // unknown label where it was used.
  struct BranchSite {
    size_t at;
    std::string label;
    int line;
  };

  bool Fail(int line, const std::string& message) {
    if (m_error) *m_error = "line " + std::to_string(line + m_firstLine) + ": " + message;
    return false;
  }

  bool ParseBlock(size_t& index, std::vector<Node>& out, int depth);
  bool ParseLine(size_t& index, const std::vector<std::string>& tokens, std::vector<Node>& out, int depth);
  bool ParseTryTail(size_t& index, Node& node, int depth);

  bool EmitBlock(const std::vector<Node>& nodes);
  bool EmitAction(const Node& node);
  bool EmitInteger(const Node& node, int64_t low, int64_t high, int bytes);
  bool EmitItems(const Node& node);
  bool EmitFunction(const Node& node);
  bool EmitFunction2(const Node& node);
  bool EmitTry(const Node& node);
  bool EmitSizedBlock(const std::vector<Node>& block, size_t sizeAt);
  bool TextOperand(const Node& node, const std::string& token, std::optional<std::string>& out);
  bool Finish();

  ByteWriter& m_w;
  VyxTextPool& m_texts;
  VyxConstTable& m_constants;
  std::string* m_error;
  int m_firstLine;
  std::vector<std::string> m_lines;
  // Label positions in the writer. The map covers the whole source, so a name may be used once
  // across all nested blocks, and a branch may reach into or out of a block.
  std::map<std::string, size_t> m_labels;
  std::vector<BranchSite> m_branches;
  std::vector<Deferred> m_deferred;
};

// Sets no upper limit, because the callers differ: a catch register stops at 255, the other uses
// at 32 bits.
bool ParseRegister(std::string_view token, int64_t& out) {
  return token.starts_with("r:") && VyxParseInt(token.substr(2), out) && out >= 0;
}

// An item-list entry from its written form.
bool ParseItem(const std::string& token, VyxConstItem& item) {
  int64_t n = 0;
  // Quoted tokens are tried first, so "true" in quotes is a text and the bare word a boolean.
  if (auto text = VyxUnquote(token)) {
    item = {kVyxConstText, 0, *text};
  } else if (token == "true" || token == "false") {
    item = {kVyxConstBoolean, token == "true" ? 1u : 0u, {}};
  } else if (token == "undefined" || token == "null") {
    // Both spellings give the same constant, so the difference between them is not kept.
    item = {kVyxConstUndefined, 0, {}};
  } else if (ParseRegister(token, n)) {
    if (n > 0xffffffffll) return false;
    item = {kVyxConstRegister, uint32_t(n), {}};
  } else if (token.starts_with("pool:")) {
    if (!VyxParseInt(std::string_view(token).substr(5), n) || n < 0 || n > 0xffffffffll) return false;
    item = {kVyxConstPool, uint32_t(n), {}};
  } else if (VyxLooksFloat(token)) {
    float f;
    if (!VyxParseFloat(token, f)) return false;
    // Stored by its bit pattern: 1.0 becomes 0x3F800000.
    item = {kVyxConstFloat, std::bit_cast<uint32_t>(f), {}};
  } else {
    if (!VyxParseInt(token, n) || n < INT32_MIN || n > INT32_MAX) return false;
    // Negative numbers keep their two's complement form: -1 becomes 0xFFFFFFFF.
    item = {kVyxConstInteger, uint32_t(int32_t(n)), {}};
  }
  return true;
}

bool Assembler::Run(std::string_view source) {
  size_t start = 0;
  // The `<=` lets an empty source still give one empty line, which the "block not closed" report
  // counts on for a valid index. After the last line `start` is size + 1 and the loop ends.
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    m_lines.emplace_back(source.substr(start, end - start));
    start = end + 1;
  }
  std::vector<Node> nodes;
  size_t index = 0;
  if (!ParseBlock(index, nodes, 0)) return false;
  if (!EmitBlock(nodes)) return false;
  if (m_labels.count("")) return Fail(0, "empty label");
  return Finish();
}

// Reads lines into `out` until the block closes. `index` is shared by all levels of the recursion.
// A nested call returns with it on the line that starts with "}", not past it, because that line
// may go on with catch or finally.
bool Assembler::ParseBlock(size_t& index, std::vector<Node>& out, int depth) {
  std::string message;
  std::vector<std::string> tokens;
  for (; index < m_lines.size(); ++index) {
    if (!VyxTokenize(m_lines[index], true, tokens, &message)) return Fail(int(index), message);
    if (tokens.empty()) continue;
    if (tokens[0] == "}") {
      if (depth == 0) return Fail(int(index), "'}' without an open block");
      return true;  // the caller reads the closing line
    }
    // After an action with a block, `index` is on its closing line, and the loop's increment then
    // steps past it.
    if (!ParseLine(index, tokens, out, depth)) return false;
  }
  if (depth > 0) return Fail(int(m_lines.size()) - 1, "block not closed");
  return true;
}

// Turns one line into a Node, and for an action with a block also consumes the lines up to its
// closing one. Labels and .byte are recognised before the action lookup.
bool Assembler::ParseLine(size_t& index, const std::vector<std::string>& tokens, std::vector<Node>& out, int depth) {
  Node node;
  node.line = int(index);
  const std::string& head = tokens[0];
  // A label is a lone unquoted token that ends in a colon: `loop:` defines "loop". A colon by
  // itself is not taken as one.
  if (tokens.size() == 1 && head.size() > 1 && head.back() == ':' && head[0] != '"') {
    node.kind = Node::Label;
    node.label = head.substr(0, head.size() - 1);
    out.push_back(std::move(node));
    return true;
  }
  if (head == ".byte") {
    node.kind = Node::Bytes;
    for (size_t i = 1; i < tokens.size(); ++i) {
      int64_t v;
      // Signed and unsigned spellings are both accepted, so -1 and 255 give the same byte 0xFF.
      if (!VyxParseInt(tokens[i], v) || v < -128 || v > 255) return Fail(node.line, "bad byte " + tokens[i]);
      node.bytes.push_back(uint8_t(v));
    }
    out.push_back(std::move(node));
    return true;
  }
  node.info = VyxActionByName(head);
  if (!node.info) return Fail(node.line, "unknown action " + head);
  node.args.assign(tokens.begin() + 1, tokens.end());
  bool opens = !node.args.empty() && node.args.back() == "{";
  // The brace is syntax, not an operand; left in, it would upset the operand counts checked during
  // emission.
  if (opens) node.args.pop_back();
  O layout = node.info->operands;
  bool needsBlock =
      layout == O::DefineFunction || layout == O::DefineFunction2 || layout == O::Try || layout == O::With;
  if (opens != needsBlock) {
    return Fail(node.line, needsBlock ? head + " needs a block: end the line with {" : "unexpected {");
  }
  if (needsBlock) {
    // Checked before descending, since each level of nesting adds calls to the stack here and
    // again in emission.
    if (depth >= kMaxDepth) return Fail(node.line, "blocks nested more than " + std::to_string(kMaxDepth) + " deep");
    ++index;
    if (!ParseBlock(index, node.blocks[0], depth + 1)) return false;
    if (layout == O::Try) {
      if (!ParseTryTail(index, node, depth)) return false;
    } else {
      std::vector<std::string> closing;
      // ParseBlock has already tokenized this line without error and seen its "}", so the result
      // needs no check. Outside a Try nothing may follow the brace.
      VyxTokenize(m_lines[index], true, closing, nullptr);
      if (closing.size() != 1) return Fail(int(index), "expected }");
    }
  }
  out.push_back(std::move(node));
  return true;
}

// Reads "} catch {", "} finally {" and the final "}" of a Try.
bool Assembler::ParseTryTail(size_t& index, Node& node, int depth) {
  // Each pass starts with `index` on a line that begins with "}". A lone brace ends the Try;
  // otherwise the next block is read and leaves `index` on its own closing line.
  for (;;) {
    std::vector<std::string> closing;
    VyxTokenize(m_lines[index], true, closing, nullptr);
    if (closing.size() == 1) return true;
    bool isCatch = closing.size() == 3 && closing[1] == "catch" && closing[2] == "{";
    bool isFinally = closing.size() == 3 && closing[1] == "finally" && closing[2] == "{";
    // Catch is refused once finally has been seen, so the blocks can only come in the order try,
    // catch, finally, each of the last two at most once.
    if (isCatch && !node.hasCatch && !node.hasFinally) {
      node.hasCatch = true;
      ++index;
      if (!ParseBlock(index, node.blocks[1], depth + 1)) return false;
    } else if (isFinally && !node.hasFinally) {
      node.hasFinally = true;
      ++index;
      if (!ParseBlock(index, node.blocks[2], depth + 1)) return false;
    } else {
      return Fail(int(index), "expected }, } catch { or } finally {");
    }
  }
}

// Writes nodes in source order, which makes the writer's size the current code position.
bool Assembler::EmitBlock(const std::vector<Node>& nodes) {
  for (const Node& node : nodes) {
    switch (node.kind) {
      case Node::Label:
        // The position is taken before the next action's code byte, so a branch lands on the code
        // and not on the padding behind it.
        if (!m_labels.emplace(node.label, m_w.Size()).second)
          return Fail(node.line, "label defined twice: " + node.label);
        break;
      case Node::Bytes:
        m_w.Bytes(node.bytes);
        break;
      case Node::Action:
        if (!EmitAction(node)) return false;
        break;
    }
  }
  return true;
}

// Separates no text from an empty one: bare none clears `out`, while "" in quotes gives a text of
// length zero.
bool Assembler::TextOperand(const Node& node, const std::string& token, std::optional<std::string>& out) {
  if (token == "none") {
    out.reset();
    return true;
  }
  out = VyxUnquote(token);
  if (!out) return Fail(node.line, "expected a quoted text or none, got " + token);
  return true;
}

// Checks the single operand against the range, then writes its low `bytes` bytes. The casts keep
// two's complement, so -2 in two bytes is 0xFFFE.
bool Assembler::EmitInteger(const Node& node, int64_t low, int64_t high, int bytes) {
  int64_t v;
  if (node.args.size() != 1 || !VyxParseInt(node.args[0], v) || v < low || v > high) {
    return Fail(node.line, std::string(node.info->name) + " takes one integer in [" + std::to_string(low) + ", " +
                               std::to_string(high) + "]");
  }
  if (bytes == 1) m_w.U8(uint8_t(v));
  if (bytes == 2) m_w.BE<uint16_t>(uint16_t(v));
  if (bytes == 4) m_w.BE<uint32_t>(uint32_t(v));
  return true;
}

bool Assembler::EmitAction(const Node& node) {
  const VyxActionInfo& info = *node.info;
  // The code byte goes out before the operands are checked, and the aligned layouts pad after it:
  // with the code at position 5, the padding fills 6 and 7 and the operand starts at 8.
  m_w.U8(info.code);
  switch (info.operands) {
    case O::None:
      if (!node.args.empty()) return Fail(node.line, std::string(info.name) + " takes no operand");
      return true;
    case O::AlignedWord:
      m_w.Align(4);
      // The range spans signed and unsigned 32-bit values, so -1 and 4294967295 write the same
      // word.
      return EmitInteger(node, INT32_MIN, UINT32_MAX, 4);
    case O::Byte:
      return EmitInteger(node, 0, 255, 1);
    case O::Word:
      return EmitInteger(node, 0, 65535, 2);
    case O::SignedByte:
      return EmitInteger(node, -128, 127, 1);
    case O::SignedWord:
      return EmitInteger(node, -32768, 32767, 2);
    case O::SignedDWord:
      return EmitInteger(node, INT32_MIN, INT32_MAX, 4);
    case O::Float: {
      float f;
      if (node.args.size() != 1 || !VyxParseFloat(node.args[0], f)) return Fail(node.line, "PushFloat takes one float");
      m_w.BE<uint32_t>(std::bit_cast<uint32_t>(f));
      return true;
    }
    case O::AlignedText:
    case O::AlignedTwoTexts: {
      size_t count = info.operands == O::AlignedText ? 1 : 2;
      if (node.args.size() != count)
        return Fail(node.line, std::string(info.name) + " takes " + std::to_string(count) + " text(s)");
      m_w.Align(4);
      for (const std::string& token : node.args) {
        std::optional<std::string> text;
        if (!TextOperand(node, token, text)) return false;
        m_texts.Ref(m_w, text);
      }
      return true;
    }
    case O::AlignedBranch: {
      if (node.args.size() != 1) return Fail(node.line, std::string(info.name) + " takes a label or an offset");
      m_w.Align(4);
      int64_t offset;
      const std::string& target = node.args[0];
      // A first character that is a sign or a digit means a literal offset, so a label meant as a
      // branch target has to begin with something else.
      bool numeric =
          !target.empty() && (target[0] == '-' || target[0] == '+' || (target[0] >= '0' && target[0] <= '9'));
      if (numeric) {
        if (!VyxParseInt(target, offset) || offset < INT32_MIN || offset > INT32_MAX)
          return Fail(node.line, "bad offset " + target);
        // A literal offset is written as given, with no adjustment for the position of the branch.
        m_w.BE<uint32_t>(uint32_t(int32_t(offset)));
      } else {
        // The position must be recorded before the zero word is written, as it marks the word that
        // Finish patches.
        m_branches.push_back({m_w.Size(), target, node.line});
        m_w.BE<uint32_t>(0);
      }
      return true;
    }
    case O::AlignedItems:
      return EmitItems(node);
    case O::DefineFunction:
      return EmitFunction(node);
    case O::DefineFunction2:
      return EmitFunction2(node);
    case O::Try:
      return EmitTry(node);
    case O::With:
      if (!node.args.empty()) return Fail(node.line, "With takes only its block");
      m_w.Align(4);
      m_w.BE<uint32_t>(0);
      // The size word has just been written, so it lies 4 bytes back.
      return EmitSizedBlock(node.blocks[0], m_w.Size() - 4);
  }
  return false;
}

// Used by Push and DefineDictionary. Items enter the constant table here, in source order, and the
// words Add returns are put aside. The code itself gets only a count and a pointer, and the words
// follow after the End byte.
bool Assembler::EmitItems(const Node& node) {
  Deferred list{0, {}};
  for (const std::string& token : node.args) {
    VyxConstItem item;
    if (!ParseItem(token, item)) return Fail(node.line, "bad item " + token);
    list.words.push_back({m_constants.Add(item), false, {}});
  }
  m_w.Align(4);
  m_w.BE<uint32_t>(uint32_t(list.words.size()));
  list.pointerAt = m_w.Size();
  m_w.BE<uint32_t>(0);
  m_deferred.push_back(std::move(list));
  return true;
}

// Parameters between "(" and ")": texts for DefineFunction, "r:N text" pairs for DefineFunction2.
bool Assembler::EmitFunction(const Node& node) {
  const auto& a = node.args;
  if (a.size() < 3 || a[1] != "(" || a.back() != ")")
    return Fail(node.line, "DefineFunction \"name\" (\"param\", ...) {");
  std::optional<std::string> name;
  if (!TextOperand(node, a[0], name)) return false;
  Deferred params{0, {}};
  // The bounds leave out the name and both parentheses: for `"f" ( )` there are three operands and
  // the loop does not run.
  for (size_t i = 2; i + 1 < a.size(); ++i) {
    std::optional<std::string> text;
    if (!TextOperand(node, a[i], text)) return false;
    params.words.push_back({0, true, text});
  }
  m_w.Align(4);
  m_texts.Ref(m_w, name);
  m_w.BE<uint32_t>(uint32_t(params.words.size()));
  params.pointerAt = m_w.Size();
  m_w.BE<uint32_t>(0);
  // The size word comes before two marker words, but the size counts from the body, which begins
  // after them.
  size_t sizeAt = m_w.Size();
  m_w.BE<uint32_t>(0).BE<uint32_t>(kVyxPoolCountMark).BE<uint32_t>(kVyxPoolEntriesMark);
  // Queued before the body is emitted, so this parameter list is laid out ahead of the lists used
  // inside the body.
  m_deferred.push_back(std::move(params));
  return EmitSizedBlock(node.blocks[0], sizeAt);
}

bool Assembler::EmitFunction2(const Node& node) {
  const auto& a = node.args;
  const char* usage = "DefineFunction2 \"name\" regs=N flags=N (r:N \"param\", ...) {";
  if (a.empty()) return Fail(node.line, usage);
  std::optional<std::string> name;
  if (!TextOperand(node, a[0], name)) return false;
  // Both options default to 0, may come in either order, and the last one wins when repeated.
  int64_t regs = 0, flags = 0;
  size_t i = 1;
  for (; i < a.size() && a[i] != "("; ++i) {
    bool isRegs = a[i].starts_with("regs="), isFlags = a[i].starts_with("flags=");
    int64_t& target = isRegs ? regs : flags;
    // The first test also protects the substr: a token with neither prefix fails before its length
    // is cut.
    if ((!isRegs && !isFlags) || !VyxParseInt(std::string_view(a[i]).substr(isRegs ? 5 : 6), target) || target < 0 ||
        target > 0xffff) {
      return Fail(node.line, usage);
    }
  }
  if (i >= a.size() || a.back() != ")") return Fail(node.line, usage);
  Deferred params{0, {}};
  uint32_t count = 0;
  for (++i; i + 1 < a.size(); i += 2) {
    int64_t reg;
    std::optional<std::string> text;
    // The first test refuses a register without a text: in `(r:1)` the token after the register is
    // already the closing parenthesis.
    if (i + 2 >= a.size() || !ParseRegister(a[i], reg) || reg > 0xffffffffll) return Fail(node.line, usage);
    if (!TextOperand(node, a[i + 1], text)) return false;
    params.words.push_back({uint32_t(reg), false, {}});
    params.words.push_back({0, true, text});
    // Counts parameters, not words: two parameters give a count of 2 and a list of four words.
    ++count;
  }
  m_w.Align(4);
  m_texts.Ref(m_w, name);
  m_w.BE<uint32_t>(count).BE<uint16_t>(uint16_t(regs)).BE<uint16_t>(uint16_t(flags));
  params.pointerAt = m_w.Size();
  m_w.BE<uint32_t>(0);
  size_t sizeAt = m_w.Size();
  m_w.BE<uint32_t>(0).BE<uint32_t>(kVyxPoolCountMark).BE<uint32_t>(kVyxPoolEntriesMark);
  m_deferred.push_back(std::move(params));
  return EmitSizedBlock(node.blocks[0], sizeAt);
}

bool Assembler::EmitTry(const Node& node) {
  std::optional<std::string> name;
  int64_t reg = 0;
  bool toRegister = false;
  if (node.args.size() > 1) return Fail(node.line, "Try [\"name\" | r:N] {");
  if (node.args.size() == 1) {
    // The operand is either a register or a text. Without one, the register byte is 0, its flag
    // stays clear and the name is written as no text.
    toRegister = ParseRegister(node.args[0], reg);
    if (toRegister && reg > 255) return Fail(node.line, "catch register above 255");
    if (!toRegister && !TextOperand(node, node.args[0], name)) return false;
  }
  // A Try with catch, finally and a register has flags 0x01 + 0x02 + 0x04 = 0x07.
  uint8_t flags = uint8_t((node.hasCatch ? 0x01 : 0) | (node.hasFinally ? 0x02 : 0) | (toRegister ? 0x04 : 0));
  m_w.Align(4);
  size_t sizesAt = m_w.Size();
  // Three size words for try, catch and finally, in the order of `blocks`; the loop below patches
  // them at steps of 4 bytes.
  m_w.BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(0);
  m_w.U8(flags).U8(0).U8(0).U8(uint8_t(reg));
  m_texts.Ref(m_w, name);
  for (int b = 0; b < 3; ++b) {
    // An absent block is emitted as an empty one, so its size stays 0 and the fixed header keeps
    // its shape.
    if (!EmitSizedBlock(node.blocks[b], sizesAt + 4 * b)) return false;
  }
  return true;
}

// Must be called right after the header, because the size is measured from the current position.
// It includes nested blocks and their alignment padding, but not deferred lists, which are written
// only in Finish.
bool Assembler::EmitSizedBlock(const std::vector<Node>& block, size_t sizeAt) {
  size_t start = m_w.Size();
  if (!EmitBlock(block)) return false;
  m_w.PatchBE<uint32_t>(sizeAt, uint32_t(m_w.Size() - start));
  return true;
}

// Runs once all code is out, so that labels further down are known and the list data stays behind
// the End byte, clear of the code. A label on the last line refers to that End byte.
bool Assembler::Finish() {
  size_t end = m_w.Size();
  m_w.U8(0x00);
  for (const BranchSite& site : m_branches) {
    auto found = m_labels.find(site.label);
    if (found == m_labels.end()) return Fail(site.line, "unknown label " + site.label);
    // Offsets count from the end of the offset word. With the word at 8, a label at 20 gives 20 -
    // 12 = 8, and a label at 0 gives -12.
    int64_t offset = int64_t(found->second) - int64_t(site.at + 4);
    m_w.PatchBE<uint32_t>(site.at, uint32_t(int32_t(offset)));
  }
  (void)end;
  for (const Deferred& list : m_deferred) {
    // An empty list writes nothing, and its pointer keeps the value 0 beside a count of 0.
    if (list.words.empty()) continue;
    m_w.Align(4);
    // Taken after the alignment, as it must point at the first word and not at the padding. The
    // offset counts from the start of the writer, including whatever it held before this source.
    m_w.PatchBE<uint32_t>(list.pointerAt, uint32_t(m_w.Size()));
    for (const Word& word : list.words) {
      if (word.isText) {
        m_texts.Ref(m_w, word.text);
      } else {
        m_w.BE<uint32_t>(word.value);
      }
    }
  }
  return true;
}

}  // namespace

// The span views a constant table, so it stays valid for the life of the program.
std::span<const VyxActionInfo> VyxActionTable() { return kActions; }

// Returns null for a code the table does not list, such as 0x16.
const VyxActionInfo* VyxActionByCode(uint8_t code) {
  for (const VyxActionInfo& info : kActions) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

// The match is exact, including case; ParseLine turns a null result into an "unknown action"
// error.
const VyxActionInfo* VyxActionByName(std::string_view name) {
  for (const VyxActionInfo& info : kActions) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

bool AssembleVyxActions(std::string_view source, ByteWriter& w, VyxTextPool& texts, VyxConstTable& constants,
                        std::string* error, int firstLine) {
  // A new Assembler for each call keeps labels local to one source, while the writer, texts and
  // constants carry on from earlier calls. Output is appended to whatever `w` already holds.
  Assembler assembler(w, texts, constants, error, firstLine);
  return assembler.Run(source);
}

}  // namespace tools
