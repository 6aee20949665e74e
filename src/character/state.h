// Holds only what the weapons need so far: an animation state kept as the block it was loaded from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Dornal::Character {

class State;
// Shared by everyone who loaded the state; the state goes with the last handle.
using StateHandle = std::shared_ptr<State>;

class State {
 public:
  // A state over a copy of the block; empty for no data or a size of 0 or less.
  static StateHandle Load(const void* data, int32_t size, const char* filename);

  const std::vector<uint8_t>& GetBlock() const { return m_block; }
  const std::string& GetFilename() const { return m_filename; }

 private:
  std::vector<uint8_t> m_block;
  std::string m_filename;
};

}  // namespace Dornal::Character
