#pragma once
// Fixed blocks the entries copy their emitters into, so that no emitter is allocated while sounds
// play. A block is taken with the pool's generation; a block given back with another generation (one
// taken before the pool was shut down) is never touched.

#include <cstddef>

#include "system/znk_list.h"

namespace Velmora {

struct EmitterNode {
  char* block;
  int inUse;
};

class EmitterPool {
 public:
  static constexpr int kNumBlocks = 160;

  explicit EmitterPool(int emitterSize = 0) : m_emitterSize(emitterSize) {}
  ~EmitterPool() { ShutDownPool(); }
  EmitterPool(const EmitterPool&) = delete;
  EmitterPool& operator=(const EmitterPool&) = delete;

  void SetEmitterSize(int size) { m_emitterSize = size > 0 ? size : 0; }
  // Takes the block array; when it cannot be had nothing else changes.
  void InitializePool();
  // Destroys the emitters still in blocks, frees the array; blocks out become stale.
  void ShutDownPool();
  // The first free block (null when none or no array), and the current generation.
  char* GetEmitterMem(unsigned int& generation);
  // Destroys the emitter in the block and frees it; a stale generation or unknown block does nothing.
  void FreeEmitterMem(char* block, unsigned int generation);

  bool HasBlocks() const { return m_blocks != nullptr; }
  unsigned int Generation() const { return m_generation; }
  int BlockSize() const { return m_emitterSize + 32; }

 private:
  znk::list<EmitterNode> m_nodes;
  int m_emitterSize;
  char* m_blocks = nullptr;
  unsigned int m_generation = 0;
};

}  // namespace Velmora
