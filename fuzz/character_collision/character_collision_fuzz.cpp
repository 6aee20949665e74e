// Character hit-box data from arbitrary bytes: the box count and records are read within the
// data, joint names only when they lie inside it, and a definition built over a test skeleton
// poses and answers rays without reading outside what it owns.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "character/collisiondata.h"
#include "character/skeleton.h"
#include "fuzz_seeds.h"
#include "physics/characterdefinition.h"
#include "physics/collisionfilter.h"
#include "physics/physkitbase.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkcollisionfilter.h"
#include "platform/physkit/hkworld.h"
#include "system/alloc.h"
#include "writers/charcollision.h"
#include "writers/skeleton.h"

namespace {

using namespace Physics::Character;

// Runs once for the process, from the static in LLVMFuzzerTestOneInput. The mapping of persistent
// memory is the only step checked here; the world made last is the one every CollisionInstance
// below is given as g_phkWorld.
bool SetUp() {
  if (!OSHostMapPersistent(nullptr)) return false;
  CollisionDefinition::InitClass();
  InitPhysKitBase();
  CreatePhysKitWorld(Physics::LevelWorldCinfo());
  return true;
}

CMatrix At(float x, float y, float z) {
  CMatrix m;
  m.GetSlot(0);
  m.SetPos(CVector3(x, y, z));
  return m;
}

// Four joints from a written skeleton block (kept for the run), each posed at its matrix.
Dornal::Character::Skeleton& TestSkeleton() {
  // Both statics are made on the first call, so later inputs get the same skeleton and the same
  // poses without building them again.
  static Dornal::Character::Skeleton skeleton;
  static const bool s_posed = [] {
    const std::pair<const char*, CMatrix> joints[] = {{"JO_pelvis", At(0, 1.0f, 0)},
                                                      {"JO_head", At(0, 1.7f, 0)},
                                                      {"JO_elbow_L", At(0.5f, 1.3f, 0)},
                                                      {"JO_knee_R", At(-0.2f, 0.5f, 0)}};
    std::vector<tools::SkeletonJointDesc> descs;
    // The block is written with every joint at the origin; the poses in the table above go in
    // after loading, through GetMatrix.
    for (const auto& [name, matrix] : joints) descs.push_back({name, At(0, 0, 0), -1});
    const std::vector<uint8_t> bytes = tools::WriteSkeleton(descs);
    auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), 0));
    std::memcpy(block, bytes.data(), bytes.size());
    skeleton.Bind(Dornal::Character::Skeleton::Load(block, int(bytes.size())));
    // Indexes the table by the skeleton's joint number, so the descriptions must be pushed in
    // table order and a joint added to one must be in the other.
    for (int joint = 0; joint < skeleton.GetNumJoints(); ++joint) *skeleton.GetMatrix(joint) = joints[joint].second;
    return true;
  }();
  (void)s_posed;
  return skeleton;
}

// The last three numbers are the ray's end point, not a direction.
hkWorldRayCastInput Ray(float x0, float y0, float z0, float x1, float y1, float z1) {
  hkWorldRayCastInput ray;
  ray.m_from = hkVector4(x0, y0, z0, 0.0f);
  ray.m_to = hkVector4(x1, y1, z1, 0.0f);
  return ray;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  using tools::CharCollisionBoxDesc;
  // Four boxes name joints of TestSkeleton; JO_tail is not among them, so the seed also covers a
  // box whose joint the skeleton lacks.
  fuzzseeds::Write(
      folder, "body",
      tools::WriteCharCollision({{.size = {0.3f, 0.3f, 0.3f}, .joint = "JO_head"},
                                 {.size = {0.5f, 0.3f, 0.6f}, .joint = "JO_pelvis"},
                                 {.size = {0.2f, 0.2f, 0.6f}, .joint = "JO_elbow_L"},
                                 {.size = {0.4f, 0.4f, 0.2f}, .position = {0, 0, 0.1f}, .joint = "JO_knee_R"},
                                 {.size = {1, 1, 1}, .joint = "JO_tail"}}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  fuzzseeds::RequireSetUp(ready, "character_collision");
  if (size > (1 << 16)) return 0;
  // The loader gets a heap block of its own, since the input is const. An empty input still gets
  // one byte, and the copy is skipped because its data may be null.
  void* copy = ZNK_alloc(ZNK_LABEL, size ? size : 1, ZNK_ALLOC_STD);
  if (!copy) return 0;
  if (size) std::memcpy(copy, data, size);
  if (Dornal::Character::CollisionData* collisionData = Dornal::Character::CollisionData::Load(copy, int(size))) {
    CollisionInstanceCinfo cinfo{nullptr, Physics::g_phkWorld, &TestSkeleton(), collisionData, CLSN_ID_ALL};
    CollisionInstance character(cinfo);
    character.Pose(0, TestSkeleton(), At(1, 2, 0));
    CollisionRayCastOutput output;
    // The character is placed at (1, 2, 0), and all three rays cross the vertical line x = 1, y =
    // 2: along y at z = 1.7, along x at z = 1.0, and straight down that line from z = 10 to -10.
    character.CastRay(Ray(1, -5, 1.7f, 1, 5, 1.7f), output);
    character.CastRay(Ray(-5, 2, 1.0f, 5, 2, 1.0f), output);
    character.CastRay(Ray(1, 2, 10, 1, 2, -10), output);
  }
  // The instance ended with the block above, so nothing posed still uses the definition or its
  // data. Refused input comes through here too.
  CollisionDefinition::ShutdownClass();
  Dornal::Character::CollisionData::UnloadAll();  // as at a level's end, before its blocks go
  ZNK_free(copy);
  return 0;
}
