// The action interpreter's stacks and run loop.
#include <algorithm>
#include <array>
#include <cstring>

#include "corelib/memimage.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxscriptfunction.h"
#include "uimovie/vyxvalue_local.h"
#include "uimovie/vyxvaluevector.h"

// Executes action byte code by sending each byte to a handler that works on counted value stacks.
// Script calls re-enter the run loop while native calls go straight to a routine, and both replace
// their arguments with one result. Stack base, depth, constant pool and current function are
// shared state, saved and restored around nested work. A pending exception stops the nested loops
// one after another until the outer cleanup reports and clears it. The stacks must be allocated by
// initialize before code runs.
VyxActionInterpreter gVyxActionInterpreter;

namespace {

void Print(const char* line) {
  // The line goes through "%s" so that a percent sign in it is not read as a format.
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("%s", line);
}

// The handler table over every byte value: null for End and for codes without a handler, so one
// load and one test decide each action.
using DispatchTable = std::array<VyxActionInterpreter::Handler, 256>;
const DispatchTable& Dispatch() {
  static const DispatchTable table = [] {
    DispatchTable built{};
    // Starts at 1, so code 0 stays null and ends a stream. The table is built once, on first use;
    // later changes to sGlobalTable would not show in it.
    for (int code = 1; code < VyxActionInterpreter::kCodeCount; ++code) {
      built[code] = VyxActionInterpreter::sGlobalTable[code];
    }
    return built;
  }();
  return table;
}

}  // namespace

VyxActionInterpreter::~VyxActionInterpreter() {
  FreeStack(m_valueStack);
  FreeStack(m_constructorStack);
  FreeStack(m_thirdStack);
  FreeStack(m_thisStack);
}

bool VyxActionInterpreter::AllocateStack(ValueStack& stack, int capacity) {
  stack = ValueStack();
  // Zero capacity succeeds without an array, and each push is then refused. A negative capacity or
  // a missing allocator fails.
  if (capacity <= 0 || !gVyxFuncs.memAlloc) return capacity == 0;
  stack.items = static_cast<VyxValue**>(gVyxFuncs.memAlloc(unsigned(capacity) * sizeof(VyxValue*)));
  if (!stack.items) return false;
  stack.capacity = capacity;
  return true;
}

// The size handed back must match the allocation, so capacity may not change in between. Only the
// array goes; references held by values still in it are not dropped here.
void VyxActionInterpreter::FreeStack(ValueStack& stack) {
  if (stack.items && gVyxFuncs.memFreeSized) {
    gVyxFuncs.memFreeSized(stack.items, unsigned(stack.capacity) * sizeof(VyxValue*));
  }
  stack = ValueStack();
}

bool VyxActionInterpreter::initialize(const VyxInitParmsT& parms) {
  const bool made = AllocateStack(m_valueStack, parms.valueStackSize) &&
                    AllocateStack(m_constructorStack, parms.auxStackSize) &&
                    AllocateStack(m_thirdStack, parms.auxStackSize) && AllocateStack(m_thisStack, parms.auxStackSize);
  // The chain stops at the first failed stack, and shutdown gives back those already made.
  if (!made) shutdown();
  m_stackBase = 0;
  m_shuttingDown = 0;
  m_depth = 0;
  m_poolCount = 0;
  m_pool = nullptr;
  m_currentFunction = nullptr;
  if (made) VyxScriptFunctionBase::InitializeStaticData(parms);
  return made;
}

void VyxActionInterpreter::shutdown() {
  FreeStack(m_valueStack);
  FreeStack(m_constructorStack);
  FreeStack(m_thirdStack);
  FreeStack(m_thisStack);
  // These mirror the tops of the freed stacks and would otherwise keep pointing at old values.
  VyxRuntimeState::spCurrentThis = nullptr;
  VyxRuntimeState::spConstructorTop = nullptr;
  SetPendingException(nullptr);
  VyxScriptFunctionBase::ShutdownStaticData();
}

void VyxActionInterpreter::SetPendingException(VyxValue* value) {
  VyxValue* old = m_pendingException;
  m_pendingException = value;
  // The new value is held before the old one is released, so setting the same value again cannot
  // free it.
  if (value) value->AddRef();
  if (old) old->Release();
}

// One warning per flag; EnterNested clears the flags when an outermost run begins, so a runaway
// script prints once and not at each push.
void VyxActionInterpreter::Warn(const char* line, bool& warned) {
  if (warned) return;
  warned = true;
  Print(line);
}

