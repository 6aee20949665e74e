#pragma once
// The core pose the motion planners start and leave a walk in when nothing says otherwise: running.

inline constexpr unsigned kRunningCorePose = 722;
