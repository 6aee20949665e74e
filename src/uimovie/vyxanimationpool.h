#pragma once
// VyxAnimationPoolData: the scheduler, one instance (gpPool) from start-up to shutdown. It owns
// the root display list, whose entries are the level holders at the depth of their level number,
// the action ring of the current tick, the instances placed during the tick, the sets of buttons,
// key listeners and key-event sprites, the buttons drawn this frame, the interval timers and the
// input queue. Its input half (vyxinput.cpp) delivers the queued inputs: clip key events, button
// key-press actions, key listeners and the focus moves between buttons.

#include <cstddef>
#include <cstdint>

#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxtransforms.h"

struct VyxInitParmsT;
class VyxCIH;
class VyxValue;

// One setInterval timer: its function called every `interval` milliseconds of movie time with
// its parameters. Function, this value and parameters are counted references.
struct VyxIntervalTimer {
  static constexpr int kInitialParams = 6;

  int active = 0;
  VyxValue* function = nullptr;
  float interval = 0;
  float timeLeft = 0;
  VyxValue* thisValue = nullptr;  // null: the function's defining holder
  int paramCount = 0;
  int paramCapacity = kInitialParams;
  VyxValue** params = nullptr;

  // Releases the parameters; the count becomes 0.
  void cleanParams();
};

class VyxAnimationPoolData {
 public:
  // Null when the runtime's allocator has no room: the object is then not made.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block, size_t size);

  explicit VyxAnimationPoolData(const VyxInitParmsT& parms);
  ~VyxAnimationPoolData();
  VyxAnimationPoolData(const VyxAnimationPoolData&) = delete;
  VyxAnimationPoolData& operator=(const VyxAnimationPoolData&) = delete;

  // The levels: one entry per level, at the depth of its number.
  VyxDisplayList& getRootDisplayList() { return m_rootDisplayList; }

  // Appends a packed input word; dropped when the queue is full or the word repeats the last.
  void addInput(uint32_t word);
  void addInput(int type, int state, int controller);
  int InputCount() const { return m_inputCount; }
  uint32_t InputAt(int index) const { return m_inputs[index]; }
  void ClearInputs() { m_inputCount = 0; }

  // Shutdown, before the collector frees every value: lets go of every holder, timer and queued
  // entry the scheduler holds, and empties the levels (the interpreter is shutting down, so no
  // holder becomes a zombie).
  void PreDestroy();

  // Advances every active timer by `milliseconds`; one whose time ran out (below 0) fires, once
  // per tick, when its owner still lives, and is freed otherwise.
  void tickIntervalTimers(unsigned milliseconds);
  // A new timer (time left = interval), or -1 with a debug print when every timer is taken.
  // `thisValue` null or undefined: the function's defining holder is `this` when it fires.
  int addIntervalTimer(VyxValue* function, float interval, VyxValue* thisValue, VyxValue* const* params, int count);
  // Frees a timer: its function and parameters are released.
  void freeIntervalTimer(int index);
  int ActiveTimers() const { return m_activeTimers; }
  int TimerCount() const { return m_timerCount; }
  // Frees every active timer whose function is a script function defined in `holder`'s
  // character.
  void removeTimerFunctions(VyxCIH* holder);

  // The action ring: `actionQueueSize` entries of storage, holding at most one less. An action
  // entry runs `stream` with `holder` (a clip) as target; a call entry calls `function` on
  // `holder` (a clip, or a key listener of any kind) with `argc` arguments already on the value
  // stack. Each entry holds references on its holder and function; a full ring drops a request
  // silently.
  struct QueueEntry {
    int kind;  // 0 action, 1 call
    uint32_t input;
    // Frame actions of the regular advance carry minus their frame and run only while their
    // timeline is still on it; every other tag runs.
    int32_t frameTag;
    const unsigned char* stream;
    VyxValue* holder;
    VyxValue* function;
    int argc;
  };
  void addActionBack(const unsigned char* stream, VyxCIH* holder, uint32_t input);
  void addActionFront(const unsigned char* stream, VyxCIH* holder, uint32_t input);
  void addFunctionBack(VyxValue* holder, VyxValue* function, int argc, uint32_t input);
  void addFunctionFront(VyxValue* holder, VyxValue* function, int argc, uint32_t input);
  // Runs the ring from head to tail in one pass, entries queued at the back during it included,
  // then releases every entry and empties the ring. A pass started while one runs leaves the
  // entries to the running one.
  void runActions();
  // Releases every entry and empties the ring.
  void clearActions();
  // Removes the first action entry of `holder`, releasing its reference.
  void removeActionFor(VyxCIH* holder);
  int GetDequeSize() const;
  // The n-th entry from the head; n must be below GetDequeSize().
  const QueueEntry& GetDequeLocation(int n) const;

