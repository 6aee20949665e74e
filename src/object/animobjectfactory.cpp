// Holds only what start-up and the level and frame loops call so far.
#include "object/animobjectfactory.h"

void IAnimObjectFactory::InitClass() {}
