/*
 * Holds the deferred work of a running movie and carries it out: scripts and calls wait in a ring
 * until runActions, timers until tickIntervalTimers, freshly placed instances until _tickNewInsts.
 * Code started from those walks can queue, remove or clear entries here, so the walks use copies,
 * extra references and a cursor kept in step with the ring. Stored holders, functions and
 * parameters are counted: adding takes a reference, removal gives it back, and RegisterReferences
 * reports what is held to the collector. At shutdown PreDestroy empties everything first; the
 * destructor later frees the storage.
 */
#include "uimovie/vyxanimationpool.h"

#include <cstring>
#include <new>

#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxscriptfunction.h"

VyxAnimationPoolData* gpPool = nullptr;

void* VyxAnimationPoolData::operator new(size_t size) noexcept { return gVyxFuncs.memAlloc(unsigned(size)); }
void VyxAnimationPoolData::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

namespace {

// Returns raw storage without running constructors, so a slot must be written before it is read;
// the counts kept beside each array tell which slots are valid. A count of 0 still allocates one
// element.
template <class T>
T* AllocArray(int count) {
  return static_cast<T*>(gVyxFuncs.memAlloc(unsigned(sizeof(T) * size_t(count > 0 ? count : 1))));
}

void Print(const char* text) {
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("%s", text);
}

}  // namespace

// Negative sizes become 0, which leaves that list refusing every entry. The ring gets at least one
// slot because Wrap and the head and tail positions need one, yet a ring of one slot is both empty
// and full, so it accepts nothing.
VyxAnimationPoolData::VyxAnimationPoolData(const VyxInitParmsT& parms)
    : m_ringSize(parms.actionQueueSize > 1 ? parms.actionQueueSize : 1),
      m_newInstCapacity(parms.newInstanceListSize > 0 ? parms.newInstanceListSize : 0),
      m_bilCapacity(parms.buttonListSize > 0 ? parms.buttonListSize : 0),
      m_timerCount(parms.intervalTimerCount > 0 ? parms.intervalTimerCount : 0),
      m_inputCapacity(parms.inputQueueSize > 0 ? parms.inputQueueSize : 0) {
  m_timers = AllocArray<VyxIntervalTimer>(m_timerCount);
  for (int i = 0; i < m_timerCount; ++i) {
    // The storage is raw, so this sets the defaults: inactive, no parameters, and a capacity of
    // kInitialParams that must match the block allocated next.
    new (&m_timers[i]) VyxIntervalTimer;
    m_timers[i].params = AllocArray<VyxValue*>(VyxIntervalTimer::kInitialParams);
  }
  m_ring = AllocArray<QueueEntry>(m_ringSize);
  m_newInsts = AllocArray<VyxCIH*>(m_newInstCapacity);
  m_bil = AllocArray<BILEntry>(m_bilCapacity);
  m_inputs = AllocArray<uint32_t>(m_inputCapacity);
}

VyxAnimationPoolData::~VyxAnimationPoolData() {
  gVyxFuncs.memFree(m_inputs);
  for (int i = 0; i < m_timerCount; ++i) {
    // Only parameters are released here; the references on function and this value are given back
    // by freeIntervalTimer, which PreDestroy runs for each active timer.
    m_timers[i].cleanParams();
    gVyxFuncs.memFree(m_timers[i].params);
  }
  gVyxFuncs.memFree(m_timers);
  clearBIL();
  gVyxFuncs.memFree(m_bil);
  clearActions();
  gVyxFuncs.memFree(m_ring);
  while (m_newInstCount > 0) m_newInsts[--m_newInstCount]->Release();
  gVyxFuncs.memFree(m_newInsts);
  m_rootDisplayList.PreDestroy();
  ReleaseSets();
}

// Only the last queued word is compared, so A, A, B, A is stored as A, B, A. Once the queue is
// emptied the same word is accepted again.
void VyxAnimationPoolData::addInput(uint32_t word) {
  if (m_inputCount >= m_inputCapacity) return;
  if (m_inputCount > 0 && m_inputs[m_inputCount - 1] == word) return;
  m_inputs[m_inputCount++] = word;
}

void VyxAnimationPoolData::addInput(int type, int state, int controller) {
  addInput(VyxPackInput(type, state, controller));
}

