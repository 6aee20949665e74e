/*
 * Sums the counts of the six script classes; a new script needs a term here.
 */
#include "gamescripts/firstpersonscripts.h"

int FirstPersonScripts_ReferenceClasses() {
  return WeaponScript_ReferenceClass() + GrenadeScript_ReferenceClass() + MMGScript_ReferenceClass() +
         MapScript_ReferenceClass() + InventoryScript_ReferenceClass() + TankMainGunScript_ReferenceClass();
}
