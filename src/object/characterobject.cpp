// Holds only what start-up and the level and frame loops call so far.
#include "object/characterobject.h"

void CCharacterObject::InitClass() {}
void CCharacterObject::Startup() {}
void CCharacterObject::ResetCharObj() {}
void CCharacterObject::Shutdown() {}
