// Holds only what the device registers in the loader's constructor pools so far: the hooks of
// texture objects (built in gfxlib/tar.cpp), render states (gfxlib/geoprimstate.cpp) and models;
// the model hooks do nothing yet (their own type fills them in).
#pragma once

namespace QelGL {
class DynamicLoader;
}

namespace QelGLInternal {

// Typed symbols "QelGL::TAR" of a linked model file.
void TARConstructor(void* record, QelGL::DynamicLoader* loader, const char* name);
void TARDestructor(void* record);
// Texture arrays built from a property text while a file links (96-byte elements); null when
// the text names no image or the array cannot be allocated.
void* RuntimeAllocTARConstructor(const char* text, QelGL::DynamicLoader* loader, int& count, bool& destroyWithLoader,
                                 const char* name);
void RuntimeAllocTARDestructor(void* array, int count);

// Render states "QelGL::GeoPrimState" built from a property text (gfxlib/geoprimstate.cpp).
void* RuntimeAllocGeoPrimStateConstructor(const char* text, QelGL::DynamicLoader* loader, int& argument,
                                          bool& destroyWithLoader, const char* name);
void RuntimeAllocGeoPrimStateDestructor(void* state, int argument);

// Typed symbols "Model" of a linked model file.
void ModelConstructor(void* model, QelGL::DynamicLoader* loader, const char* name);
void ModelDestructor(void* model);

}  // namespace QelGLInternal