namespace {

// A new value that a refused push leaves without a holder and outside a full release vector
// would never be freed: one reference taken and given back queues or frees it.
void DropIfUnheld(VyxValue* value) {
  if (value->getRefCount() != 0 || value->IsReleaseAtEnd()) return;
  value->AddRef();
  value->Release();
}

}  // namespace

bool VyxActionInterpreter::PushRefusedOrNull(VyxValue* value) {
  // Null is replaced before the overflow test, so both the stack and DropIfUnheld get an object.
  if (!value) value = gpUndefinedValue;
  if (m_valueStack.count >= m_valueStack.capacity) {
    Warn("<WARNING> Script value stack overflow\n", m_valueOverflowWarned);
    DropIfUnheld(value);
    return false;
  }
  value->AddRef();
  m_valueStack.items[m_valueStack.count++] = value;
  return true;
}

VyxValue* VyxNativeArgument(int index, int argCount) {
  // Index 0 is the first argument, on top of the stack. With two arguments, index 2 gives
  // undefined.
  return index < argCount ? gVyxActionInterpreter.Top(index) : gpUndefinedValue;
}

void VyxActionInterpreter::Drain() {
  if (gpValuesToRelease && gpValuesToRelease->GetCount() > 0) gpValuesToRelease->ReleaseValues();
}

void VyxActionInterpreter::DrainIfStackEmpty() const {
  if (m_valueStack.count == 0) Drain();
}

VyxValue* VyxActionInterpreter::PoolEntry(uint32_t index) const {
  if (!m_pool || index >= m_poolCount) return gpUndefinedValue;
  Ptr32<VyxValue> slot;
  // The pool is a run of 4-byte pointer slots, so index 3 is read at byte 12; copying avoids any
  // need for alignment. An empty slot or an index past the end gives undefined, never null.
  std::memcpy(&slot, m_pool + 4 * size_t(index), 4);
  VyxValue* entry = reinterpret_cast<VyxValue*>(uintptr_t(slot.raw()));
  return entry ? entry : gpUndefinedValue;
}

// spCurrentThis follows the top of this stack. On false nothing was pushed, and the caller must
// not call PopThis. The value must not be null.
bool VyxActionInterpreter::PushThis(VyxValue* value) {
  if (m_thisStack.count >= m_thisStack.capacity) {
    Warn("<WARNING> Script this stack overflow\n", m_thisOverflowWarned);
    return false;
  }
  value->AddRef();
  m_thisStack.items[m_thisStack.count++] = value;
  VyxRuntimeState::spCurrentThis = value;
  return true;
}

void VyxActionInterpreter::PopThis() {
  if (m_thisStack.count == 0) return;
  m_thisStack.items[--m_thisStack.count]->Release();
  VyxRuntimeState::spCurrentThis = m_thisStack.count ? m_thisStack.items[m_thisStack.count - 1] : nullptr;
}

// Follows the same contract as PushThis, with spConstructorTop as the mirror: a refused push must
// not be paired with a pop.
bool VyxActionInterpreter::PushConstructor(VyxValue* value) {
  if (m_constructorStack.count >= m_constructorStack.capacity) {
    Warn("<WARNING> Script constructor stack overflow\n", m_constructorOverflowWarned);
    return false;
  }
  value->AddRef();
  m_constructorStack.items[m_constructorStack.count++] = value;
  VyxRuntimeState::spConstructorTop = value;
  return true;
}

void VyxActionInterpreter::PopConstructor() {
  if (m_constructorStack.count == 0) return;
  m_constructorStack.items[--m_constructorStack.count]->Release();
  VyxRuntimeState::spConstructorTop =
      m_constructorStack.count ? m_constructorStack.items[m_constructorStack.count - 1] : nullptr;
}

// With base 3 and six values, a bounded stream pops two and keeps the one at index 3, while an
// unbounded one pops three. A bounded stream that left nothing gets undefined as its result.
void VyxActionInterpreter::TrimToBase(bool bounded) {
  // A bounded stream keeps its lowest value above the base (its result); the rest go from the
  // top down.
  const int keep = bounded ? 1 : 0;
  while (m_valueStack.count > m_stackBase + keep) Pop();
  if (bounded && m_valueStack.count == m_stackBase) Push(gpUndefinedValue);
}

