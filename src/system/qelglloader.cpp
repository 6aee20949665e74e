// Holds only what start-up and the level and frame loops call so far.
#include "system/qelglloader.h"

namespace Dornal {

void QelGLLoader::Shutdown() {}

}  // namespace Dornal
