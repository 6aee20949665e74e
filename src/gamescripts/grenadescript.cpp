// Holds only what the thrown bullets and the first-person weapon objects' binding need so far.
#include "gamescripts/grenadescript.h"

#include "weapons/thrownbullet.h"

void GrenadeScript::Action_ExplodeInHand(CThrownBullet* bullet) {
  if (bullet) bullet->SetExplodedInHand();
}