  // Open sets of 512 slots (buttons, key-event sprites) and 64 (key listeners); each occupied
  // slot holds a reference. A holder already present is not added again; a full set refuses with
  // a debug print. True when the holder is in the set afterwards.
  static constexpr int kSetSlots = 512;
  static constexpr int kListenerSlots = 64;
  bool addToKeyEventSet(VyxCIH* holder);
  bool addToButtonSet(VyxCIH* holder);
  bool IsInKeyEventSet(const VyxCIH* holder) const;
  bool IsInButtonSet(const VyxCIH* holder) const;
  int KeyEventCount() const { return m_keyEventCount; }
  // Each takes the holder out (the first matching slot), releasing its reference.
  void removeFromKeyEventSet(VyxCIH* holder);
  void removeFromButtonSet(VyxCIH* holder);
  void removeFromKeyListenerSet(VyxValue* listener);

  // The key listeners of the Key object. Adding one already present changes nothing; with all
  // 64 slots taken the listener is refused and the count stays (false). Removing frees the
  // lowest slot holding the value; false when it is not there.
  bool addKeyListener(VyxValue* listener);
  bool removeKeyListener(VyxValue* listener);
  int KeyListenerCount() const { return m_keyListenerCount; }
  bool IsKeyListener(const VyxValue* listener) const;

  // The instances placed this tick: each entry holds a reference; a full list refuses with a
  // debug print. _tickNewInsts gives each its first frame and empties the list.
  void appendNewInst(VyxCIH* holder);
  void removeNewInst(VyxCIH* holder);
  void _tickNewInsts();
  int NewInstCount() const { return m_newInstCount; }

  // The buttons drawn this frame with their matrices; each entry holds a reference. A full list
  // refuses with a debug print.
  void clearBIL();
  void appendButtonToBIL(VyxCIH* holder, const VyxMatrix& matrix);
  void removeFromBIL(VyxCIH* holder);
  int BILCount() const { return m_bilCount; }
  VyxCIH* BILHolder(int n) const { return m_bil[n].holder; }

  // False without an input-mask holder, or when the mask holder is `holder` or one of its
  // ancestors; true otherwise.
  bool isInputMasked(const VyxCIH* holder) const;

  // The focused button, counted; null when none.
  VyxCIH* focusButton = nullptr;
  // Inputs reach only the clips under this holder; null (always, as nothing sets it): no mask.
  VyxCIH* inputMask = nullptr;
  // The drag state: the dragged clip (counted; nothing moves it), its constraint rectangle and
  // offset, and the mouse position, which stays at 0, 0.
  VyxCIH* dragTarget = nullptr;
  // `holder` (counted; may be null) becomes the drag target without a constraint; unless it is
  // dragged by its origin it keeps its distance to the pointer.
  void startDrag(VyxCIH* holder, bool byOrigin);
  // The drag target is let go.
  void stopDrag();
  VyxRect dragConstraint{};
  bool dragConstrained = false;
  float dragOffsetX = 0;
  float dragOffsetY = 0;
  float mouseX = 0;
  float mouseY = 0;

  void RegisterReferences();

  // The two analog sticks' positions (x, y of the first, then of the second), which
  // Key.getAnalogStickInfo reports for the stick events 501 and 502; 0 until the game stores
  // them.
  float stickPositions[4] = {};

  // --- input, focus and automatic navigation (vyxinput.cpp)

