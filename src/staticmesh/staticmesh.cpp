// Holds only what start-up, the level and frame loops and smart-object definitions call so far.
#include "staticmesh/staticmesh.h"

void CStaticMesh::InitClass(CScreen* /*screen*/) {}
void CStaticMesh::UnRegisterAllTextures() {}
void CStaticMesh::Init(void* meshData) { m_pMeshData = meshData; }