// Treats each slot as a set of capacity 1 and asks for its own content to be removed. An empty
// slot passes null, which RemoveFromSet ignores, so each count drops once per occupied slot. The
// holder travels by value and therefore survives the clearing of the slot.
void VyxAnimationPoolData::ReleaseSets() {
  for (VyxCIH*& slot : m_keyEventSet) RemoveFromSet(&slot, 1, m_keyEventCount, slot);
  for (VyxValue*& slot : m_keyListenerSet) RemoveFromSet(&slot, 1, m_keyListenerCount, slot);
  for (VyxCIH*& slot : m_buttonSet) RemoveFromSet(&slot, 1, m_buttonCount, slot);
}

void VyxAnimationPoolData::PreDestroy() {
  m_inputCount = 0;
  for (VyxCIH*& slot : m_buttonSet) RemoveFromSet(&slot, 1, m_buttonCount, slot);
  for (int i = 0; i < m_timerCount; ++i) {
    if (m_timers[i].active) freeIntervalTimer(i);
  }
  clearBIL();
  m_rootDisplayList.PreDestroy();
  // Everything else that holds a reference lets go here too (the levels' unload events may have
  // queued more), before the collector frees every value at shutdown: the destructor runs after
  // it and must find nothing left to release.
  for (VyxCIH** held : {&focusButton, &inputMask, &dragTarget}) {
    // The member is cleared before the release, so code run by the release already sees no focus,
    // mask or drag target.
    VyxCIH* holder = *held;
    *held = nullptr;
    if (holder) holder->Release();
  }
  clearActions();
  while (m_newInstCount > 0) m_newInsts[--m_newInstCount]->Release();
  ReleaseSets();
}

// The count drops before each release, so a parameter is already out of the list when its release
// runs.
void VyxIntervalTimer::cleanParams() {
  while (paramCount > 0) params[--paramCount]->Release();
}

// Takes the lowest free slot and returns its index, which is the handle freeIntervalTimer expects.
// Indexes are reused after a timer is freed.
int VyxAnimationPoolData::addIntervalTimer(VyxValue* function, float interval, VyxValue* thisValue,
                                           VyxValue* const* params, int count) {
  for (int i = 0; i < m_timerCount; ++i) {
    VyxIntervalTimer& timer = m_timers[i];
    if (timer.active) continue;
    // A free slot has no parameters left, so the old block can go without copying. The larger
    // block stays with the slot for later timers.
    if (count > timer.paramCapacity) {
      gVyxFuncs.memFree(timer.params);
      timer.params = AllocArray<VyxValue*>(count);
      timer.paramCapacity = count;
    }
    for (int p = 0; p < count; ++p) {
      // Null parameters are replaced by the undefined value, so firing, cleaning and marking can
      // use the list without null tests.
      VyxValue* param = params[p] ? params[p] : gpUndefinedValue;
      param->AddRef();
      timer.params[timer.paramCount++] = param;
    }
    function->AddRef();
    timer.function = function;
    // An undefined this value is stored as null, the mark that makes tickIntervalTimers look up
    // the defining holder at each firing.
    if (thisValue && thisValue->isUndefined()) thisValue = nullptr;
    if (thisValue) thisValue->AddRef();
    timer.thisValue = thisValue;
    timer.interval = interval;
    timer.timeLeft = interval;
    timer.active = 1;
    ++m_activeTimers;
    return i;
  }
  Print("VyxAnimationPoolData: every interval timer is taken\n");
  return -1;
}

// A bad index or an inactive timer is ignored, so freeing twice does nothing. The active flag
// falls before any release, which makes a nested call for the same index return at once.
void VyxAnimationPoolData::freeIntervalTimer(int index) {
  if (index < 0 || index >= m_timerCount || !m_timers[index].active) return;
  VyxIntervalTimer& timer = m_timers[index];
  timer.active = 0;
  --m_activeTimers;
  timer.cleanParams();
  VyxValue* function = timer.function;
  VyxValue* thisValue = timer.thisValue;
  timer.function = nullptr;
  timer.thisValue = nullptr;
  if (thisValue) thisValue->Release();
  function->Release();
}

