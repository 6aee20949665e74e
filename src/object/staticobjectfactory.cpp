// Holds only what start-up and the level and frame loops call so far.
#include "object/staticobjectfactory.h"

void StaticObjectFactory::InitClass() {}
void StaticObjectFactory::Reset() {}
void StaticObjectFactory::Shutdown() {}
