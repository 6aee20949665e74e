/*
 * Turns coloured boxes and attach points into one static-mesh record. The boxes become a single
 * vertex list, which is measured for its bounding sphere and then shifted so that no coordinate is
 * negative. That list, with its render state and variables, becomes one primitive of one model,
 * whose file goes into the mesh description along with a matrix and an id for each attach point.
 */
#include "writers/boxmesh.h"

#include <algorithm>
#include <limits>

#include "corelib/byteorder.h"
#include "writers/membergeoprim.h"
#include "writers/modelfile.h"
#include "writers/skinnedbody.h"
#include "writers/staticmesh.h"
#include "writers/worldgeoprim.h"

namespace tools {
namespace {

constexpr const char* kBoxMember = "Qrv3_Msh_Color";
// The computation index the draw selects, first in the model's scratch room.
constexpr uint32_t kIndexScratch = 0;
constexpr uint32_t kScratchBytes = 64;

ModelFieldDesc FloatsField(std::initializer_list<float> values) {
  ModelFieldDesc f;
  f.data.assign(4 * values.size(), 0);
  size_t i = 0;
  for (float v : values) corelib::StoreBE<float>(f.data.data() + 4 * i++, v);
  return f;
}

// The stored positions are unsigned: the primitive's offset moves the lowest corner to 0.
void MoveToOffset(MemberGeoPrimDesc& p) {
  float low[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::max()};
  for (const MemberVertex& v : p.vertices)
    for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], v.position[k]);
  // With a lowest x of -0.5, a vertex at 0.25 is stored as 0.75 and the offset is -0.5, so adding
  // the two gives the place back.
  for (MemberVertex& v : p.vertices)
    for (int k = 0; k < 3; ++k) v.position[k] -= low[k];
  std::copy(low, low + 3, p.offset);
}

// The centre and radius of a sphere holding every vertex (about the boxes' middle).
std::array<float, 4> BoundingSphere(const std::vector<MemberVertex>& vertices) {
  float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  for (size_t i = 0; i < vertices.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      // The first vertex sets both bounds, so the zeros they start with count only when the list
      // is empty, which gives a sphere of radius 0 at the origin.
      low[k] = i ? std::min(low[k], vertices[i].position[k]) : vertices[i].position[k];
      high[k] = i ? std::max(high[k], vertices[i].position[k]) : vertices[i].position[k];
    }
  const CVector3 centre((low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2);
  float radius = 0.0f;
  for (const MemberVertex& v : vertices)
    radius = std::max(radius, centre.Distance(CVector3(v.position[0], v.position[1], v.position[2])));
  return {centre.x, centre.y, centre.z, radius};
}

// Four rows of four: the three axes end in 0 and the place in 1.
std::array<float, 16> NodeMatrix(const MeshAttachPoint& p) {
  return {p.right.x, p.right.y, p.right.z, 0, p.ahead.x, p.ahead.y, p.ahead.z, 0,
          p.up.x,    p.up.y,    p.up.z,    0, p.at.x,    p.at.y,    p.at.z,    1};
}

}  // namespace

std::vector<uint8_t> WriteBoxMesh(const std::vector<BoxPiece>& pieces, const std::vector<MeshAttachPoint>& points) {
  SkinPieces skin;
  for (const BoxPiece& piece : pieces)
    skin.Box(piece.from, piece.to, piece.halfSide, piece.halfUp, piece.colour.data(), 0);
  MemberGeoPrimDesc p;
  p.member = kBoxMember;
  p.vertices = skin.vertices;
  // Measured before MoveToOffset changes the vertices, because the sphere has to be in the mesh's
  // own frame.
  const std::array<float, 4> sphere = BoundingSphere(p.vertices);
  MoveToOffset(p);
  // The model's own variable below is given the same scratch place; the two must agree.
  p.modelVariables = {{"ComputationIndex", kIndexScratch}};
  p.external = {{"MVMatrix", "QelGL::ViewPort::gpModelViewMatrix"},
                {"ModelMatrix", "QelGL::ViewPort::gpModelMatrix"},
                {"IrradBlock", "g_pQRVIrradLightBlock"},
                {"GlobalColorScale", "GlobalColorScale"},
                {"FogParams", "CFog::fogParams"},
                {"FogTexture", "CFog::fogTexture"}};
  // Lit by the light block.
  p.fields = {{"RenderFlags", FloatsField({0, 1, 0, 0})}};
  p.state = DefaultGeoPrimState();
  // Replaces the first word of the default state, so it has to follow the assignment above.
  corelib::StoreBE<uint32_t>(p.state.data(), 0x90);  // triangles

  ModelRecordsDesc models;
  models.scratchBytes = kScratchBytes;
  models.prims = {MemberGeoPrim(p)};
  ModelRecordDesc model;
  model.parts = {{0}};
  model.variables = {ScratchVariable(kComputationIndexVariable, kIndexScratch)};
  std::copy(sphere.begin(), sphere.end(), model.sphere);
  models.models = {model};

  StaticMeshDesc mesh;
  mesh.models[0].file = WriteModelRecords(models);
  for (const MeshAttachPoint& point : points) {
    // The two lists run in parallel: entry i of each describes the same point.
    mesh.attachNodes.push_back(NodeMatrix(point));
    mesh.attachNodeIds.push_back(point.id);
  }
  return WriteStaticMesh(mesh).record;
}

}  // namespace tools
