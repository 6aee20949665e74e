// Holds only what start-up and the level and frame loops call so far.
#include "anim/luascript.h"

void LUAInit() {}
void LUAShutdown() {}
