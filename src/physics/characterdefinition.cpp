// Holds only what start-up and the level and frame loops call so far.
#include "physics/characterdefinition.h"

namespace Physics::Character {

void CollisionDefinition::InitClass() {}
void CollisionDefinition::ShutdownClass() {}

}  // namespace Physics::Character
