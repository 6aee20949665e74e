// Holds only what start-up and the level and frame loops call so far.
#include "weapons/thrownbullet.h"

void CThrownBullet::InitClass() {}
