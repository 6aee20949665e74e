// Holds only what the device registers in the loader's constructor pools so far.
#include "gfxlib/typehooks.h"

namespace QelGLInternal {

void ModelConstructor(void* /*model*/, QelGL::DynamicLoader* /*loader*/, const char* /*name*/) {}
void ModelDestructor(void* /*model*/) {}

}  // namespace QelGLInternal
