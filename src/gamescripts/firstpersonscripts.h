#pragma once
// The behaviour scripts of the first-person weapon objects, one per weapon kind: the firearms',
// the grenade's, the mounted gun's, the map's, the carried items' and the tank gun's. The weapon
// object's binding creates them by class name and hands each its owners.

#include "gamescripts/grenadescript.h"
#include "gamescripts/inventoryscript_local.h"
#include "gamescripts/mapscript_local.h"
#include "gamescripts/mmgscript_local.h"
#include "gamescripts/tankmaingunscript_local.h"
#include "gamescripts/weaponscript.h"

// Keeps the classes' records in the program; returns how many there are.
int FirstPersonScripts_ReferenceClasses();
