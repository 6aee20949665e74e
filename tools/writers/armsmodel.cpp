#include "writers/armsmodel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "corelib/byteorder.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "writers/membergeoprim.h"
#include "writers/modelfile.h"
#include "writers/modeltexture.h"
#include "writers/shpg.h"
#include "writers/skeleton.h"
#include "writers/worldgeoprim.h"

namespace tools {
namespace {

constexpr const char* kMember = "Qrv3_PlayerSkin_LitTextureObjectFog";
constexpr int kImageSide = 16;

struct Joint {
  const char* name;
  CVector3 at;  // in the arms' frame; every joint hangs from the root, unturned
};

// The spine partition's eight, then the two forearms and hands. A forearm's joint is its elbow.
const Joint kJoints[] = {
    {"character_root", {0.0f, 0.0f, 0.0f}},  {"JO_pelvis", {0.0f, 0.0f, 1.0f}},
    {"JO_lumbar1", {0.0f, 0.0f, 1.1f}},      {"JO_lumbar2", {0.0f, 0.0f, 1.2f}},
    {"JO_thoracic", {0.0f, 0.0f, 1.35f}},    {"JO_neck", {0.0f, 0.0f, 1.5f}},
    {"JO_head", {0.0f, 0.0f, 1.55f}},        {"JO_meatShieldCam", {0.0f, 0.0f, kArmsEyeHeight}},
    {"JO_forearm_R", {0.26f, 0.1f, 1.22f}},  {"JO_object_R", {0.15f, 0.46f, 1.42f}},
    {"JO_forearm_L", {-0.26f, 0.14f, 1.2f}}, {"JO_hand_L", {-0.1f, 0.52f, 1.4f}},
};
constexpr int kJointForearmR = 8, kJointHandR = 9, kJointForearmL = 10, kJointHandL = 11;

// The skin's weight records: each piece follows one joint whole. Record r is palette matrix
// kRecordJoints[r].
constexpr int kRecordJoints[] = {kJointForearmR, kJointHandR, kJointForearmL, kJointHandL};

// Baked colours, halved: the member doubles texture x colour x light.
const uint8_t kSleeve[4] = {86, 92, 60, 255};
const uint8_t kSkin[4] = {120, 92, 72, 255};

constexpr float kSleeveHalfWidth = 0.05f;
constexpr float kHandHalfWidth = 0.04f, kHandHalfHeight = 0.022f, kHandLength = 0.1f;

CVector3 Cross(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

CVector3 Along(const CVector3& from, const CVector3& direction, float distance) {
  CVector3 step;
  step.Scale(direction, distance);
  CVector3 out = from;
  out.Add(step);
  return out;
}

// The vertices of the skin and the record each takes.
struct Pieces {
  std::vector<MemberVertex> vertices;
  std::vector<uint8_t> records;

  void Triangle(const CVector3 (&p)[3], const float (&uv)[3][2], const CVector3& normal, const uint8_t colour[4],
                uint8_t record) {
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

  // A quad a b c d round its edge, both windings: the pieces draw whichever way the view culls.
  void Quad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d, const CVector3& normal,
            const uint8_t colour[4], uint8_t record) {
    const float uvFront[3][2] = {{0, 0}, {1, 0}, {1, 1}}, uvBack[3][2] = {{0, 0}, {1, 1}, {1, 0}};
    const float uvFront2[3][2] = {{0, 0}, {1, 1}, {0, 1}}, uvBack2[3][2] = {{0, 0}, {0, 1}, {1, 1}};
    Triangle({a, b, c}, uvFront, normal, colour, record);
    Triangle({a, c, b}, uvBack, normal, colour, record);
    Triangle({a, c, d}, uvFront2, normal, colour, record);
    Triangle({a, d, c}, uvBack2, normal, colour, record);
  }

  // A box along `from` to `to`, `halfSide` across and `halfUp` high about that line.
  void Box(const CVector3& from, const CVector3& to, float halfSide, float halfUp, const uint8_t colour[4],
           uint8_t record) {
    CVector3 d;
    d.Sub(to, from);
    d.SetLength(1.0f);
    CVector3 side = Cross(d, CVector3(0.0f, 0.0f, 1.0f));
    side.SetLength(1.0f);
    CVector3 up = Cross(side, d);
    up.SetLength(1.0f);
    CVector3 corner[2][4];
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
    Quad(corner[0][0], corner[0][3], corner[0][2], corner[0][1], back, colour, record);
    Quad(corner[1][0], corner[1][1], corner[1][2], corner[1][3], d, colour, record);
  }

  // A sleeved forearm from its elbow to just short of the hand, and the hand beyond its wrist.
  void Arm(int elbowJoint, int handJoint, uint8_t forearmRecord, uint8_t handRecord) {
    const CVector3& elbow = kJoints[elbowJoint].at;
    const CVector3& hand = kJoints[handJoint].at;
    CVector3 d;
    d.Sub(hand, elbow);
    d.SetLength(1.0f);
    const CVector3 wrist = Along(hand, d, -0.03f);
    Box(elbow, wrist, kSleeveHalfWidth, kSleeveHalfWidth, kSleeve, forearmRecord);
    Box(wrist, Along(wrist, d, kHandLength), kHandHalfWidth, kHandHalfHeight, kSkin, handRecord);
  }
};

// A fine weave: light threads on a slightly darker ground.
std::vector<uint8_t> WeavePixels() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kImageSide; ++y)
    for (int x = 0; x < kImageSide; ++x) {
      const uint8_t v = (x + y) % 2 == 0 ? 255 : 225;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  return rgba;
}

ModelFieldDesc WeightRecords() {
  ModelFieldDesc f;
  f.count = uint32_t(std::size(kRecordJoints));
  f.data.assign(16 * std::size(kRecordJoints), 0);
  for (size_t r = 0; r < std::size(kRecordJoints); ++r) {
    // One weight of 1 for the record's palette matrix; the index rides in the low byte.
    const uint32_t whole = (0x3F800000u & ~0xFFu) | uint32_t(kRecordJoints[r]);
    corelib::StoreBE<uint32_t>(f.data.data() + 16 * r, whole);
  }
  return f;
}

}  // namespace

std::vector<uint8_t> ArmsSkeleton() {
  std::vector<SkeletonJointDesc> joints;
  for (const Joint& joint : kJoints) {
    SkeletonJointDesc desc;
    desc.name = joint.name;
    desc.parent = joints.empty() ? -1 : 0;
    desc.stillTranslation = joint.at;
    CVector3 back;
    back.Scale(joint.at, -1.0f);
    desc.skin.BuildTrans(back);
    joints.push_back(desc);
  }
  return WriteSkeleton(joints);
}

std::vector<uint8_t> ArmsModel() {
  Pieces pieces;
  pieces.Arm(kJointForearmR, kJointHandR, 0, 1);
  pieces.Arm(kJointForearmL, kJointHandL, 2, 3);

  // The scratch room: the computation index, then the texture object.
  constexpr uint32_t kIndexScratch = 0, kTextureScratch = 8;
  MemberGeoPrimDesc p;
  p.member = kMember;
  p.vertices = pieces.vertices;
  p.modelVariables = {{"ComputationIndex", kIndexScratch}, {"Texture", kTextureScratch}};
  ModelFieldDesc palette;
  palette.count = uint32_t(std::size(kJoints));
  palette.external = "QelGLAnimationBuffer";
  ModelFieldDesc mtxIndices;
  mtxIndices.count = uint32_t(pieces.records.size());
  mtxIndices.data = pieces.records;
  p.fields = {{"Weights", WeightRecords()}, {"MtxIndices", mtxIndices}, {"PalletMatrix", palette}};
  p.external = {{"MVMatrix", "QelGL::ViewPort::gpModelViewMatrix"},
                {"ModelMatrix", "QelGL::ViewPort::gpModelMatrix"},
                {"IrradBlock", "g_pQRVIrradLightBlock"},
                {"QRVCharacterAlpha", "g_pQRVCharacterAlpha"},
                {"NrmMatrices", "pNrmMatrices"},
                {"FogParams", "CFog::fogParams"},
                {"FogTexture", "CFog::fogTexture"}};
  // Each vertex's position matrix is three rows per weight record.
  std::vector<uint8_t> positionMatrices;
  for (uint8_t r : pieces.records) positionMatrices.push_back(uint8_t(3 * r));
  p.displayList = MemberDisplayList(kMember, 0x90, uint32_t(pieces.vertices.size()), {}, positionMatrices);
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
  p.displayListWord = 8;
  p.state = DefaultGeoPrimState();

  ModelRecordsDesc desc;
  desc.scratchBytes = kTextureScratch + kTextureObjectSize;
  desc.prims = {MemberGeoPrim(p)};
  ModelRecordDesc model;
  model.name = "arms";
  model.parted = true;
  model.parts = {{0}};
  model.partNames = {"arms"};
  model.sphere[0] = 0.0f, model.sphere[1] = 0.3f, model.sphere[2] = 1.3f, model.sphere[3] = 0.6f;
  model.variables = {ScratchVariable(kComputationIndexVariable, kIndexScratch)};
  model.shapes = {{kArmsImage, {kTextureScratch}, {false}}};
  desc.models = {model};
  ModelRecordsLayout layout;
  ModelFileDesc file = DescribeModelRecords(desc, &layout);
  AddTextureObject(file, layout.scratch, kTextureScratch, kArmsImage);
  return WriteModelFile(file);
}

std::vector<uint8_t> ArmsTextures() { return WriteShpg({RGBA8Image(kArmsImage, WeavePixels(), kImageSide)}, "ARMS"); }

}  // namespace tools
