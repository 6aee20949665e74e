// Holds only what the soldier's brain holds so far.
#pragma once

namespace AI {

// One agent's close combat.
class MeleeController {};

}  // namespace AI
