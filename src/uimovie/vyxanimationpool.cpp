// Holds only what the runtime's entry points and the linker need so far.
#include "uimovie/vyxanimationpool.h"

#include "uimovie/vyx.h"
#include "uimovie/vyxruntimestate.h"

VyxAnimationPoolData* gpPool = nullptr;

void* VyxAnimationPoolData::operator new(size_t size) { return gVyxFuncs.memAlloc(unsigned(size)); }
void VyxAnimationPoolData::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

VyxAnimationPoolData::VyxAnimationPoolData(const VyxInitParmsT& parms)
    : m_inputCapacity(parms.inputQueueSize > 0 ? parms.inputQueueSize : 0) {
  m_inputs = static_cast<uint32_t*>(gVyxFuncs.memAlloc(unsigned(sizeof(uint32_t) * size_t(m_inputCapacity))));
}

VyxAnimationPoolData::~VyxAnimationPoolData() {
  PreDestroy();
  gVyxFuncs.memFree(m_inputs);
}

void VyxAnimationPoolData::addInput(uint32_t word) {
  if (m_inputCount >= m_inputCapacity) return;
  if (m_inputCount > 0 && m_inputs[m_inputCount - 1] == word) return;
  m_inputs[m_inputCount++] = word;
}

void VyxAnimationPoolData::PreDestroy() {
  m_inputCount = 0;
  VyxClearLevels();
}

void VyxAnimationPoolData::tickIntervalTimers(unsigned) {}
void VyxAnimationPoolData::runActions() {}
void VyxAnimationPoolData::ProcessInputs() { m_inputCount = 0; }