namespace {

// The holder a timer's script function was defined in, when it still lives; null for a native
// function.
VyxCIH* DefiningHolder(VyxValue* function) {
  if (function->getVtblIndex() != kVyxTypeScriptFunction || function->isUndefined()) return nullptr;
  return static_cast<VyxScriptFunctionBase*>(function)->GetHolder();
}

// Native functions have no defining holder and count as alive. A script function needs a holder
// that is neither undefined nor bare; any other kind of value yields no holder, so its timer is
// freed when it falls due.
bool OwnerLives(VyxValue* function) {
  if (function->getVtblIndex() == kVyxTypeNativeFunction) return true;
  VyxCIH* holder = DefiningHolder(function);
  return holder && !holder->isUndefined() && holder->getVtblIndex() != kVyxTypeCIHBare;
}

}  // namespace

void VyxAnimationPoolData::tickIntervalTimers(unsigned milliseconds) {
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  // Bounds the walk by the number of timers active at the start, so it can stop before the end of
  // the array.
  const int toVisit = m_activeTimers;
  for (int i = 0, seen = 0; i < m_timerCount && seen < toVisit; ++i) {
    VyxIntervalTimer& timer = m_timers[i];
    if (!timer.active) continue;
    ++seen;
    timer.timeLeft -= float(milliseconds);
    // A time left of exactly 0 still waits. With interval 100, a tick of 250 leaves -150: the
    // timer fires once and goes to -50. A next tick of 16 gives -66, fires again and leaves 34, so
    // missed calls are caught up one per tick.
    if (timer.timeLeft >= 0) continue;
    if (!OwnerLives(timer.function)) {
      freeIntervalTimer(i);
      continue;
    }
    VyxValue* self = timer.thisValue ? timer.thisValue : DefiningHolder(timer.function);
    VyxValue* function = timer.function;
    // The extra reference keeps the function alive if the script clears its own timer. It also
    // keeps the address from being reused, which the comparison after the call relies on.
    function->AddRef();
    VyxActionSetup setup;
    const int saved = interpreter.PrepareForExecution(&setup);
    // The depth is taken before the parameters are pushed, so the loop after the call removes the
    // result and anything else left above it.
    const int before = interpreter.StackCount();
    // Pushed last to first, which leaves the first parameter on top of the stack.
    for (int p = timer.paramCount; p-- > 0;) interpreter.Push(timer.params[p]);
    interpreter.callFunction(self ? self : gpUndefinedValue, function, timer.paramCount);
    interpreter.CleanupAfterExecution(saved, &setup);
    while (interpreter.StackCount() > before) interpreter.Pop();
    function->Release();
    // The call may have cleared this timer.
    if (timer.active && timer.function == function) timer.timeLeft += timer.interval;
  }
}

void VyxAnimationPoolData::removeTimerFunctions(VyxCIH* holder) {
  if (m_activeTimers == 0 || !holder || !holder->getInstance()) return;
  for (int i = 0; i < m_timerCount; ++i) {
    VyxIntervalTimer& timer = m_timers[i];
    if (!timer.active || timer.function->getVtblIndex() != kVyxTypeScriptFunction || timer.function->isUndefined()) {
      continue;
    }
    // The match is by character, not by holder, so timers whose function belongs to another holder
    // with the same character are freed too.
    if (static_cast<VyxScriptFunctionBase*>(timer.function)->GetCharacter() == holder->getCharacter()) {
      freeIntervalTimer(i);
    }
  }
}

// The difference is negative once the tail has wrapped: in a ring of 8 with head 6 and tail 2, -4
// wraps to 4 entries.
int VyxAnimationPoolData::GetDequeSize() const { return Wrap(m_tail - m_head); }

const VyxAnimationPoolData::QueueEntry& VyxAnimationPoolData::GetDequeLocation(int n) const {
  return m_ring[Wrap(m_head + n)];
}

