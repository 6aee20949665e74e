// Holds only what the device registers in the loader's constructor pools so far.
#include "gfxlib/typehooks.h"

namespace QelGLInternal {

void TARConstructor(void* /*record*/, QelGL::DynamicLoader* /*loader*/, const char* /*name*/) {}
void TARDestructor(void* /*record*/) {}

void* RuntimeAllocTARConstructor(const char* /*text*/, QelGL::DynamicLoader* /*loader*/, int& /*count*/,
                                 bool& /*destroyWithLoader*/, const char* /*name*/) {
  return nullptr;
}
void RuntimeAllocTARDestructor(void* /*array*/, int /*count*/) {}

void ModelConstructor(void* /*model*/, QelGL::DynamicLoader* /*loader*/, const char* /*name*/) {}
void ModelDestructor(void* /*model*/) {}

}  // namespace QelGLInternal
