// Holds only what the heads-up display calls so far.
#pragma once

namespace hud {

// Builds a view's air-strike and animated bomb timers; one per view, made by each Initialize.
class HudBombTimerFactory {};

}  // namespace hud
