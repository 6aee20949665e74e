#pragma once
// How compasses name an avatar's bead.

#include <cstdint>

class IAvatarContext;

namespace hud {

// Other players' compasses know an avatar's bead by its address.
inline uint32_t BeadIdOf(const IAvatarContext* avatar) { return uint32_t(reinterpret_cast<uintptr_t>(avatar)); }

}  // namespace hud
