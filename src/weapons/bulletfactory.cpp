// Holds only what start-up and the level and frame loops call so far.
#include "weapons/bulletfactory.h"

void CBulletFactory::Reset() {}
void CBulletFactory::Shutdown() {}
