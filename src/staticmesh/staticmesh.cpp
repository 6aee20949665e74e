// Holds only what start-up and the level and frame loops call so far.
#include "staticmesh/staticmesh.h"

void CStaticMesh::InitClass(CScreen* /*screen*/) {}
void CStaticMesh::UnRegisterAllTextures() {}
