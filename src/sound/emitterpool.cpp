/*
 * Hands out fixed, 32-byte aligned blocks from one array for sound emitters to live in. Blocks are
 * found by scanning the nodes for a free one, and the generation, raised on both start-up and
 * shutdown, tells a current block from a stale one.
 */
#include "sound/emitterpool_local.h"

#include <cstdint>
#include <new>

#include "sound/soundentry.h"

namespace Velmora {

namespace {

char* AlignTo32(char* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  // The outer modulo leaves an aligned address alone: a remainder of 20 moves it 12 bytes, 0 moves
  // it none.
  return p + ((32 - at % 32) % 32);
}

void DestroyEmitterIn(char* block) { std::launder(reinterpret_cast<SoundEmitter*>(block))->~SoundEmitter(); }

}  // namespace

void EmitterPool::InitializePool() {
  // Each slice keeps 32 spare bytes so its block can start on a 32-byte boundary.
  const size_t slice = size_t(BlockSize());
  m_blocks = new (std::nothrow) char[slice * kNumBlocks];
  if (!m_blocks) return;
  ++m_generation;
  m_nodes.reserve(kNumBlocks);
  for (int i = 0; i < kNumBlocks; ++i) m_nodes.push_back(EmitterNode{AlignTo32(m_blocks + slice * size_t(i)), 0});
}

void EmitterPool::ShutDownPool() {
  if (!m_blocks) return;
  for (EmitterNode& n : m_nodes)
    if (n.inUse) DestroyEmitterIn(n.block);
  m_nodes.release();
  delete[] m_blocks;
  m_blocks = nullptr;
  ++m_generation;
}

char* EmitterPool::GetEmitterMem(unsigned int& generation) {
  generation = m_generation;
  if (!m_blocks) return nullptr;
  for (EmitterNode& n : m_nodes) {
    if (n.inUse) continue;
    // From here the block counts as holding a live emitter, whose destructor will run, so the
    // caller must construct one in it.
    n.inUse = 1;
    return n.block;
  }
  return nullptr;
}

void EmitterPool::FreeEmitterMem(char* block, unsigned int generation) {
  if (!m_blocks || generation != m_generation) return;
  for (EmitterNode& n : m_nodes) {
    if (n.block != block || !n.inUse) continue;
    DestroyEmitterIn(block);
    n.inUse = 0;
    return;
  }
}

}  // namespace Velmora