// Takes over the references its callers added on holder and function. They pass to the ring with
// the entry or are released here, so callers must not release them again.
void VyxAnimationPoolData::InsertEntry(const QueueEntry& entry, bool front) {
  // One slot stays unused because equal head and tail mean empty. A ring of 4 slots takes three
  // entries and drops the fourth.
  if (Wrap(m_tail + 1) == m_head) {
    // A full ring drops the request: give back what the entry would have held.
    entry.holder->Release();
    if (entry.function) entry.function->Release();
    return;
  }
  if (front) {
    // The head steps back before the write, from slot 0 to the last slot. An entry put in front
    // during a pass lies behind the cursor, so that pass does not reach it.
    m_head = Wrap(m_head - 1);
    m_ring[m_head] = entry;
    // The entry the pass stands on is one further from the head now.
    if (m_cursor >= 0) ++m_cursor;
  } else {
    m_ring[m_tail] = entry;
    m_tail = Wrap(m_tail + 1);
  }
}

namespace {

// Gives the tag that ActionStillDue checks later. Holders other than sprites and movies, and those
// without an instance, get 0, which puts no frame condition on the entry.
int32_t FrameTagOf(VyxCIH* holder) {
  const uint32_t type = holder->getVtblIndex();
  if (type != kVyxTypeCIHSprite && type != kVyxTypeCIHMovie) return 0;
  auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(holder->getInstance());
  return sprite ? sprite->m_queuedFrame : 0;
}

}  // namespace

void VyxAnimationPoolData::addActionBack(const unsigned char* stream, VyxCIH* holder, uint32_t input) {
  holder->AddRef();
  InsertEntry({0, input, FrameTagOf(holder), stream, holder, nullptr, 0}, false);
}

void VyxAnimationPoolData::addActionFront(const unsigned char* stream, VyxCIH* holder, uint32_t input) {
  holder->AddRef();
  InsertEntry({0, input, FrameTagOf(holder), stream, holder, nullptr, 0}, true);
}

void VyxAnimationPoolData::addFunctionBack(VyxValue* holder, VyxValue* function, int argc, uint32_t input) {
  holder->AddRef();
  function->AddRef();
  InsertEntry({1, input, 0, nullptr, holder, function, argc}, false);
}

void VyxAnimationPoolData::addFunctionFront(VyxValue* holder, VyxValue* function, int argc, uint32_t input) {
  holder->AddRef();
  function->AddRef();
  InsertEntry({1, input, 0, nullptr, holder, function, argc}, true);
}

void VyxAnimationPoolData::clearActions() {
  // Releasing can run unload scripts that queue again: the ring is taken whole first.
  while (m_head != m_tail) {
    // The entry is copied and the head moved on before the releases, so a script that queues
    // meanwhile finds a consistent ring. What it adds is released by this same loop.
    const QueueEntry entry = m_ring[m_head];
    m_head = Wrap(m_head + 1);
    if (entry.function) entry.function->Release();
    entry.holder->Release();
  }
  m_head = m_tail = 0;
}

// Call entries are passed over, even those on the same holder. In a ring of 8 with head 6 and tail
// 2, removing slot 0 moves slot 1 down and sets the tail to 1; removing slot 7 moves slot 6 up and
// sets the head to 7.
void VyxAnimationPoolData::removeActionFor(VyxCIH* holder) {
  const int count = GetDequeSize();
  for (int n = 0; n < count; ++n) {
    const int slot = Wrap(m_head + n);
    if (m_ring[slot].kind != 0 || m_ring[slot].holder != holder) continue;
    if (slot == m_head) {
      m_head = Wrap(m_head + 1);
    } else if (slot < m_tail) {
      // In storage before the tail: what follows it moves down one place.
      for (int i = slot; i + 1 < m_tail; ++i) m_ring[i] = m_ring[i + 1];
      m_tail = Wrap(m_tail - 1);
    } else {
      // Between the head and the end of the storage: what precedes it moves up one place.
      for (int i = slot; i > m_head; --i) m_ring[i] = m_ring[i - 1];
      m_head = Wrap(m_head + 1);
    }
    // The pass keeps standing on its own entry: one removed at or before it brings that entry
    // one closer to the head.
    if (m_cursor >= n) --m_cursor;
    // Released last, when ring and cursor agree again, because a release can run scripts that
    // queue further entries.
    holder->Release();
    return;
  }
}

