// The action interpreter's stacks and run loop.
#include <algorithm>
#include <cstring>

#include "corelib/memimage.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxvalue.h"
#include "uimovie/vyxvaluevector.h"

VyxActionInterpreter gVyxActionInterpreter;

namespace {

void Print(const char* line) {
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("%s", line);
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
  if (capacity <= 0 || !gVyxFuncs.memAlloc) return capacity == 0;
  stack.items = static_cast<VyxValue**>(gVyxFuncs.memAlloc(unsigned(capacity) * sizeof(VyxValue*)));
  if (!stack.items) return false;
  stack.capacity = capacity;
  return true;
}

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
  if (!made) shutdown();
  m_stackBase = 0;
  m_shuttingDown = 0;
  m_depth = 0;
  m_poolCount = 0;
  m_pool = nullptr;
  return made;
}

void VyxActionInterpreter::shutdown() {
  FreeStack(m_valueStack);
  FreeStack(m_constructorStack);
  FreeStack(m_thirdStack);
  FreeStack(m_thisStack);
  VyxRuntimeState::spCurrentThis = nullptr;
  VyxRuntimeState::spConstructorTop = nullptr;
}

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

bool VyxActionInterpreter::Push(VyxValue* value) {
  if (!value) value = gpUndefinedValue;
  if (m_valueStack.count >= m_valueStack.capacity) {
    Warn("<WARNING> Script value stack overflow\n", m_overflowWarned);
    DropIfUnheld(value);
    return false;
  }
  value->AddRef();
  m_valueStack.items[m_valueStack.count++] = value;
  return true;
}

VyxValue* VyxActionInterpreter::Top(int depth) const {
  const int index = m_valueStack.count - 1 - depth;
  if (depth < 0 || index < m_stackBase) return gpUndefinedValue;
  return m_valueStack.items[index];
}

void VyxActionInterpreter::Pop() {
  if (m_valueStack.count <= m_stackBase) return;
  VyxValue* top = m_valueStack.items[--m_valueStack.count];
  top->Release();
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
  std::memcpy(&slot, m_pool + 4 * size_t(index), 4);
  VyxValue* entry = reinterpret_cast<VyxValue*>(uintptr_t(slot.raw()));
  return entry ? entry : gpUndefinedValue;
}

bool VyxActionInterpreter::PushThis(VyxValue* value) {
  if (m_thisStack.count >= m_thisStack.capacity) {
    Warn("<WARNING> Script this stack overflow\n", m_overflowWarned);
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

void VyxActionInterpreter::TrimToBase(bool bounded) {
  // A bounded stream keeps its lowest value above the base (its result); the rest go from the
  // top down.
  const int keep = bounded ? 1 : 0;
  while (m_valueStack.count > m_stackBase + keep) Pop();
  if (bounded && m_valueStack.count == m_stackBase) Push(gpUndefinedValue);
}

const unsigned char* VyxActionInterpreter::runStream(const unsigned char* stream, VyxValue* holder, int length) {
  const bool bounded = length >= 0;
  if (m_depth == 0) {
    m_overflowWarned = false;
    m_depthWarned = false;
  }
  if (m_depth >= kMaxStreamDepth || !stream) {
    if (m_depth >= kMaxStreamDepth) Warn("<WARNING> Script calls nested too deeply\n", m_depthWarned);
    if (bounded) Push(gpUndefinedValue);
    return stream;
  }
  ++m_depth;
  const bool pushedThis = !bounded && holder && PushThis(holder);

  LocalContextT context;
  context.position = stream;
  context.holder = holder;
  // The super lookup comes with variable resolution.
  const int savedBase = m_stackBase;
  m_stackBase = m_valueStack.count;

  while (!m_pendingException) {
    if (context.withEnd && context.withEnd == context.position) {
      if (context.currentTarget) context.currentTarget->Release();
      context.currentTarget = nullptr;
      context.withEnd = nullptr;
    }
    const unsigned char* at = context.position;
    const uint8_t code = *context.position++;
    if (context.returnFlag) break;
    if (bounded && at - stream >= length) {
      Push(gpUndefinedValue);
      break;
    }
    // A code without a handler ends the stream as End does.
    const Handler handler = code < kCodeCount ? sGlobalTable[code] : nullptr;
    if (code == 0x00 || !handler) {
      if (bounded) Push(gpUndefinedValue);
      break;
    }
    handler(this, &context);
  }
  if (context.currentTarget) context.currentTarget->Release();

  TrimToBase(bounded);
  m_stackBase = savedBase;
  if (pushedThis) PopThis();
  --m_depth;
  const int count = m_valueStack.count;
  if (count == 0 || (count == 1 && m_valueStack.items[0]->isUndefined())) Drain();
  return context.position;
}
