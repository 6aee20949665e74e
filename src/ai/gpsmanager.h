// Holds only what the scripted gags call so far.
#pragma once

#include <cstdint>

namespace Gps {

// Sets the behaviour of the squad of that key; an unknown squad is left alone.
void SetBehavior(uint32_t squadKey, uint32_t behaviourKey);

}  // namespace Gps