namespace {

// Judged when the entry is reached, not when it was queued, since earlier entries may have removed
// the clip or moved its timeline. A tag of -5 runs only while the current frame is 5.
bool ActionStillDue(const VyxAnimationPoolData::QueueEntry& entry) {
  // Action entries are only ever made for clips.
  auto* holder = static_cast<VyxCIH*>(entry.holder);
  if (holder->isUndefined() || holder->getVtblIndex() == kVyxTypeCIHBare) return false;
  if (entry.frameTag >= 0) return true;
  const uint32_t type = holder->getVtblIndex();
  if (type != kVyxTypeCIHSprite && type != kVyxTypeCIHMovie) return true;
  auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(holder->getInstance());
  return sprite && sprite->getCurrentFrame() == -entry.frameTag;
}

void PopResult() {
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  if (interpreter.StackCount() > 0) interpreter.Pop();
}

}  // namespace

void VyxAnimationPoolData::runActions() {
  // Entries queued by the running pass join it at the back.
  if (m_cursor >= 0) return;
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  // The size is read anew each round to pick up entries added at the back. Entries already run
  // stay in the ring until the pass ends and still use its capacity, so a long pass can fill it.
  for (m_cursor = 0; m_cursor < GetDequeSize(); ++m_cursor) {
    // A copy: running may move the ring's entries.
    const QueueEntry entry = GetDequeLocation(m_cursor);
    // Each entry carries the input word it was queued with, so the interpreter is given that one
    // again before the entry runs.
    interpreter.m_inputWord = entry.input;
    VyxActionSetup setup;
    if (entry.kind == 0) {
      if (ActionStillDue(entry)) {
        const int saved = interpreter.PrepareForExecution(&setup);
        interpreter.runStream(entry.stream, static_cast<VyxCIH*>(entry.holder), -1);
        interpreter.CleanupAfterExecution(saved, &setup);
        // Instances the script placed get their first tick while the cursor is still set, so
        // whatever this queues at the back is reached by the same pass.
        _tickNewInsts();
      }
    } else if (interpreter.PushThis(entry.holder)) {
      const int saved = interpreter.PrepareForExecution(&setup);
      interpreter.callFunction(entry.holder, entry.function, entry.argc);
      interpreter.CleanupAfterExecution(saved, &setup);
      interpreter.PopThis();
      PopResult();
    }
    PopResult();
  }
  // The cursor is reset before the ring is emptied: clearActions moves the head, and a cursor left
  // at 0 or above would make every later pass return at once.
  m_cursor = -1;
  _tickNewInsts();
  clearActions();
}

// The whole array is searched for the holder first, because removal leaves gaps and the count says
// nothing about which slots are used.
template <class T>
bool VyxAnimationPoolData::AddToSet(T** slots, int capacity, int& count, T* holder, const char* setName) {
  for (int i = 0; i < capacity; ++i) {
    if (slots[i] == holder) return true;
  }
  if (count >= capacity) {
    if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("VyxAnimationPoolData: the %s set is full\n", setName);
    return false;
  }
  // The raised count is where the search for a gap begins, usually a free slot. The first holder
  // of an empty set lands in slot 1; for the 512th, 512 % 512 starts the search at slot 0.
  ++count;
  for (int i = 0; i < capacity; ++i) {
    T*& slot = slots[(count + i) % capacity];
    if (slot) continue;
    slot = holder;
    holder->AddRef();
    return true;
  }
  return false;
}

template <class T>
void VyxAnimationPoolData::RemoveFromSet(T** slots, int capacity, int& count, T* holder) {
  if (!holder) return;
  for (int i = 0; i < capacity; ++i) {
    if (slots[i] != holder) continue;
    // Slot and count are updated before the release, so code it runs finds the holder already
    // gone.
    slots[i] = nullptr;
    --count;
    holder->Release();
    return;
  }
}

bool VyxAnimationPoolData::addToKeyEventSet(VyxCIH* holder) {
  return AddToSet(m_keyEventSet, kSetSlots, m_keyEventCount, holder, "key-event");
}
bool VyxAnimationPoolData::addToButtonSet(VyxCIH* holder) {
  return AddToSet(m_buttonSet, kSetSlots, m_buttonCount, holder, "button");
}

