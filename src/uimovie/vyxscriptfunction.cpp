/*
 * Keeps the storage around script function calls: where locals, registers and arguments live, and
 * what a function object holds on to. SetupBeforeExecution puts the caller's frame aside in a
 * state record, and CleanupAfterExecution must get the same record to bring it back, which lets
 * calls nest. Arguments are set between the two, since earlier they would land in the caller's
 * frame. Locals live in a frame made on first need, whose parent is the scope captured at
 * definition. VyxScriptFunction2 also gets a window in one shared register block.
 */
#include "uimovie/vyxscriptfunction.h"

#include <climits>

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxgc.h"

int VyxScriptFunctionBase::snRegisterBlockSize = 0;
// One array shared by all calls. The running call's window starts at snRegBlockCurrentFrameBase
// and spans snRegBlockCurrentFrameCount slots. Null when the block size is 0.
VyxValue** VyxScriptFunctionBase::spRegBlockBase = nullptr;
int VyxScriptFunctionBase::snRegBlockCurrentFrameBase = 0;
int VyxScriptFunctionBase::snRegBlockCurrentFrameCount = 0;
// Locals of the running function, null until a local is set or a nested function is created. It
// carries one reference, dropped in CleanupAfterExecution.
VyxFrameStack* VyxScriptFunctionBase::spFrameStack = nullptr;

namespace {

// The pool words of a record whose define action has not run yet still hold the stored marks.
constexpr uint32_t kPoolCountMark = 0x98765432;
constexpr uint32_t kPoolEntriesMark = 0x12345678;

constexpr int kFirstFrameStackCapacity = 4;

VyxValue* OrUndefined(VyxValue* v) { return v ? v : gpUndefinedValue; }

// The stored count is unsigned; clamping keeps a large one from turning negative, so 0xFFFFFFFF
// gives INT_MAX and not -1.
int CountOf(uint32_t stored) { return stored > uint32_t(INT_MAX) ? INT_MAX : int(stored); }

// The root movie of a function defined in `holder`: the holder's root animation, or the level-0
// movie for a function defined outside any clip.
VyxCIH* RootFor(VyxCIH* holder) {
  if (holder && !holder->isUndefined()) return holder->getRootAnimation();
  return VyxCIH::FromValue(_VyxGetAnimationAtLevel(0));
}

// A global name ("this", "_root" ...) resolved from `from` (the undefined value when none).
VyxValue* Resolve(VyxValue* from, const char* name) {
  const QelStringC key(name);
  return (from ? from : gpUndefinedValue)->findChild(&key);
}

}  // namespace

VyxFrameStack::VyxFrameStack(int capacity, VyxFrameStack* parent)
    : VyxValueWithHash(kVyxTypeFrameStack, capacity), m_parent(parent) {
  if (m_parent) m_parent->AddRef();
}

void VyxFrameStack::DestroyGCPointers() {
  VyxFrameStack* parent = m_parent;
  m_parent = nullptr;
  if (parent) parent->Release();
  VyxValueWithHash::DestroyGCPointers();
}

void VyxFrameStack::RegisterReferences() {
  VyxGC::MarkValue(m_parent);
  VyxValueWithHash::RegisterReferences();
}

// Walks outward from this frame, so an inner local hides an outer one of the same name.
VyxFrameStack* VyxFrameStack::FindHolding(const QelStringC* name) {
  for (VyxFrameStack* frame = this; frame; frame = frame->m_parent) {
    if (frame->m_hash.HashFindKey(name)) return frame;
  }
  return nullptr;
}

VyxValue* VyxFrameStack::LookupInChain(const QelStringC* name) {
  VyxFrameStack* frame = FindHolding(name);
  return frame ? frame->m_hash.HashFindKey(name)->GetValue() : nullptr;
}

VyxScriptFunctionBase::VyxScriptFunctionBase(VyxScriptFunctionBase* outer, VyxCharacter* character, VyxCIH* holder,
                                             bool prototypeWanted)
    : VyxObject(kVyxTypeScriptFunction, 8), m_character(character), m_holder(holder) {
  if (outer) {
    // Makes sure a frame exists before it is captured below. Without this, a function defined
    // before its outer function set any local would capture null and miss the locals set later.
    outer->CreatingNestedFunction();
    m_scope = spFrameStack;
    if (m_scope) m_scope->AddRef();
  }
  TakeRoot();
  if (!prototypeWanted) return;
  VyxPrototype* prototype = new VyxPrototype();
  m_hash.Set(&StringPool::saConstant[kVyxStrPrototype], prototype);
  if (gpObjectPrototype) prototype->m_hash.Set(&StringPool::saConstant[kVyxStrProto], gpObjectPrototype);
}

