// Holds only what the weapons need so far.
#include "character/state.h"

#include <new>

namespace Dornal::Character {

StateHandle State::Load(const void* data, int32_t size, const char* filename) {
  if (!data || size <= 0) return {};
  auto state = std::shared_ptr<State>(new (std::nothrow) State);
  if (!state) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The stream's buffer is reused after the resource: the state keeps its own copy.
  state->m_block.assign(bytes, bytes + size);
  if (filename) state->m_filename = filename;
  return state;
}

}  // namespace Dornal::Character