bool VyxAnimationPoolData::IsInKeyEventSet(const VyxCIH* holder) const {
  for (const VyxCIH* slot : m_keyEventSet) {
    if (slot == holder) return true;
  }
  return false;
}
bool VyxAnimationPoolData::IsInButtonSet(const VyxCIH* holder) const {
  for (const VyxCIH* slot : m_buttonSet) {
    if (slot == holder) return true;
  }
  return false;
}

void VyxAnimationPoolData::removeFromKeyEventSet(VyxCIH* holder) {
  RemoveFromSet(m_keyEventSet, kSetSlots, m_keyEventCount, holder);
}
void VyxAnimationPoolData::removeFromButtonSet(VyxCIH* holder) {
  RemoveFromSet(m_buttonSet, kSetSlots, m_buttonCount, holder);
}
void VyxAnimationPoolData::removeFromKeyListenerSet(VyxValue* listener) {
  RemoveFromSet(m_keyListenerSet, kListenerSlots, m_keyListenerCount, listener);
}

bool VyxAnimationPoolData::addKeyListener(VyxValue* listener) {
  return AddToSet(m_keyListenerSet, kListenerSlots, m_keyListenerCount, listener, "key-listener");
}

bool VyxAnimationPoolData::removeKeyListener(VyxValue* listener) {
  if (!IsKeyListener(listener)) return false;
  removeFromKeyListenerSet(listener);
  return true;
}

bool VyxAnimationPoolData::IsKeyListener(const VyxValue* listener) const {
  for (const VyxValue* slot : m_keyListenerSet) {
    if (slot && slot == listener) return true;
  }
  return false;
}

void VyxAnimationPoolData::appendNewInst(VyxCIH* holder) {
  if (m_newInstCount >= m_newInstCapacity) {
    Print("VyxAnimationPoolData: the new-instance list is full\n");
    return;
  }
  holder->AddRef();
  m_newInsts[m_newInstCount++] = holder;
}

// The last entry fills the gap, so the order is not kept. The index stays put after a removal, so
// the moved entry is checked as well and every duplicate goes, each with its own reference.
void VyxAnimationPoolData::removeNewInst(VyxCIH* holder) {
  for (int i = 0; i < m_newInstCount;) {
    if (m_newInsts[i] != holder) {
      ++i;
      continue;
    }
    m_newInsts[i] = m_newInsts[--m_newInstCount];
    holder->Release();
  }
}

void VyxAnimationPoolData::_tickNewInsts() {
  // A first tick may place further instances: they join the list and tick in this same walk.
  for (int i = 0; i < m_newInstCount; ++i) {
    VyxCIH* holder = m_newInsts[i];
    if (holder->isUndefined()) continue;
    if (holder->getVtblIndex() == kVyxTypeCIHButton) {
      auto* button = static_cast<VyxCharacterButtonInst*>(holder->getInstance());
      // Only a button still in state 0 is put into the up state, so one that already has a state
      // keeps it.
      if (button && button->m_buttonState == 0) holder->gotoState(VyxCharacterButtonInst::kUp);
    } else if (holder->getVtblIndex() == kVyxTypeCIHSprite) {
      auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(holder->getInstance());
      // A current frame of -1 marks a sprite that has not ticked yet; any other has had its first
      // frame and is left alone.
      if (sprite && sprite->getCurrentFrame() == -1) holder->tick();
    }
  }
  while (m_newInstCount > 0) m_newInsts[--m_newInstCount]->Release();
}

void VyxAnimationPoolData::clearBIL() {
  while (m_bilCount > 0) m_bil[--m_bilCount].holder->Release();
}

void VyxAnimationPoolData::appendButtonToBIL(VyxCIH* holder, const VyxMatrix& matrix) {
  if (m_bilCount >= m_bilCapacity) {
    Print("VyxAnimationPoolData: the button input list is full\n");
    return;
  }
  holder->AddRef();
  m_bil[m_bilCount++] = BILEntry{holder, matrix};
}

// Closes the gaps in place and keeps the order of the rest. A button listed several times loses
// every entry, with one release for each.
void VyxAnimationPoolData::removeFromBIL(VyxCIH* holder) {
  int kept = 0;
  for (int i = 0; i < m_bilCount; ++i) {
    if (m_bil[i].holder == holder) {
      holder->Release();
      continue;
    }
    m_bil[kept++] = m_bil[i];
  }
  m_bilCount = kept;
}

