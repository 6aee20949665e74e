// Holds only what start-up and the level and frame loops call so far.
#include "physics/staticobjectdefinition.h"

namespace Physics::StaticObject {

void CollisionDefinition::InitClass() {}
void CollisionDefinition::Shutdown() {}

}  // namespace Physics::StaticObject
