// Holds only what smart-object definitions, skinned drawing and the skinned materials' texture
// adjust vectors call so far.
#include "anim/posemesh.h"

#include <cstring>
#include <new>
#include <string>

#include "display/drawcontext.h"
#include "gfxlib/model.h"

namespace Dornal::Anim::Pose {

std::shared_ptr<Mesh> Mesh::Alloc(void* data, int size) {
  if (!data || size <= 0) return nullptr;
  Mesh* mesh = new (std::nothrow) Mesh;
  if (!mesh) return nullptr;
  mesh->m_data = data;
  mesh->m_size = size;
  return std::shared_ptr<Mesh>(mesh);
}

void Mesh::Bind(ShapeFile* texture) { m_textures.push_back(texture); }

void Mesh::SetModel(QelGL::Model* model) {
  m_pModel = model;
  m_translucent = 1;
  if (!model) return;
  for (uint32_t i = 0; i < model->GetGeometryCount(); ++i) {
    const char* name = model->GetGeometryName(i);
    if (name && name[0] == '*') m_translucent = 0;
  }
}

void* Mesh::GetAdjustVector(const char* geometry) const {
  if (!m_pModel || !geometry) return nullptr;
  const std::string name = std::string("QRVCoordinate4::") + geometry + "::StqAdjust";
  const QelGL::Model::VariableTable variables = m_pModel->GetVariables();
  const auto it = variables.find_first(name.c_str());
  return it != variables.end() ? it->GetData() : nullptr;
}

void Mesh::Draw(CDrawContext& context, uint32_t /*flags*/) {
  if (!m_pModel) return;
  MATRIX4 matrix;
  if (const CDrawContext::DrawCommandElement* command = context.GetCurrentCommand())
    std::memcpy(matrix.m, command->m_matrix.m, sizeof matrix.m);
  else
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) matrix.m[r][c] = r == c ? 1.0f : 0.0f;
  m_pModel->Draw(matrix, 0);
}

}  // namespace Dornal::Anim::Pose
