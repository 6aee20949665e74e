// Holds only what start-up and the level and frame loops call so far.
#include "sound/npcvocalman.h"

void NPCVocalMan::Update(float /*dt*/) {}