// Used by Duplicate. The copy keeps the source's scope, not the frame running now, and shares the
// source's prototype object, so a member added to that prototype shows through both functions.
VyxScriptFunctionBase::VyxScriptFunctionBase(VyxScriptFunctionBase& source, VyxCharacter* character, VyxCIH* holder)
    : VyxObject(kVyxTypeScriptFunction, 8), m_character(character), m_holder(holder), m_scope(source.m_scope) {
  if (m_scope) m_scope->AddRef();
  TakeRoot();
  if (VyxValue* prototype = source.m_hash.GetPrototypeLink()) {
    m_hash.Set(&StringPool::saConstant[kVyxStrPrototype], prototype);
  }
  if (VyxValue* proto = source.m_hash.GetProtoLink()) m_hash.Set(&StringPool::saConstant[kVyxStrProto], proto);
}

void VyxScriptFunctionBase::TakeRoot() {
  if (m_holder) m_holder->AddRef();
  m_root = RootFor(m_holder);
  if (m_root) {
    m_root->AddRef();
    // The reference keeps the holder itself; the zombie count keeps an unforced
    // VyxUpdateZombieVector from destroying its instance. ReplaceRoot and DestroyGCPointers undo
    // both, and the two must stay paired.
    m_root->incZombieCount();
  }
}

void VyxScriptFunctionBase::ReplaceRoot(VyxCIH* root) {
  // The new root is taken before the old one is let go, so passing the current root again cannot
  // drop its last reference in between.
  if (root) {
    root->AddRef();
    root->incZombieCount();
  }
  if (VyxCIH* old = m_root) {
    old->decZombieCount();
    old->Release();
  }
  m_root = root;
}

// Each field is cleared before its release, so code run by the release does not find a pointer
// already given up. The root's zombie count is lowered first, because the release may be the last
// one.
void VyxScriptFunctionBase::DestroyGCPointers() {
  if (VyxFrameStack* scope = m_scope) {
    m_scope = nullptr;
    scope->Release();
  }
  if (VyxCIH* holder = m_holder) {
    m_holder = nullptr;
    holder->Release();
  }
  if (VyxCIH* root = m_root) {
    m_root = nullptr;
    root->decZombieCount();
    root->Release();
  }
  VyxObject::DestroyGCPointers();
}

void VyxScriptFunctionBase::RegisterReferences() {
  VyxObject::RegisterReferences();
  VyxGC::MarkValue(m_scope);
  VyxGC::MarkValue(m_holder);
  VyxGC::MarkValue(m_root);
}

void VyxScriptFunctionBase::SetupBeforeExecution(_VyxScriptFunctionState* state, VyxValue*) {
  // The caller's frame moves into `state` together with its reference, so no count changes. The
  // null left behind makes this call's first local create a new frame instead of writing into the
  // caller's.
  state->frameStack = spFrameStack;
  spFrameStack = nullptr;
}

void VyxScriptFunctionBase::CleanupAfterExecution(_VyxScriptFunctionState* state) {
  if (VyxFrameStack* frame = spFrameStack) {
    // Remembered so that the next call's frame starts at the size this one grew to.
    m_lastLocalSize = uint16_t(frame->m_hash.GetCapacity());
    spFrameStack = nullptr;
    // Drops only the call's own reference; a nested function that captured this frame as its scope
    // keeps it alive.
    frame->Release();
  }
  spFrameStack = state->frameStack;
}

void VyxScriptFunctionBase::CreateFrameStack() {
  if (spFrameStack) return;
  // The parent is the scope of definition, not the caller's frame, so outer names resolve by where
  // the function was defined.
  spFrameStack = new VyxFrameStack(m_lastLocalSize ? m_lastLocalSize : kFirstFrameStackCapacity, m_scope);
  spFrameStack->AddRef();
}

void VyxScriptFunctionBase::CreatingNestedFunction() { CreateFrameStack(); }

void VyxScriptFunctionBase::SetLocal(const char* name, VyxValue* value) {
  CreateFrameStack();
  const QelStringC key(name);
  spFrameStack->m_hash.Set(&key, value);
}

void VyxScriptFunctionBase::GetRecordPool(const VyxConstantPool& pool, uint32_t* count, const unsigned char** entries) {
  if (uint32_t(pool.count) == kPoolCountMark && pool.entries.raw() == kPoolEntriesMark) {
    *count = 0;
    *entries = nullptr;
    return;
  }
  *entries = pool.entries.get();
  *count = *entries ? uint32_t(pool.count) : 0;
}

