// Holds only what start-up and the level and frame loops call so far.
#include "compartment/worldobject.h"

void CWorldObject::BeginUpdate(float /*dt*/) {}
void CWorldObject::ReleaseCompartmentsSync(int /*arg*/) {}
void WaitForCompartmentsToLoad() {}
