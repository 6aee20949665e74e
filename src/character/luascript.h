#pragma once
// The 20-byte expression record embedded in operator records: code that is either a precompiled
// chunk of the scripting language or the text of an expression, evaluated through the current
// choreographer's client. Its compiled-function reference is 0 in the file and is set at the
// first evaluation.

#include <cstdint>

#include "system/serialize.h"

struct LuaScript {
  // A precompiled chunk starts with this byte.
  static constexpr uint8_t kBinaryChunkSignature = 0x1B;

  Ptr32<char> m_name;  // never read: nulled when the enclosing record is restored
  [[maybe_unused]] be<uint32_t> m_nameLength;
  Ptr32<uint8_t> m_code;
  be<uint32_t> m_codeSize;
  be<uint32_t> m_function;

  const uint8_t* GetCode() const { return m_code.get(); }
  uint32_t GetCodeSize() const { return m_codeSize; }
  bool IsBinaryChunk() const { return GetCodeSize() > 0 && m_code && GetCode()[0] == kBinaryChunkSignature; }

  // Nulls the name and restores the code (its size rounded up to 4).
  void Restore(Serialize::In& in);
};
static_assert(sizeof(LuaScript) == 20);
