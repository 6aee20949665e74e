// Holds only what the device registers in the loader's constructor pools so far.
#include "gfxlib/typehooks.h"

namespace QelGLInternal {

void* RuntimeAllocGeoPrimStateConstructor(const char* /*text*/, QelGL::DynamicLoader* /*loader*/, int& /*argument*/,
                                          bool& /*destroyWithLoader*/, const char* /*name*/) {
  return nullptr;
}
void RuntimeAllocGeoPrimStateDestructor(void* /*state*/, int /*argument*/) {}

void ModelConstructor(void* /*model*/, QelGL::DynamicLoader* /*loader*/, const char* /*name*/) {}
void ModelDestructor(void* /*model*/) {}

}  // namespace QelGLInternal
