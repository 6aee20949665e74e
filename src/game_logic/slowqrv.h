// Holds only what start-up and the level and frame loops call so far.
#pragma once

// Slow motion: may scale the frame's time step for the rest of the frame.
void SlowQRV_Update(float& dt);
void SlowQRV_Stop();
