// Holds only what the runtime's entry points and the linker need so far.
#pragma once
// VyxAnimationPoolData: the scheduler. It owns the input queue and the root display list, whose
// entries are the level holders (kept in the level table of vyxruntimestate.h until the display
// lists exist). The action queue, the interval timers and the delivery of inputs come with the
// scheduler itself; until then running them does nothing.

#include <cstddef>
#include <cstdint>

struct VyxInitParmsT;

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

  void tickIntervalTimers(unsigned milliseconds);
  void runActions();
  // Inputs have no receiver yet: they are dropped.
  void ProcessInputs();

 private:
  uint32_t* m_inputs;
  int m_inputCapacity;
  int m_inputCount = 0;
};

extern VyxAnimationPoolData* gpPool;
