// Holds only what start-up and the level and frame loops call so far.
#include "weapons/bulletfactory.h"

void CBulletFactory::Init() {}
void CBulletFactory::Reset() {}
void CBulletFactory::Shutdown() {}
