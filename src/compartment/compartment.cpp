// Holds only what start-up and the level and frame loops call so far.
#include "compartment/compartment.h"

void CCompartment::InitClass(CScreen* /*screen*/) {}
void CCompartment::GlobalReset() {}
void CCompartment::ReleaseSharedRenderNode() {}
void CCompartment::Shutdown() {}
