// Holds only what start-up and the level and frame loops call so far.
#include "player/playerweaponobject.h"

void PlayerWeaponObject::InitClass() {}
void PlayerWeaponObject::Restart() {}
void PlayerWeaponObject::Shutdown() {}
void PlayerWeaponObject::InitPlayerWeaponRenderBin(void* /*arg*/) {}
void PlayerWeaponObject::CleanupPlayerWeaponRenderBin(void* /*arg*/) {}
void PlayerWeaponObject::InitPlayerWeaponCardRenderBin(void* /*arg*/) {}
void PlayerWeaponObject::CleanupPlayerWeaponCardRenderBin(void* /*arg*/) {}
