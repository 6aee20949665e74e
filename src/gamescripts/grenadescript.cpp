// Holds only what the thrown bullets need so far.
#include "gamescripts/grenadescript.h"

#include "weapons/thrownbullet.h"

void GrenadeScript::Action_ExplodeInHand(CThrownBullet* bullet) {
  if (bullet) bullet->SetExplodedInHand();
}
