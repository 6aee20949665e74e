// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/slowqrv.h"

void SlowQRV_Update(float& /*dt*/) {}
void SlowQRV_Stop() {}
