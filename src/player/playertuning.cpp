// Holds only what the character hit boxes read so far.
#include "player/playertuning.h"

PlayerTuning g_playerTuning;