bool VyxAnimationPoolData::isInputMasked(const VyxCIH* holder) const {
  if (!inputMask) return false;
  // Parent links form a tree; the bound keeps a damaged one from looping.
  const VyxCIH* clip = holder;
  for (int depth = 0; clip && depth < kVyxMaxProtoChain; ++depth, clip = clip->getParent()) {
    if (clip == inputMask) return false;
  }
  return true;
}

// Must name each value this object holds: a new member with a counted value needs a line here and
// a release in PreDestroy. Empty slots are handed over as null, so MarkValue has to accept it.
void VyxAnimationPoolData::RegisterReferences() {
  VyxGC::MarkValue(focusButton);
  VyxGC::MarkValue(inputMask);
  VyxGC::MarkValue(dragTarget);
  for (int i = 0; i < m_newInstCount; ++i) VyxGC::MarkValue(m_newInsts[i]);
  for (int i = 0; i < m_bilCount; ++i) VyxGC::MarkValue(m_bil[i].holder);
  for (VyxCIH* slot : m_buttonSet) VyxGC::MarkValue(slot);
  for (VyxValue* slot : m_keyListenerSet) VyxGC::MarkValue(slot);
  for (VyxCIH* slot : m_keyEventSet) VyxGC::MarkValue(slot);
  if (const VyxDisplayListState* state = m_rootDisplayList.getState()) state->RegisterReferences();
  for (int n = 0, count = GetDequeSize(); n < count; ++n) {
    VyxGC::MarkValue(GetDequeLocation(n).holder);
    VyxGC::MarkValue(GetDequeLocation(n).function);
  }
  for (int i = 0; i < m_timerCount; ++i) {
    const VyxIntervalTimer& timer = m_timers[i];
    // Freed timers have dropped their function, this value and parameters, so there is nothing to
    // mark.
    if (!timer.active) continue;
    VyxGC::MarkValue(timer.function);
    VyxGC::MarkValue(timer.thisValue);
    for (int p = 0; p < timer.paramCount; ++p) VyxGC::MarkValue(timer.params[p]);
  }
}

// --- the levels

VyxValue* _VyxGetAnimationAtLevel(int level) {
  VyxDisplayListState* state = gpPool ? gpPool->getRootDisplayList().getState() : nullptr;
  if (!state || level < 0) return nullptr;
  if (VyxCIH* holder = state->findInst(level)) return holder;
  // A level made this way is bare, and ActionStillDue and OwnerLives both treat a bare holder as
  // not alive: actions queued for it are skipped while it stays so.
  auto* holder = new VyxCIH(kVyxTypeCIHBare, nullptr, "");
  state->insert(level, holder);
  return holder;
}

VyxCIH* VyxLevelHolder(int level) {
  VyxDisplayListState* state = gpPool ? gpPool->getRootDisplayList().getState() : nullptr;
  return state ? state->findInst(level) : nullptr;
}

VyxCIH* VyxFirstLevel() {
  VyxDisplayListState* state = gpPool ? gpPool->getRootDisplayList().getState() : nullptr;
  return state ? state->First() : nullptr;
}

void VyxAnimationPoolData::startDrag(VyxCIH* holder, bool byOrigin) {
  constexpr float kNoConstraint = -9999.0f;
  // The new reference is taken before stopDrag releases the old target. Otherwise, dragging the
  // same clip again could free it in between.
  if (holder) holder->AddRef();
  stopDrag();
  dragTarget = holder;
  dragConstraint = VyxRect{kNoConstraint, kNoConstraint, kNoConstraint, kNoConstraint};
  dragConstrained = false;
  dragOffsetX = 0;
  dragOffsetY = 0;
  if (!byOrigin && holder) {
    // The offset is pointer minus clip position: with the pointer at 0 and the clip at 30 it is
    // -30. Dragging by the origin leaves both offsets at 0.
    dragOffsetX = mouseX - holder->getMatrix().tx;
    dragOffsetY = mouseY - holder->getMatrix().ty;
  }
}

void VyxAnimationPoolData::stopDrag() {
  VyxCIH* dragged = dragTarget;
  dragTarget = nullptr;
  if (dragged) dragged->Release();
}