// gpUndefinedValue must be set up before this, as its pointer is copied into every slot. The
// shutdown at the start frees an earlier block when this is called again. With a size of 0 or less
// there is no block: register reads give undefined and writes are ignored.
void VyxScriptFunctionBase::InitializeStaticData(const VyxInitParmsT& parms) {
  ShutdownStaticData();
  snRegisterBlockSize = parms.registerBlockSize > 0 ? parms.registerBlockSize : 0;
  spRegBlockBase = snRegisterBlockSize ? new VyxValue*[size_t(snRegisterBlockSize)] : nullptr;
  for (int i = 0; i < snRegisterBlockSize; ++i) spRegBlockBase[i] = gpUndefinedValue;
  snRegBlockCurrentFrameBase = 0;
  snRegBlockCurrentFrameCount = 0;
  spFrameStack = nullptr;
}

void VyxScriptFunctionBase::ShutdownStaticData() {
  delete[] spRegBlockBase;
  spRegBlockBase = nullptr;
  snRegisterBlockSize = 0;
  snRegBlockCurrentFrameBase = 0;
  snRegBlockCurrentFrameCount = 0;
}

int VyxScriptFunctionBase::PushStaticData() {
  const int saved = snRegBlockCurrentFrameBase;
  // The new window opens right behind the caller's: with base 10 and count 4 the base becomes 14,
  // and 10 is returned for the matching PopStaticData.
  snRegBlockCurrentFrameBase += snRegBlockCurrentFrameCount;
  snRegBlockCurrentFrameCount = 0;
  return saved;
}

void VyxScriptFunctionBase::PopStaticData(int saved) {
  // A frame only counts slots inside the block, so every slot named here exists.
  for (int i = 0; i < snRegBlockCurrentFrameCount; ++i) {
    VyxValue*& slot = spRegBlockBase[snRegBlockCurrentFrameBase + i];
    // The slot is reset before the old value is released, so code run by that release reads
    // undefined here.
    VyxValue* old = slot;
    slot = gpUndefinedValue;
    if (old) old->Release();
  }
  const int left = snRegBlockCurrentFrameBase;
  // The caller's count was not saved; it is worked out from the gap. Base 14 with 10 saved gives
  // base 10 and count 4 again. Taking the smaller of the two keeps the count from going negative.
  snRegBlockCurrentFrameBase = saved < left ? saved : left;
  snRegBlockCurrentFrameCount = left - snRegBlockCurrentFrameBase;
}

VyxValue* VyxScriptFunctionBase::GetRegisterValue(uint32_t n) {
  // Added in 64 bits, so a huge register number fails the range test instead of wrapping round to
  // an existing slot.
  const int64_t slot = int64_t(snRegBlockCurrentFrameBase) + n;
  if (!spRegBlockBase || slot >= snRegisterBlockSize) return gpUndefinedValue;
  return OrUndefined(spRegBlockBase[slot]);
}

void VyxScriptFunctionBase::SetRegisterValue(uint32_t n, VyxValue* value) {
  const int64_t slot = int64_t(snRegBlockCurrentFrameBase) + n;
  if (!spRegBlockBase || slot >= snRegisterBlockSize) return;
  // The count reaches up to the highest register stored: register 5 in a fresh window makes it 6,
  // lower ones included. The range test above keeps the cast and the + 1 from overflowing.
  if (snRegBlockCurrentFrameCount < int(n) + 1) snRegBlockCurrentFrameCount = int(n) + 1;
  value = OrUndefined(value);
  VyxValue* old = spRegBlockBase[slot];
  spRegBlockBase[slot] = value;
  // The new value is referenced before the old one is released, so storing the same value again
  // cannot free it.
  value->AddRef();
  if (old) old->Release();
}

VyxScriptFunction1::VyxScriptFunction1(VyxScriptFunctionBase* outer, const VyxAction_DefineFunction* record,
                                       VyxCharacter* character, VyxCIH* holder)
    : VyxScriptFunctionBase(outer, character, holder, true), m_record(record) {}

VyxScriptFunction1::VyxScriptFunction1(VyxScriptFunction1& source, VyxCharacter* character, VyxCIH* holder)
    : VyxScriptFunctionBase(source, character, holder), m_record(source.m_record) {}

VyxScriptFunctionBase* VyxScriptFunction1::Duplicate(VyxCharacter* character, VyxCIH* holder) {
  return new VyxScriptFunction1(*this, character, holder);
}

const char* VyxScriptFunction1::GetName() const {
  const char* name = m_record->name.get();
  return name ? name : "";
}

int VyxScriptFunction1::GetNumArguments() const { return CountOf(m_record->paramCount); }

// The body sits directly behind the record in memory, so the record must stay in place for as long
// as the function can run.
const unsigned char* VyxScriptFunction1::GetByteCodeBase() const {
  return reinterpret_cast<const unsigned char*>(m_record) + sizeof(VyxAction_DefineFunction);
}

int VyxScriptFunction1::GetByteCodeSize() const { return CountOf(m_record->bodySize); }

void VyxScriptFunction1::GetConstantPool(uint32_t* count, const unsigned char** entries) const {
  GetRecordPool(m_record->pool, count, entries);
}

