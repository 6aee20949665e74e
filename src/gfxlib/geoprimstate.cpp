// Holds only what the render contexts call so far: the render state's context defaults.
#include "gfxlib/geoprimstate.h"

namespace QelGL {

bool GeoPrimStateExtension::gCullClockwise = false;
bool GeoPrimStateExtension::gZWritesEnable = true;
bool GeoPrimStateExtension::gColourWritesEnable = true;

// No render state is kept yet, so there is nothing to send.
void GeoPrimStateExtension::SetRenderContextStates() {}

}  // namespace QelGL