  // Hands every queued input word to ProcessVyxInput in queue order, then empties the queue.
  void ProcessInputs();
  void ProcessVyxInput(uint32_t word);
  // Clip key events of the key-event sprites; then, for a press that no clip took as a key
  // press, the first button key-press action of that code.
  void ProcessInputSet(int type, int state, uint32_t word);
  // onKeyDown (state 0) or onKeyUp (state 1) of every key listener, queued at the back.
  void ProcessListenerEvents(int type, int state, uint32_t word);
  void AddListenerToQueue(VyxValue* listener, uint32_t flags, uint32_t word);
  // The focus button's _left, _right, _up or _down member: 1 when a script function took the
  // event; else 0 with `*target` set to the clip or button the member names, if any.
  int HandleFocusButton(int type, int state, VyxCIH** target);
  // Moves the focus for a pressed direction: to `target`, into it, or to the best grid button.
  void HandleAutoNav(VyxCIH* target, int type, int state);
  // Keeps a focus with a grid name; otherwise the first grid-named button takes the focus.
  void setValidFocusButton();
  // Runs a button's reactions to one condition bit: its actions, its handler members and its
  // sound; then the queued actions run at once.
  void _doButtonActions(VyxCIH* button, uint32_t condition);
  // 1 when `name` ends in <digits>_<digits> (column, then row); the row is stored as soon as the
  // trailing digits are read.
  static int _getCharacterGridPosition(const char* name, int* column, int* row);
  // The cost of moving from (column, row) to the candidate in direction `type`; -1 when the
  // candidate does not lie that way.
  static float _getButtonScore(int type, int column, int row, int candidateColumn, int candidateRow);
  // The best grid button from `current` (or the first one when null) in `scope`, descending into
  // grid-named clips and climbing to the parents when nothing qualifies; null when none. A scope
  // may be searched again from another place, but a search that comes back to a scope from the
  // same place would go round for ever: it ends there, and the walk is bounded in steps.
  VyxCIH* _getBestButton(int type, VyxCIH* scope, VyxCIH* current);

 private:
  struct BILEntry {
    VyxCIH* holder;
    VyxMatrix matrix;
  };
  int Wrap(int slot) const { return slot >= m_ringSize ? slot - m_ringSize : slot < 0 ? slot + m_ringSize : slot; }
  void InsertEntry(const QueueEntry& entry, bool front);
  template <class T>
  bool AddToSet(T** slots, int capacity, int& count, T* holder, const char* setName);
  template <class T>
  static void RemoveFromSet(T** slots, int capacity, int& count, T* holder);
  void ReleaseSets();

  QueueEntry* m_ring;
  int m_ringSize;
  int m_head = 0;
  int m_tail = 0;
  // The entry a running pass stands on, counted from the head; -1 outside a pass.
  int m_cursor = -1;
  VyxCIH** m_newInsts;
  int m_newInstCapacity;
  int m_newInstCount = 0;
  VyxCIH* m_buttonSet[kSetSlots] = {};
  int m_buttonCount = 0;
  BILEntry* m_bil;
  int m_bilCapacity;
  int m_bilCount = 0;
  VyxValue* m_keyListenerSet[kListenerSlots] = {};
  int m_keyListenerCount = 0;
  VyxCIH* m_keyEventSet[kSetSlots] = {};
  int m_keyEventCount = 0;
  VyxDisplayList m_rootDisplayList;
  VyxIntervalTimer* m_timers;
  int m_timerCount;
  int m_activeTimers = 0;
  uint32_t* m_inputs;
  int m_inputCapacity;
  int m_inputCount = 0;
};

extern VyxAnimationPoolData* gpPool;

// The holder of a level, made when missing: an empty bare holder at depth `level` of the root
// display list. Null without a scheduler, and for a negative level.
VyxValue* _VyxGetAnimationAtLevel(int level);
// The holder of a level without making one; null when there is none.
VyxCIH* VyxLevelHolder(int level);
// The root display list's first entry (the lowest level present), or null.
VyxCIH* VyxFirstLevel();
