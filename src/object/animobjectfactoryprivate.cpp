// Holds only what start-up and the level and frame loops call so far.
#include "object/animobjectfactoryprivate.h"

void AnimObjectFactoryPrivate::Reset() {}
void AnimObjectFactoryPrivate::Shutdown() {}
