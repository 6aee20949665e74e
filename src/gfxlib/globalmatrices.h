// The library's six current matrices (row-major, row vectors), which model files link to by name.
#pragma once

namespace QelGLInternal {

extern float gGlobalProjectionMatrix[4][4];
extern float gGlobalViewMatrix[4][4];
extern float gGlobalModelMatrix[4][4];
extern float gGlobalModelViewMatrix[4][4];
extern float gGlobalViewProjectionMatrix[4][4];
extern float gGlobalModelViewProjectionMatrix[4][4];

// Takes the six names out of the global symbol pool again (the device does it as it goes).
void SymbolUnInit();

}  // namespace QelGLInternal

namespace QelGL {

// Registers the six matrices in the global symbol pool, each under "QelGL::ViewPort::gp..." and
// the address of the matrix itself.
void SymbolInit();

}  // namespace QelGL
