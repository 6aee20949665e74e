/*
 * Runs the actions that push constants, pool entries and register values, that drop, copy or swap
 * stack entries, and that move the stream position for branches. Each handler with operands reads
 * them from the context in stream order, so the position ends up behind them. Handlers with
 * pointer or branch operands align the position first, while the dictionary indexes and plain
 * numbers are read where the position stands; both habits must match how the stream was laid out,
 * or every later read shifts. DefineDictionary sets the pool that the dictionary pushes and lookup
 * items read.
 */
#include "uimovie/vyxstackactions_local.h"

#include <bit>
#include <cstring>

#include "corelib/memimage.h"
#include "uimovie/vyxactionoperands_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxscriptfunction.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvalue_local.h"

namespace {

using vyxops::AlignPosition;
using vyxops::NewString;
using vyxops::ReadOperand;
using vyxops::ReadPointer;

void PushPoolEntry(VyxActionInterpreter* interpreter, uint32_t index) {
  interpreter->Push(interpreter->PoolEntry(index));
}

// The operand is read even when the branch is not taken, so the position passes it either way. The
// offset counts from the end of the operand: if reading leaves the position at 0x24, an offset of
// -8 leads to 0x1C and 0 simply goes on.
void Branch(VyxActionInterpreter* interpreter, VyxContext* context, bool taken) {
  AlignPosition(context);
  const int32_t offset = ReadOperand<int32_t>(context);
  if (taken) context->position += offset;
  interpreter->DrainIfStackEmpty();
}

// The truth is taken before Pop lets go of the value. The pop is made only for an entry of the
// running stream: with a base of 3, a count of 4 pops one, while a count of 3 leaves the caller's
// operands alone and still decides on what Top gave.
void BranchOnTruth(VyxActionInterpreter* interpreter, VyxContext* context, bool branchWhen) {
  const bool truth = interpreter->Top()->toBool() != 0;
  const bool hadTop = interpreter->StackCount() > interpreter->StackBase();
  AlignPosition(context);
  const int32_t offset = ReadOperand<int32_t>(context);
  if (truth == branchWhen) context->position += offset;
  if (hadTop) interpreter->Pop();
  interpreter->DrainIfStackEmpty();
}

}  // namespace

void _FunctionVyxActionPop(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Pop();
  // A Pop refused at the base still ends the statement; a caller's operands below the base keep
  // the release vector as it is, since the caller may hold new values that nothing references.
  interpreter->DrainIfStackEmpty();
}

// Pushes the same value object again, not a copy, so both entries refer to one object.
void _FunctionVyxActionPushDuplicate(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(interpreter->Top());
}

void _FunctionVyxActionStackSwap(VyxActionInterpreter* interpreter, VyxContext*) {
  // Only entries of the running stream are exchanged; counts do not change.
  const int count = interpreter->StackCount();
  // With a base of 2 and a count of 3 the stream owns a single entry; a swap would pull in the
  // caller's operand at index 1.
  if (count - interpreter->StackBase() < 2) return;
  std::swap(interpreter->StackItem(count - 1), interpreter->StackItem(count - 2));
}

// Pushes the name as text, which a later action has to resolve; the object itself is not looked up
// here.
void _FunctionVyxActionPushThis(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(NewString("this"));
}

void _FunctionVyxActionPushGlobal(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(NewString("_global"));
}

void _FunctionVyxActionPush0(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(VyxInteger::Create(0));
}

void _FunctionVyxActionPush1(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(VyxInteger::Create(1));
}

// Unlike PushGlobal, this pushes the global object itself, or undefined while there is none.
void _FunctionVyxActionPushGlobalVariable(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(gpGlobalGlobalObject ? gpGlobalGlobalObject : gpUndefinedValue);
}

void _FunctionVyxActionPushTrue(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(VyxBoolean::Create(1));
}

void _FunctionVyxActionPushFalse(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(VyxBoolean::Create(0));
}

