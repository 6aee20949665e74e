// Holds only what the runtime's entry points, the linker, the holders and the timers need so far.
#pragma once
// VyxAnimationPoolData: the scheduler. It owns the input queue and the root display list, whose
// entries are the level holders (kept in the level table of vyxruntimestate.h until the display
// lists exist). The action queue, the interval timers and the delivery of inputs come with the
// scheduler itself; until then running them does nothing.

#include <cstddef>
#include <cstdint>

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
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  explicit VyxAnimationPoolData(const VyxInitParmsT& parms);
  ~VyxAnimationPoolData();
  VyxAnimationPoolData(const VyxAnimationPoolData&) = delete;
  VyxAnimationPoolData& operator=(const VyxAnimationPoolData&) = delete;

  // Appends a packed input word; dropped when the queue is full or the word repeats the last.
  void addInput(uint32_t word);
  int InputCount() const { return m_inputCount; }
  uint32_t InputAt(int index) const { return m_inputs[index]; }
  void ClearInputs() { m_inputCount = 0; }

  // Empties every level (the interpreter is shutting down, so no holder becomes a zombie).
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
  // Runs the queue in one pass, entries queued during it included, then empties it.
  void runActions();

  // The action queue. An action entry runs `stream` with `holder` as target; a call entry calls
  // `function` on `holder` with `argc` arguments already on the value stack. Each entry holds
  // references on its values; a full queue drops a request.
  struct QueueEntry {
    int kind;  // 0 action, 1 call
    uint32_t input;
    int32_t frameTag;
    const unsigned char* stream;
    VyxCIH* holder;
    VyxValue* function;
    int argc;
  };
  void addActionBack(const unsigned char* stream, VyxCIH* holder, uint32_t input);
  void addActionFront(const unsigned char* stream, VyxCIH* holder, uint32_t input);
  void addFunctionBack(VyxCIH* holder, VyxValue* function, int argc, uint32_t input);
  void addFunctionFront(VyxCIH* holder, VyxValue* function, int argc, uint32_t input);
  // Releases every entry and empties the queue.
  void clearActions();
  // Removes the first action entry of `holder`.
  void removeActionFor(VyxCIH* holder);
  int GetDequeSize() const { return m_queueCount; }
  const QueueEntry& EntryAt(int n) const { return m_queue[n]; }
  // Frees every active timer whose function is a script function defined in `holder`'s
  // character.
  void removeTimerFunctions(VyxCIH* holder);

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
  void removeFromKeyListenerSet(VyxCIH* holder);

  // The instances placed this tick: each entry holds a reference; a full list refuses with a
  // debug print. _tickNewInsts gives each its first frame and empties the list.
  void appendNewInst(VyxCIH* holder);
  void removeNewInst(VyxCIH* holder);
  void _tickNewInsts();
  int NewInstCount() const { return m_newInstCount; }

  // The buttons drawn this frame with their matrices; each entry holds a reference.
  void clearBIL();
  void appendButtonToBIL(VyxCIH* holder, const VyxMatrix& matrix);
  void removeFromBIL(VyxCIH* holder);
  int BILCount() const { return m_bilCount; }
  VyxCIH* BILHolder(int n) const { return m_bil[n].holder; }

  // The focused button, counted; null when none.
  VyxCIH* focusButton = nullptr;
  void RegisterReferences();
  // Inputs have no receiver yet: they are dropped.
  void ProcessInputs();

 private:
  struct BILEntry {
    VyxCIH* holder;
    VyxMatrix matrix;
  };
  void InsertEntry(const QueueEntry& entry, bool front);
  bool AddToSet(VyxCIH** slots, int capacity, int& count, VyxCIH* holder, const char* setName);
  static void RemoveFromSet(VyxCIH** slots, int capacity, int& count, VyxCIH* holder);

  VyxIntervalTimer* m_timers;
  int m_timerCount;
  int m_activeTimers = 0;
  QueueEntry* m_queue;
  int m_queueCapacity;
  int m_queueCount = 0;
  VyxCIH** m_newInsts;
  int m_newInstCapacity;
  int m_newInstCount = 0;
  BILEntry* m_bil;
  int m_bilCapacity;
  int m_bilCount = 0;
  VyxCIH* m_buttonSet[kSetSlots] = {};
  int m_buttonCount = 0;
  VyxCIH* m_keyEventSet[kSetSlots] = {};
  int m_keyEventCount = 0;
  VyxCIH* m_keyListenerSet[kListenerSlots] = {};
  int m_keyListenerCount = 0;
  uint32_t* m_inputs;
  int m_inputCapacity;
  int m_inputCount = 0;
};

extern VyxAnimationPoolData* gpPool;
