// Holds only what start-up and the frame loop need so far.
#include "display/drawcontextqelgl.h"

bool CDrawContextQelGL::s_bInitialised = false;

void CDrawContextQelGL::InitClass() {
  if (s_bInitialised) return;
  s_bInitialised = true;
}
