// Holds only what start-up, the level and frame loops and the gag actions call so far.
#include "player/playerweaponobject.h"

void PlayerWeaponObject::InitClass() {}
void PlayerWeaponObject::Restart() {}
void PlayerWeaponObject::Shutdown() {}
void PlayerWeaponObject::TriggerScriptEvent(int event, void* /*data*/) { m_events.push_back(event); }
void PlayerWeaponObject::InitPlayerWeaponRenderBin(void* /*arg*/) {}
void PlayerWeaponObject::CleanupPlayerWeaponRenderBin(void* /*arg*/) {}
void PlayerWeaponObject::InitPlayerWeaponCardRenderBin(void* /*arg*/) {}
void PlayerWeaponObject::CleanupPlayerWeaponCardRenderBin(void* /*arg*/) {}
