// Holds only what start-up and the level and frame loops call so far.
#include "ai_script/propertycreationcallbackobject.h"

void PropertyCreationCallbackObject::InitClass() {}
