#pragma once
// The core pad layer: the four ports are sampled on every controller sampling interrupt and
// latched once per frame (PAD_update) for the game to read. A controller plugged in reads as
// not ready (-2) until its port has been reset and sampled again.

#include <cstdint>

#include "platform/pad/pad.h"

// Starts sampling (first call only): every port reads as absent until latched. 1.
int PAD_init();
// Puts the previous sampling callback back; every port reads as absent again. 1.
int PAD_restore();
// Latches the samples and resets ports on which a controller has just been plugged in. Also a
// periodic task, hence the task arguments. 0.
int PAD_update(int arg = 0, int lateness = 0);
// The latched record of port 0-3 (null for another port).
const PADStatus* PAD_getdataptr(int port);
// 1 when the port's latched error is 0.
int PAD_active(int port);
// The latched buttons of an active port, else 0.
uint32_t PAD_state(int port);
// 1 when an active port has one of the buttons pressed.
int PAD_scan(uint32_t mask);
