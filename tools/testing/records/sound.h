#pragma once
// What the sound manager stand-in records, for tests: the one place that changes when the real
// sound manager replaces it.

#include <cstdint>

#include "sound/soundman.h"

namespace records::sound {

// The alias of the last sound started.
inline uint32_t LastAlias() { return Velmora::SoundMan::s_lastAlias; }

}  // namespace records::sound
