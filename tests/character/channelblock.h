#pragma once
// Channels for the tests: written by the raw channel writer into a block and restored as a
// block's loader would.

#include <algorithm>
#include <vector>

#include "character/evaluator.h"
#include "system/alloc.h"
#include "writers/rawchannel.h"

namespace testchannel {

// A block whose first word leads to one channel, restored as a block's loader would. The blocks
// are never freed: the sharing lists keep their channels for the program's life.
template <class Write>
inline Dornal::Character::Evaluator* Restore(Write write) {
  tools::InPlaceBlockWriter w;
  const size_t slot = w.Offset();
  tools::RawChannelWriter channels(w);
  w.PatchOffset(slot, write(channels));
  const std::vector<uint8_t> bytes = w.Take();
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), 0));
  std::copy(bytes.begin(), bytes.end(), block);
  Serialize::In in(block, uint32_t(bytes.size()));
  in.start(block, 4);
  auto& root = *reinterpret_cast<Ptr32<Serializable>*>(block);
  in << root;
  return in.Ok() ? static_cast<Dornal::Character::Evaluator*>(root.get()) : nullptr;
}

}  // namespace testchannel
