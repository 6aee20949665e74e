// Holds only what start-up, the level and frame loops, smart-object definitions and the sky box
// call so far.
#include "staticmesh/staticmesh.h"

void CStaticMesh::InitClass(CScreen* /*screen*/) {}
void CStaticMesh::UnRegisterAllTextures() {}
void CStaticMesh::Init(void* meshData) { m_pMeshData = meshData; }
void CStaticMesh::Update(float /*ticks*/) {}

namespace {

void DrawMeshCommand(CDrawContext& /*context*/, void** /*data*/) {}

}  // namespace

void CStaticMesh::Draw(const CMatrix& matrix, CDrawContext& context, int lod, unsigned flags, ERenderBins opaque,
                       ERenderBins /*translucent*/, ERenderBins /*glow*/) {
  ++m_nDraws;
  m_lastDrawMatrix = matrix;
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) return;
  command->m_matrix = matrix;
  command->m_data[0] = this;
  command->m_data[1] = reinterpret_cast<void*>(uintptr_t(flags));
  command->m_data[2] = reinterpret_cast<void*>(intptr_t(lod));
  command->m_execute = DrawMeshCommand;
  context.AddPreAllocatedCommand(opaque, command);
}
