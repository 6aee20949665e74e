/*
 * Builds a test body in three parts: a flat skeleton, a skinned model and a small texture. Shapes
 * are broken down from boxes to quads to loose triangles, which fill two parallel lists of
 * vertices and weight records. The model writer turns these into one primitive, where a vertex
 * leads to its record and the record to one joint's matrix.
 */
#include "writers/skinnedbody.h"

#include <algorithm>
#include <cmath>

#include "corelib/byteorder.h"
#include "corelib/math_matrix.h"
#include "writers/modelfile.h"
#include "writers/modeltexture.h"
#include "writers/shpg.h"
#include "writers/skeleton.h"
#include "writers/worldgeoprim.h"

namespace tools {
namespace {

constexpr const char* kMember = "Qrv3_PlayerSkin_LitTextureObjectFog";
constexpr int kWeaveSide = 16;

CVector3 Along(const CVector3& from, const CVector3& direction, float distance) {
  CVector3 step;
  step.Scale(direction, distance);
  CVector3 out = from;
  out.Add(step);
  return out;
}

// Records are 16 bytes, of which the first word is filled and the rest stay zero. Joint 5 gives
// 0x3F800005, a float barely above 1. Indices must fit in 0 to 255, or they would alter the
// weight.
ModelFieldDesc WeightRecords(const std::vector<int>& recordJoints) {
  ModelFieldDesc f;
  f.count = uint32_t(recordJoints.size());
  f.data.assign(16 * recordJoints.size(), 0);
  for (size_t r = 0; r < recordJoints.size(); ++r) {
    // One weight of 1 for the record's palette matrix; the index rides in the low byte.
    const uint32_t whole = (0x3F800000u & ~0xFFu) | uint32_t(recordJoints[r]);
    corelib::StoreBE<uint32_t>(f.data.data() + 16 * r, whole);
  }
  return f;
}

}  // namespace

std::vector<uint8_t> FlatSkeleton(std::span<const SkinnedJoint> joints) {
  std::vector<SkeletonJointDesc> out;
  for (const SkinnedJoint& joint : joints) {
    SkeletonJointDesc desc;
    desc.name = joint.name;
    // The first joint is the root and the others hang directly from it.
    desc.parent = out.empty() ? -1 : 0;
    desc.stillTranslation = joint.at;
    CVector3 back;
    back.Scale(joint.at, -1.0f);
    // The skin matrix undoes the joint's position in model space, while the still translation is
    // relative to the parent. The two agree when the first joint is at the origin.
    desc.skin.BuildTrans(back);
    out.push_back(desc);
  }
  return WriteSkeleton(out);
}

// Vertices are not shared between triangles. Each gets its own record number, so both lists must
// keep the same length and order.
void SkinPieces::Triangle(const CVector3 (&p)[3], const float (&uv)[3][2], const CVector3& normal,
                          const uint8_t colour[4], uint8_t record) {
  for (int i = 0; i < 3; ++i) {
    MemberVertex v;
    v.position[0] = p[i].x, v.position[1] = p[i].y, v.position[2] = p[i].z;
    v.normal[0] = normal.x, v.normal[1] = normal.y, v.normal[2] = normal.z;
    v.uv[0][0] = uv[i][0], v.uv[0][1] = uv[i][1];
    std::copy(colour, colour + 4, v.colour);
    vertices.push_back(v);
    records.push_back(record);
  }
}

// Emits both windings of two triangles, 12 vertices in all, so the quad shows from either side.
// Both sides use the given normal and are lit alike. Corners a, b, c, d keep the coordinates
// (0,0), (1,0), (1,1), (0,1) throughout.
void SkinPieces::Quad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                      const CVector3& normal, const uint8_t colour[4], uint8_t record) {
  const float uvFront[3][2] = {{0, 0}, {1, 0}, {1, 1}}, uvBack[3][2] = {{0, 0}, {1, 1}, {1, 0}};
  const float uvFront2[3][2] = {{0, 0}, {1, 1}, {0, 1}}, uvBack2[3][2] = {{0, 0}, {0, 1}, {1, 1}};
  Triangle({a, b, c}, uvFront, normal, colour, record);
  Triangle({a, c, b}, uvBack, normal, colour, record);
  Triangle({a, c, d}, uvFront2, normal, colour, record);
  Triangle({a, d, c}, uvBack2, normal, colour, record);
}

