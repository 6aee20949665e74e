#pragma once
// Slow motion: scales the frame's time step for a while (ramp in, hold, ramp out). Times are in
// ticks of 1/59.94 s. The level object that asked is told with event 3 when its effect ends or
// another one replaces it.

class BSObject;

extern float g_slowQrvRampIn;
extern float g_slowQrvHold;
extern float g_slowQrvRampOut;
extern float g_slowQrvScalar;
extern float g_slowQrvTimer;       // ticks left of the whole effect; 0 when none runs
extern float g_slowQrvCrntScalar;  // the scale applied this frame; 1 when none runs
extern BSObject* g_pSlowQrvBSObject;

// Ramps are clamped to [0, 600], the hold to [0, 90000], the scalar to [0.001, 1].
void SlowQRV_Start(float rampIn, float hold, float rampOut, float scalar, BSObject* object);
void SlowQRV_Stop();
// Once per simulated frame: the scale of this frame, applied to dt for the rest of the frame.
void SlowQRV_Update(float& dt);
