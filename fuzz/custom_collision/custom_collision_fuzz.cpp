// Custom collision definitions and XML shape assets from arbitrary stream bytes: every record,
// shape, vertex and plane is kept within the room announced for it, and a body built from
// whatever definition or asset was read holds only shapes and part information that live as
// long as it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "fuzz_seeds.h"
#include "fuzz_stream.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "loading/resourcemanager/streamfile.h"
#include "physics/collisionfilter.h"
#include "physics/collisioninstance.h"
#include "physics/physkitbase.h"
#include "physics/staticobjectdefinition.h"
#include "platform/physkit/hkworld.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "writers/customcollision.h"

using Velmora::ResourceManager;

namespace {

uint32_t Crc(const char* name) { return Qel::CRC32::CalcString(name); }

// Runs once for the process. The default type must be initialised before its singleton is
// dereferenced and registered, and the physics base comes before the world that the body is
// stepped in.
bool SetUp() {
  ResourceManager::Initialize();
  if (!System::Registry::Manager::InitClass() || !System::AssetTable::InitClass()) return false;
  Loading::ResourceManager::DefaultType::InitClass();
  ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
  Physics::StaticObject::CollisionDefinition::InitClass();
  InitPhysKitBase();
  CreatePhysKitWorld(Physics::LevelWorldCinfo());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  using namespace tools;
  // Both seeds are stored under the CRC of "crate", the same id the body asks for in
  // LLVMFuzzerTestOneInput; with another id here, that request would not match them.
  CollisionDefinitionDesc d{Crc("crate"), {}};
  // The box sets no rotation while the other three kinds cover the rest: the sphere has the
  // identity, the capsule a turn of unit length (0.36 + 0.64 = 1), and the hull vertices and a
  // plane.
  CollisionShapeDesc box;
  box.size = {1, 2, 3};
  box.position = {0, 0, 1};
  box.impactSound = Crc("WoodSolid");
  d.shapes.push_back(box);
  CollisionShapeDesc sphere;
  sphere.kind = CollisionShapeKind::kSphere;
  sphere.size = {0.5f};
  sphere.rotation = std::array<float, 4>{0, 0, 0, 1};
  d.shapes.push_back(sphere);
  CollisionShapeDesc capsule;
  capsule.kind = CollisionShapeKind::kCapsule;
  capsule.size = {0.25f, 2};
  capsule.rotation = std::array<float, 4>{0, 0.6f, 0, 0.8f};
  d.shapes.push_back(capsule);
  CollisionShapeDesc hull;
  hull.kind = CollisionShapeKind::kConvexHull;
  hull.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  hull.planes = {{0, 0, 1, 2}};
  d.shapes.push_back(hull);
  fuzzseeds::Write(folder, "crate", WriteResourceStream(CustomCollisionResources({d})));
  // Only the box carries a tag, a rotation and an offset; the capsule, sphere and hull leave them
  // out, so the reader also meets shapes without them.
  const std::string xml =
      "<PHYSKIT_C3RS22I><Box><WIDTH VALUE='1'/><HEIGHT VALUE='2'/><LENGTH VALUE='3'/><TAG VALUE='lid'/>"
      "<Quat X='0' Y='0' Z='0.6' W='0.8'/><Vector X='1' Y='2' Z='3'/></Box>"
      "<Capsule><RADIUS VALUE='0.5'/><HEIGHT VALUE='3'/></Capsule><Sphere><RADIUS VALUE='1'/></Sphere>"
      "<ConvexHull><vertices><vertex X='0' Y='0' Z='0'/><vertex X='1' Y='0' Z='0'/><vertex X='0' Y='1' Z='0'/>"
      "<vertex X='0' Y='0' Z='1'/></vertices></ConvexHull></PHYSKIT_C3RS22I>";
  // Built from the string's iterators, so the bytes end at the last '>' with no closing zero.
  const std::vector<uint8_t> bytes(xml.begin(), xml.end());
  fuzzseeds::Write(folder, "crate_xml",
                   WriteResourceStream({{Crc("crate"), Crc("PhysKitShapeAsset"), {AssetField(1, bytes)}}}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  fuzzseeds::RequireSetUp(ready, "custom_collision");
  if (size > (1 << 20)) return 0;
  // The stream is already terminated when the body is built, so the body can rely only on what
  // reading left behind, not on the stream or its buffers. A failed stream goes on to the same
  // steps.
  fuzzseeds::ReadAndTerminateStream(data, size);
  {
    // This inner block ends the body before the shutdown calls below take away the definitions and
    // assets it may have been built from.
    CMatrix m;
    m.BuildTrans(CVector3(1, 2, 3));
    Physics::StaticObject::CollisionInstance body;
    const Physics::StaticObject::CollisionInstance::Extents extents{CVector3(0, 0, 1), CVector3(1, 0, 0),
                                                                    CVector3(0, 1, 0), CVector3(0, 0, 1)};
    if (body.Create(extents, {1, 1, 0, 0}, Physics::StaticObject::CollisionInstance::SHAPE_CUSTOM, m, Crc("crate"),
                    nullptr)) {
      // A part may be null, so each is tested before its sound is read.
      for (int i = 0; i < body.GetNumParts(); ++i)
        if (const auto* part = body.GetPart(i)) (void)part->impactSound;
      CVector3 min, max;
      body.GetAabb(min, max);
      body.SetMotionType(6);
      // The target moves one unit up in z, from 3 to 4. The rate given to ApplyKeyFrame matches
      // the step that follows, 1 / 59.94 or about 0.0167 seconds, and the second call repeats the
      // same target after the world has moved on.
      m.BuildTrans(CVector3(1, 2, 4));
      body.ApplyKeyFrame(m, 59.94f);
      Physics::g_phkWorld->stepDeltaTime(1.0f / 59.94f);
      body.ApplyKeyFrame(m, 59.94f);
    }
  }
  Physics::StaticObject::CollisionDefinition::Shutdown();
  System::AssetTable::Shutdown();
  // SetUp does not run again, so the asset table has to be started anew here for the next input.
  System::AssetTable::InitClass();
  Loading::ResourceManager::DefaultType::Shutdown();
  return 0;
}