void VyxScriptFunction1::SetArgument(VyxValue* value, int index) {
  if (index < 0 || index >= GetNumArguments()) return;
  SetLocal(m_record->params.get()[index].get(), value);
}

VyxScriptFunction2::VyxScriptFunction2(VyxScriptFunctionBase* outer, const VyxAction_DefineFunction2* record,
                                       VyxCharacter* character, VyxCIH* holder)
    : VyxScriptFunctionBase(outer, character, holder, true), m_record(record) {}

VyxScriptFunction2::VyxScriptFunction2(VyxScriptFunction2& source, VyxCharacter* character, VyxCIH* holder)
    : VyxScriptFunctionBase(source, character, holder), m_record(source.m_record) {}

VyxScriptFunctionBase* VyxScriptFunction2::Duplicate(VyxCharacter* character, VyxCIH* holder) {
  return new VyxScriptFunction2(*this, character, holder);
}

const char* VyxScriptFunction2::GetName() const {
  const char* name = m_record->name.get();
  return name ? name : "";
}

int VyxScriptFunction2::GetNumArguments() const { return CountOf(m_record->paramCount); }

const unsigned char* VyxScriptFunction2::GetByteCodeBase() const {
  return reinterpret_cast<const unsigned char*>(m_record) + sizeof(VyxAction_DefineFunction2);
}

int VyxScriptFunction2::GetByteCodeSize() const { return CountOf(m_record->bodySize); }

void VyxScriptFunction2::GetConstantPool(uint32_t* count, const unsigned char** entries) const {
  GetRecordPool(m_record->pool, count, entries);
}

void VyxScriptFunction2::SetupBeforeExecution(_VyxScriptFunctionState* state, VyxValue* thisValue) {
  VyxScriptFunctionBase::SetupBeforeExecution(state, thisValue);
  // The window has to open before Preload runs; otherwise the preloaded values would overwrite the
  // caller's registers.
  state->frameBase = PushStaticData();
  Preload(thisValue);
}

void VyxScriptFunction2::Preload(VyxValue* thisValue) {
  const uint16_t flags = m_record->flags;
  VyxValue* holder = GetHolder();
  // Registers are handed out from 1 in the fixed order below, and only a set flag uses one up.
  // With just the flags for this and _root set, this goes to register 1 and _root to register 2,
  // so reordering these calls would break the byte code's numbering.
  uint32_t next = 1;
  auto preload = [&](uint16_t flag, VyxValue* value) {
    if (flags & flag) SetRegisterValue(next++, OrUndefined(value));
  };
  preload(kPreloadThis, Resolve(holder, "this"));
  // No arguments object is made; the register is filled with undefined so that the ones after it
  // keep their numbers.
  preload(kPreloadArguments, gpUndefinedValue);
  if (flags & kPreloadSuper) {
    VyxValue* super = Resolve(thisValue, "super");
    if (!super || super->isUndefined()) super = Resolve(holder, "super");
    preload(kPreloadSuper, super);
  }
  preload(kPreloadRoot, Resolve(holder, "_root"));
  preload(kPreloadParent, Resolve(holder, "_parent"));
  preload(kPreloadGlobal, gpGlobalGlobalObject);
}

void VyxScriptFunction2::SetArgument(VyxValue* value, int index) {
  if (index < 0 || index >= GetNumArguments()) return;
  const VyxFunction2Param& param = m_record->params.get()[index];
  // Register 0 marks a parameter passed by name, which becomes a local; preloading starts at 1 and
  // leaves 0 alone.
  if (const uint32_t reg = param.reg) {
    SetRegisterValue(reg, value);
  } else {
    SetLocal(param.name.get(), value);
  }
}

void VyxScriptFunction2::CleanupAfterExecution(_VyxScriptFunctionState* state) {
  VyxScriptFunctionBase::CleanupAfterExecution(state);
  PopStaticData(state->frameBase);
}

// Asks the base for no prototype object. A null `poolEntries` forces the count to 0, so
// GetConstantPool does not report entries that cannot be read.
VyxScriptFunctionByteCodeBlock::VyxScriptFunctionByteCodeBlock(const unsigned char* bytecode, int size,
                                                               uint32_t poolCount, const unsigned char* poolEntries,
                                                               const char* name, VyxCharacter* character,
                                                               VyxCIH* holder, VyxScriptFunctionBase* outer)
    : VyxScriptFunctionBase(outer, character, holder, false),
      m_bytecode(bytecode),
      m_size(size),
      m_name(name),
      m_poolCount(poolEntries ? poolCount : 0),
      m_poolEntries(poolEntries) {}

void VyxScriptFunctionByteCodeBlock::GetConstantPool(uint32_t* count, const unsigned char** entries) const {
  *count = m_poolCount;
  *entries = m_poolEntries;
}
