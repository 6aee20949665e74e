#pragma once
// Action assembler: turns action text, one action per line, into the stored form of an action
// stream in a movie image. Mnemonics are the action names; operands are written as they are
// stored (nothing is optimised). Syntax reference: vyxmovietext.md.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "writers/bytewriter.h"
#include "writers/vyxconsttable.h"
#include "writers/vyxtextpool.h"

namespace tools {

// Operand layouts; "aligned" operands start at the next multiple of 4 from the image start.
enum class VyxOperands : uint8_t {
  None,
  AlignedWord,      // GotoFrame, StoreRegister, GotoFrame2
  AlignedTwoTexts,  // GetUrl
  AlignedItems,     // Push, DefineDictionary: count, pointer to count item words
  AlignedText,      // SetTarget, GotoLabel, the PushString forms
  AlignedBranch,    // signed offset from the byte after it
  DefineFunction,   // 24-byte record, then the body
  DefineFunction2,  // 28-byte record, then the body
  Try,              // 20-byte record, then the try, catch and finally blocks
  With,             // size of the block that follows
  Byte,             // unsigned constant-pool index
  Word,             // unsigned 16-bit constant-pool index
  Float,            // 4 bytes, not aligned
  SignedByte,
  SignedWord,   // not aligned
  SignedDWord,  // not aligned
};

struct VyxActionInfo {
  uint8_t code;
  const char* name;
  VyxOperands operands;
};

// The codes that have a handler, by code.
std::span<const VyxActionInfo> VyxActionTable();
// Null for a code or name without a handler.
const VyxActionInfo* VyxActionByCode(uint8_t code);
const VyxActionInfo* VyxActionByName(std::string_view name);

inline constexpr uint32_t kVyxPoolCountMark = 0x98765432;
inline constexpr uint32_t kVyxPoolEntriesMark = 0x12345678;

// Assembles `source` at the writer's end, followed by End and then the item and parameter arrays
// the stream points at. Texts are referenced through `texts` (the caller flushes it); every list
// item is appended to `constants` in stream order and its word is the index it gets there.
// False with "line N: message" (N counted from `firstLine`); the writer then holds a partial stream.
bool AssembleVyxActions(std::string_view source, ByteWriter& w, VyxTextPool& texts, VyxConstTable& constants,
                        std::string* error, int firstLine = 1);

}  // namespace tools
