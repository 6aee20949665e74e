// Holds only what start-up and the level and frame loops call so far.
#include "weapons/weapon.h"

void CWeapon::InitClass() {}
void CWeapon::Shutdown() {}
