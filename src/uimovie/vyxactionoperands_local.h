#pragma once
// Operand reading of the action handlers (this module's own): operands follow the code byte in
// the resolved stream form, the position already past the code.

#include <cstdint>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/memimage.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxstring_local.h"

namespace vyxops {

using Context = VyxActionInterpreter::LocalContextT;

// Operands that follow the code byte unaligned are stored big-endian.
template <class T>
T ReadOperand(Context* context) {
  const T value = corelib::LoadBE<T>(context->position);
  context->position += sizeof(T);
  return value;
}

// Word operands of the aligned forms start at the next multiple of four.
inline void AlignPosition(Context* context) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(context->position);
  context->position += ((at + 3u) & ~uintptr_t(3)) - at;
}

template <class T>
T* ReadPointer(Context* context) {
  Ptr32<T> slot;
  std::memcpy(&slot, context->position, 4);
  context->position += 4;
  return reinterpret_cast<T*>(uintptr_t(slot.raw()));
}

// Entries of the running stream above its base: the only ones an action may read or pop.
inline int StreamEntries(const VyxActionInterpreter* interpreter) {
  return interpreter->StackCount() - interpreter->StackBase();
}

// Pops `n` entries, stopping at the running stream's base.
inline void PopUpTo(VyxActionInterpreter* interpreter, int64_t n) {
  const int64_t present = StreamEntries(interpreter);
  for (int64_t i = 0; i < n && i < present; ++i) interpreter->Pop();
}

// A new string value (queued for release at the statement end).
inline VyxValue* NewString(const char* text) {
  VyxString* made = VyxString::Create();
  made->m_string.InitFromBuffer(text);
  return made;
}

}  // namespace vyxops