// Six quads make 72 vertices, all bound to one record, so the box moves rigidly. The two ends must
// differ, since the direction between them sets the axes.
void SkinPieces::Box(const CVector3& from, const CVector3& to, float halfSide, float halfUp, const uint8_t colour[4],
                     uint8_t record) {
  CVector3 d;
  d.Sub(to, from);
  d.SetLength(1.0f);
  // An axis along +y gives side +x and, further down, up +z.
  CVector3 side = Cross(d, CVector3(0.0f, 0.0f, 1.0f));
  // An upright piece has no side from the vertical: its width runs along x.
  if (side.Dot(side) < 1e-6f) side = CVector3(d.z >= 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
  side.SetLength(1.0f);
  // For an upright piece the sign chosen above makes this -y whether the axis points up or down.
  CVector3 up = Cross(side, d);
  up.SetLength(1.0f);
  CVector3 corner[2][4];
  // The corners go round the section so that edge k to k + 1 lies on the face of normals[k]; edge
  // 0 to 1 is the lower one.
  const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int end = 0; end < 2; ++end)
    for (int k = 0; k < 4; ++k)
      corner[end][k] = Along(Along(end ? to : from, side, signs[k][0] * halfSide), up, signs[k][1] * halfUp);
  CVector3 back, minusSide, down;
  back.Scale(d, -1.0f);
  minusSide.Scale(side, -1.0f);
  down.Scale(up, -1.0f);
  const CVector3 normals[4] = {down, side, up, minusSide};
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    Quad(corner[0][k], corner[0][n], corner[1][n], corner[1][k], normals[k], colour, record);
  }
  // The near cap takes its corners in reverse, so its winding relates to its outward normal as the
  // far cap's does.
  Quad(corner[0][0], corner[0][3], corner[0][2], corner[0][1], back, colour, record);
  Quad(corner[1][0], corner[1][1], corner[1][2], corner[1][3], d, colour, record);
}

// Expects one record number per vertex, each an index into recordJoints, whose joints in turn lie
// below jointCount.
std::vector<uint8_t> WriteSkinnedModel(const SkinPieces& pieces, const SkinnedModelDesc& desc) {
  // The scratch room: the computation index, then the texture object.
  constexpr uint32_t kIndexScratch = 0, kTextureScratch = 8;
  MemberGeoPrimDesc p;
  p.member = kMember;
  p.vertices = pieces.vertices;
  p.modelVariables = {{"ComputationIndex", kIndexScratch}, {"Texture", kTextureScratch}};
  ModelFieldDesc palette;
  palette.count = uint32_t(desc.jointCount);
  // The palette has a count but no data here; it is bound to a buffer by name.
  palette.external = "QelGLAnimationBuffer";
  ModelFieldDesc mtxIndices;
  mtxIndices.count = uint32_t(pieces.records.size());
  mtxIndices.data = pieces.records;
  p.fields = {{"Weights", WeightRecords(desc.recordJoints)}, {"MtxIndices", mtxIndices}, {"PalletMatrix", palette}};
  p.external = {{"MVMatrix", "QelGL::ViewPort::gpModelViewMatrix"},
                {"ModelMatrix", "QelGL::ViewPort::gpModelMatrix"},
                {"IrradBlock", "g_pQRVIrradLightBlock"},
                {"QRVCharacterAlpha", "g_pQRVCharacterAlpha"},
                {"NrmMatrices", "pNrmMatrices"},
                {"FogParams", "CFog::fogParams"},
                {"FogTexture", "CFog::fogTexture"}};
  // Each vertex's position matrix is three rows per weight record.
  std::vector<uint8_t> positionMatrices;
  // Record 5 becomes 15. Records must not pass 85, as 3 * 86 no longer fits a byte.
  for (uint8_t r : pieces.records) positionMatrices.push_back(uint8_t(3 * r));
  p.displayList = MemberDisplayList(kMember, 0x90, uint32_t(pieces.vertices.size()), {}, positionMatrices);
  // The size is split into four bytes below, high byte first.
  const auto size = uint32_t(p.displayList.size());
  // Load flag 0, the lit-colour buffer, then the display list.
  p.pcode = {4,
             0,
             6,
             0,
             4,
             0xFF,
             0,
             7,
             0,
             0,
             0,
             0,
             uint8_t(size >> 24),
             uint8_t(size >> 16),
             uint8_t(size >> 8),
             uint8_t(size),
             0,
             0};
  // Byte 8 of the code above begins the four zero bytes just ahead of the size.
  p.displayListWord = 8;
  p.state = DefaultGeoPrimState();

  ModelRecordsDesc records;
  // The texture object comes last in the scratch room, so its offset plus its size is the total.
  records.scratchBytes = kTextureScratch + kTextureObjectSize;
  records.prims = {MemberGeoPrim(p)};
  ModelRecordDesc model;
  model.name = desc.name;
  model.parted = true;
  model.parts = {{0}};
  model.partNames = {desc.name};
  std::copy(desc.sphere.begin(), desc.sphere.end(), model.sphere);
  model.variables = {ScratchVariable(kComputationIndexVariable, kIndexScratch)};
  model.shapes = {{desc.image, {kTextureScratch}, {false}}};
  records.models = {model};
  ModelRecordsLayout layout;
  // This call fills the layout, so the texture object can be added after it and must be in place
  // before the file is written.
  ModelFileDesc file = DescribeModelRecords(records, &layout);
  AddTextureObject(file, layout.scratch, kTextureScratch, desc.image);
  return WriteModelFile(file);
}

// Makes a 16 by 16 opaque checkerboard of white and light grey. The archive name becomes the
// group, which holds four characters.
std::vector<uint8_t> WeaveTextureArchive(const char* image, const char* archive) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kWeaveSide; ++y)
    for (int x = 0; x < kWeaveSide; ++x) {
      const uint8_t v = (x + y) % 2 == 0 ? 255 : 225;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  return WriteShpg({RGBA8Image(image, rgba, kWeaveSide)}, archive);
}

}  // namespace tools