// A length of 0 or more marks a function body, which ends at that length and leaves a result; a
// negative length runs until an ending code and leaves nothing. The return value is the position
// reached, or the stream itself when the run is refused.
const unsigned char* VyxActionInterpreter::runStream(const unsigned char* stream, VyxCIH* holder, int length) {
  const bool bounded = length >= 0;
  if (!stream || !EnterNested()) {
    if (bounded) Push(gpUndefinedValue);
    return stream;
  }
  ++m_depth;
  // A function body gets its this from CallScript, so only an unbounded stream pushes its holder.
  const bool pushedThis = !bounded && holder && PushThis(holder);

  LocalContextT context;
  context.position = stream;
  context.holder = holder;
  context.super = getVariable(holder, nullptr, &StringPool::saConstant[kVyxStrSuper], 1, 1, 0);
  const int savedBase = m_stackBase;
  // Raising the base protects the caller's values: trimming and exception unwinding stop at it.
  m_stackBase = m_valueStack.count;

  const unsigned char* const end = bounded ? stream + length : nullptr;
  const DispatchTable& dispatch = Dispatch();
  // Tested before each action, so an exception raised by a handler or a nested call ends this loop
  // too.
  while (!m_pendingException) {
    // Reaching the end of a with block gives back its target before the next action is read, so
    // that action already runs outside the block.
    if (context.withEnd == context.position && context.withEnd) {
      if (context.currentTarget) context.currentTarget->Release();
      context.currentTarget = nullptr;
      context.withEnd = nullptr;
    }
    const unsigned char* at = context.position;
    const uint8_t code = *context.position++;
    if (context.returnFlag) break;
    if (bounded && at >= end) {
      // Running off the end supplies undefined, but TrimToBase keeps the lowest value, so one the
      // body left earlier is still the result.
      Push(gpUndefinedValue);
      break;
    }
    // End, and a code without a handler, end the stream.
    const Handler handler = dispatch[code];
    if (!handler) {
      if (bounded) Push(gpUndefinedValue);
      break;
    }
    handler(this, &context);
  }
  // A return or an exception inside a with block leaves its target held; this drops it.
  if (context.currentTarget) context.currentTarget->Release();

  // Must come before the base is restored, since trimming measures against this stream's base.
  TrimToBase(bounded);
  m_stackBase = savedBase;
  if (pushedThis) PopThis();
  --m_depth;
  const int count = m_valueStack.count;
  // Waiting values are released only when no result needs them; a lone undefined does not count as
  // one.
  if (count == 0 || (count == 1 && m_valueStack.items[0]->isUndefined())) Drain();
  return context.position;
}

// Only tests the depth: the caller raises and lowers m_depth itself after a true answer.
bool VyxActionInterpreter::EnterNested() {
  if (m_depth == 0) {
    m_valueOverflowWarned = false;
    m_thisOverflowWarned = false;
    m_constructorOverflowWarned = false;
    m_depthWarned = false;
  }
  if (m_depth < kMaxStreamDepth) return true;
  Warn("<WARNING> Script calls nested too deeply\n", m_depthWarned);
  return false;
}

// Takes argc values off and puts one on: a stack of 5 with 3 arguments ends at 3.
void VyxActionInterpreter::ReplaceArguments(int argc, VyxValue* result) {
  // The result may be one of the arguments: it is held while they go.
  result->AddRef();
  for (int i = 0; i < argc; ++i) Pop();
  Push(result);
  result->Release();
}

void VyxActionInterpreter::callFunction(VyxValue* thisValue, VyxValue* function, int argc) {
  if (argc < 0) argc = 0;
  if (!thisValue) thisValue = gpUndefinedValue;
  // The height once the arguments are gone, but not below the current stream's base: 7 values with
  // 2 arguments give 5. After an exception the stack is cut back to it, which discards the result
  // as well.
  const int base = std::max(m_valueStack.count - argc, m_stackBase);
  const uint32_t type = function && !function->isUndefined() ? function->getVtblIndex() : kVyxTypeNone0;
  if (type == kVyxTypeNativeFunction) {
    CallNative(thisValue, function, argc);
  } else if (type == kVyxTypeScriptFunction) {
    CallScript(thisValue, static_cast<VyxScriptFunctionBase*>(function), argc);
  } else {
    // A value that cannot be called still uses up its arguments and gives undefined.
    ReplaceArguments(argc, gpUndefinedValue);
  }
  if (m_pendingException) {
    while (m_valueStack.count > base) Pop();
  }
}

