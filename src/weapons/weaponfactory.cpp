// Holds only what start-up and the level and frame loops call so far.
#include "weapons/weaponfactory.h"

void CWeaponFactory::Init() {}
void CWeaponFactory::Reset() {}
void CWeaponFactory::Shutdown() {}
