#pragma once
// Pieces every codec's unpack filters share: the silence a filter writes when its decoder has
// nothing (or could not be made), and the teardown of a filter state's decoder.

#include <algorithm>

#include "audiolib/sfilter.h"

namespace unpackfilters {

inline void Silence(float* dst, int frames) {
  if (frames > 0) std::fill_n(dst, frames, 0.0f);
}

// The decoder a filter state owns goes back to the codec library's heap.
template <typename State>
void DeleteDecoder(SFILTERNODE* node) {
  auto* s = reinterpret_cast<State*>(node);
  delete s->pDecoder;
  s->pDecoder = nullptr;
}

}  // namespace unpackfilters
