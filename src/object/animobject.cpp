// Holds only what start-up and the level and frame loops call so far.
#include "object/animobject.h"

void CAnimObject::InitClass(CScreen* /*screen*/) {}