void VyxActionInterpreter::CallNative(VyxValue* thisValue, VyxValue* function, int argc) {
  if (!EnterNested()) {
    ReplaceArguments(argc, gpUndefinedValue);
    return;
  }
  ++m_depth;
  const uint32_t savedPoolCount = m_poolCount;
  const unsigned char* savedPool = m_pool;
  // The routine reads its arguments through the argument slots, the first on top.
  VyxValue* savedArguments[VyxRuntimeState::kArgumentSlots];
  // The slots are shared by nested native calls, so the outer call's entries are saved and put
  // back. They hold no references; the arguments stay alive because they remain on the stack until
  // the routine returns.
  for (int i = 0; i < VyxRuntimeState::kArgumentSlots; ++i) {
    savedArguments[i] = VyxRuntimeState::saArguments[i];
    VyxRuntimeState::saArguments[i] = i < argc ? Top(i) : nullptr;
  }
  VyxValue* result = static_cast<VyxNativeFunction*>(function)->GetRoutine()(thisValue, argc);
  for (int i = 0; i < VyxRuntimeState::kArgumentSlots; ++i) VyxRuntimeState::saArguments[i] = savedArguments[i];
  ReplaceArguments(argc, result ? result : gpUndefinedValue);
  m_poolCount = savedPoolCount;
  m_pool = savedPool;
  --m_depth;
}

namespace {

// A holder whose clip has been removed runs no function bodies.
bool IsHolderLive(const VyxCIH* holder) {
  if (!holder || holder->isUndefined()) return false;
  const int state = holder->getRemovalState();
  // A bare clip is refused while its state is live; with other types only the removed state stops
  // the call.
  if (holder->getVtblIndex() == kVyxTypeCIHBare && state == VyxCIH::kLive) return false;
  return state != VyxCIH::kRemoved;
}

}  // namespace

void VyxActionInterpreter::CallScript(VyxValue* thisValue, VyxScriptFunctionBase* function, int argc) {
  VyxScriptFunctionBase* savedFunction = m_currentFunction;
  VyxValue* savedHolder = VyxRuntimeState::spCurrentFunctionHolder;
  const uint32_t savedPoolCount = m_poolCount;
  const unsigned char* savedPool = m_pool;
  m_currentFunction = function;
  VyxRuntimeState::spCurrentFunctionHolder = function->GetHolder();
  function->GetConstantPool(&m_poolCount, &m_pool);

  // The this value is pushed only for a live holder, so PopThis belongs to the other branch alone.
  // A refusal still replaces the arguments with undefined.
  if (!IsHolderLive(function->GetHolder()) || !PushThis(thisValue)) {
    ReplaceArguments(argc, gpUndefinedValue);
  } else {
    // The body may drop the last other reference to its own function, which is still needed for
    // cleanup.
    function->AddRef();
    _VyxScriptFunctionState state;
    function->SetupBeforeExecution(&state, thisValue);
    const int parameters = function->GetNumArguments();
    const int bound = std::min(argc, parameters);
    // Arguments are bound while the stack still holds them and popped afterwards. With 3
    // parameters and 2 arguments the third becomes undefined; with 4 arguments the fourth is
    // dropped.
    for (int i = 0; i < bound; ++i) function->SetArgument(Top(i), i);
    for (int i = bound; i < parameters; ++i) function->SetArgument(gpUndefinedValue, i);
    for (int i = 0; i < argc; ++i) Pop();
    runStream(function->GetByteCodeBase(), function->GetHolder(), function->GetByteCodeSize());
    function->CleanupAfterExecution(&state);
    function->Release();
    PopThis();
  }
  m_currentFunction = savedFunction;
  VyxRuntimeState::spCurrentFunctionHolder = savedHolder;
  m_poolCount = savedPoolCount;
  m_pool = savedPool;
}

// The returned mark must be handed to the matching CleanupAfterExecution, which restores the
// static data to it.
int VyxActionInterpreter::PrepareForExecution(VyxActionSetup*) { return VyxScriptFunctionBase::PushStaticData(); }

void VyxActionInterpreter::CleanupAfterExecution(int saved, VyxActionSetup*) {
  // An exception that nobody caught ends here. Its text is read before clearing the pending value,
  // which may free it, and the next run then starts without one.
  if (VyxValue* exception = m_pendingException) {
    Print("<WARNING> Script un-caught exception encountered\n");
    QelStringC text;
    exception->toString(text);
    if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("<WARNING> Script error message: \"%s\"\n", text.c_str());
    SetPendingException(nullptr);
  }
  VyxScriptFunctionBase::PopStaticData(saved);
}