void _FunctionVyxActionPushUndefined(VyxActionInterpreter* interpreter, VyxContext*) {
  interpreter->Push(gpUndefinedValue);
}

void _FunctionVyxActionDefineDictionary(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const uint32_t count = ReadOperand<uint32_t>(context);
  const unsigned char* entries = ReadPointer<const unsigned char>(context);
  // A null entry array counts as an empty pool, whatever count the stream gives.
  interpreter->SetConstantPool(entries ? count : 0, entries);
}

// Items go on in array order, so the last one ends on top. Lookup and register items are only
// placeholders and are replaced before the push: a lookup item with number 2 pushes pool entry 2.
void _FunctionVyxActionPush(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const uint32_t count = ReadOperand<uint32_t>(context);
  const unsigned char* items = ReadPointer<const unsigned char>(context);
  for (uint32_t i = 0; items && i < count; ++i) {
    Ptr32<VyxValue> slot;
    std::memcpy(&slot, items + 4 * i, 4);
    VyxValue* item = reinterpret_cast<VyxValue*>(uintptr_t(slot.raw()));
    if (!item->isUndefined() && item->getVtblIndex() == kVyxTypeLookup) {
      item = interpreter->PoolEntry(static_cast<VyxLookup*>(item)->m_number);
    } else if (!item->isUndefined() && item->getVtblIndex() == kVyxTypeRegister) {
      // Reads the running call's register frame at this moment, so a later store to the register
      // does not change the pushed entry.
      item = VyxScriptFunctionBase::GetRegisterValue(static_cast<VyxRegister*>(item)->m_number);
    }
    interpreter->Push(item);
  }
}

void _FunctionVyxActionBranchAlways(VyxActionInterpreter* interpreter, VyxContext* context) {
  Branch(interpreter, context, true);
}

void _FunctionVyxActionBranchIfTrue(VyxActionInterpreter* interpreter, VyxContext* context) {
  BranchOnTruth(interpreter, context, true);
}

void _FunctionVyxActionBranchIfFalse(VyxActionInterpreter* interpreter, VyxContext* context) {
  BranchOnTruth(interpreter, context, false);
}

void _FunctionVyxActionPushString(VyxActionInterpreter* interpreter, VyxContext* context) {
  AlignPosition(context);
  const char* text = ReadPointer<const char>(context);
  interpreter->Push(NewString(text ? text : ""));
}

void _FunctionVyxActionPushStringDictByte(VyxActionInterpreter* interpreter, VyxContext* context) {
  PushPoolEntry(interpreter, ReadOperand<uint8_t>(context));
}

void _FunctionVyxActionPushStringDictWord(VyxActionInterpreter* interpreter, VyxContext* context) {
  PushPoolEntry(interpreter, ReadOperand<uint16_t>(context));
}

// The operand holds the float's bits, not an integer to convert: 0x3F800000 pushes 1.0.
void _FunctionVyxActionPushFloat(VyxActionInterpreter* interpreter, VyxContext* context) {
  interpreter->Push(VyxFloat::Create(std::bit_cast<float>(ReadOperand<uint32_t>(context))));
}

// The byte is signed: 0xFF pushes -1, and 127 is the largest value this form can give.
void _FunctionVyxActionPushByte(VyxActionInterpreter* interpreter, VyxContext* context) {
  interpreter->Push(VyxInteger::Create(ReadOperand<int8_t>(context)));
}

// Signed as well, so 0xFFFE pushes -2 and the range is -32768 to 32767.
void _FunctionVyxActionPushWord(VyxActionInterpreter* interpreter, VyxContext* context) {
  interpreter->Push(VyxInteger::Create(ReadOperand<int16_t>(context)));
}

void _FunctionVyxActionPushDWord(VyxActionInterpreter* interpreter, VyxContext* context) {
  interpreter->Push(VyxInteger::Create(ReadOperand<int32_t>(context)));
}
