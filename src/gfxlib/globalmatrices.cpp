/*
 * Defines the storage of the matrices and one name table that drives both registration with the
 * loader and removal, so a row added there is covered by both.
 */
#include "gfxlib/globalmatrices.h"

#include "gfxlib/dynamicloader.h"

namespace QelGLInternal {

// The graphics processor applies the projection itself, so this one stays the identity.
float gGlobalProjectionMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// This and the four below start as all zeros, not identity, so a vector multiplied by one before
// it is written becomes zero.
float gGlobalViewMatrix[4][4];
float gGlobalModelMatrix[4][4];
float gGlobalModelViewMatrix[4][4];
float gGlobalViewProjectionMatrix[4][4];
float gGlobalModelViewProjectionMatrix[4][4];

namespace {

struct NamedMatrix {
  const char* name;
  // Points to the first row, which a float[4][4] decays to.
  float (*matrix)[4];
};

// Model files link by these strings, so they must keep their spelling even if the variables are
// renamed.
const NamedMatrix kGlobalMatrices[] = {
    {"QelGL::ViewPort::gpProjectionMatrix", gGlobalProjectionMatrix},
    {"QelGL::ViewPort::gpViewMatrix", gGlobalViewMatrix},
    {"QelGL::ViewPort::gpModelMatrix", gGlobalModelMatrix},
    {"QelGL::ViewPort::gpModelViewMatrix", gGlobalModelViewMatrix},
    {"QelGL::ViewPort::gpViewProjectionMatrix", gGlobalViewProjectionMatrix},
    {"QelGL::ViewPort::gpModelViewProjectionMatrix", gGlobalModelViewProjectionMatrix},
};

}  // namespace

void SymbolUnInit() {
  for (const NamedMatrix& m : kGlobalMatrices) QelGL::DynamicLoader::UnRegisterVar(m.name);
}

}  // namespace QelGLInternal

namespace QelGL {

void SymbolInit() {
  for (const QelGLInternal::NamedMatrix& m : QelGLInternal::kGlobalMatrices)
    DynamicLoader::RegisterVar(m.name, m.matrix);
}

}  // namespace QelGL
