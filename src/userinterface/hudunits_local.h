#pragma once
// The units the HUD elements count in: display frames of the 59.94 Hz picture, and degrees of
// the layout data.

namespace hud {

inline constexpr float kSecondsPerFrame = 0.016683351f;
inline constexpr float kRadiansPerDegree = 0.017453294f;

}  // namespace hud
