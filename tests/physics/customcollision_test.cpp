// Custom collision resources: the five resource types read from a written level stream, the
// surface sound lookup, and stream data beyond what was announced for it.
#include "writers/customcollision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corelib/crc32.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "namecrc.h"
#include "physics/staticobjectdefinition.h"
#include "testing/memorystreamfile.h"

namespace {

using Velmora::ResourceManager;
using Handler = CustomCollisionResouceHandler;
using namespace tools;

// Pumps a whole stream image through the resource manager. ResourceManager::Initialize has to have
// run, and the handlers under test must be registered before the call, since resources are
// delivered while it loops.
void ReadStream(const std::vector<uint8_t>& image) {
  MemoryStreamFile file(image);
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  // The cap on rounds turns a stream that never completes into a failed expectation instead of a
  // hanging test.
  for (int i = 0; i < 100000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
  EXPECT_TRUE(ResourceManager::IsComplete(*s));
  // Completion and failure are separate answers, so both are asked, and both before Terminate ends
  // the instance.
  EXPECT_FALSE(ResourceManager::HasFailed(*s));
  ResourceManager::Terminate(*s);
}

// Hands resources to a handler as the stream would, without a stream around them.
class DirectFeed {
 public:
  explicit DirectFeed(Handler& h) : m_h(h) {}
  void Notify(uint32_t type, int32_t count) { m_h.Notify(ResourceManager::Id(type), {count, -1}); }
  void Send(const StreamResource& r) {
    const ResourceManager::Id type(r.type);
    // A refused resource gets neither fields nor an EndResource call. The tests for dropped
    // records depend on this, because the handler's refusal is what keeps the data out.
    if (!m_h.BeginResource(type, int(r.id))) return;
    for (const StreamField& f : r.fields) {
      std::vector<uint8_t> bytes;
      // Builds the field header as three 32-bit words, id, type and value size, with the most
      // significant byte first. A four-byte value therefore has the size bytes 0, 0, 0, 4, and the
      // value follows directly.
      for (uint32_t w : {f.id, f.type, uint32_t(f.value.size())})
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(w >> shift));
      bytes.insert(bytes.end(), f.value.begin(), f.value.end());
      m_h.ProcessField(type, int(r.id), ResourceManager::Field(bytes.data()));
    }
    m_h.EndResource(type, int(r.id));
  }
  void SendAll(const std::vector<StreamResource>& rs) {
    for (const auto& r : rs) Send(r);
  }
  // Announces exactly the resources given, per type.
  void NotifyFor(const std::vector<StreamResource>& rs) {
    // All five types are announced, even those without a record, which get a count of 0. For the
    // resources of one Crate each type gets 1.
    for (uint32_t type : {kCustomCollisionType, kBoxCollisionType, kSphereCollisionType, kCapsuleCollisionType,
                          kConvexHullCollisionType}) {
      int32_t n = 0;
      for (const auto& r : rs) n += r.type == type;
      Notify(type, n);
    }
  }

 private:
  Handler& m_h;
};

CollisionShapeDesc Box(float w, float h, float l) {
  CollisionShapeDesc s;
  s.size = {w, h, l};
  return s;
}

// One definition with a shape of each kind. Each shape leaves out or sets different fields, so one
// pass through the handler covers defaults, lookups and sign changes. The tests below rely on the
// written order: definition first, box second, hull last.
CollisionDefinitionDesc Crate() {
  CollisionDefinitionDesc d{Crc("crate"), {}};
  CollisionShapeDesc box = Box(1, 2, 3);
  box.tag = Crc("lid");
  box.impactParticle = Crc("splinters");
  box.impactSound = Crc("WoodSolid");
  box.impactDecal = Crc("hole");
  box.position = {0.5f, 0, 1};
  d.shapes.push_back(box);  // no rotation
  CollisionShapeDesc sphere;
  sphere.kind = CollisionShapeKind::kSphere;
  sphere.size = {0.75f};
  // This name is missing from the surface table, so the stored sound is expected to be 0 rather
  // than the CRC.
  sphere.impactSound = Crc("NotASurface");
  // Already of unit length, as 0.36 + 0.64 = 1, so only the sign of w is expected to differ when
  // it is read back.
  sphere.rotation = std::array<float, 4>{0, 0, 0.6f, 0.8f};
  d.shapes.push_back(sphere);
  CollisionShapeDesc capsule;
  capsule.kind = CollisionShapeKind::kCapsule;
  capsule.size = {0.25f, 2.0f};
  d.shapes.push_back(capsule);
  CollisionShapeDesc hull;
  hull.kind = CollisionShapeKind::kConvexHull;
  hull.vertices = {{1, 2, 3}, {4, 5, 6}};
  // The last component is the plane's fourth value; 2 written here is read back as -2.
  hull.planes = {{0, 0, 1, 2}};
  d.shapes.push_back(hull);
  return d;
}

// The writer puts these constants into its streams, and the handler recognises resources by the
// same ids. If one drifted from its name, the records of that type would not reach the code under
// test.
TEST(CustomCollision, TypeIdsAreTheCrcOfTheirNames) {
  EXPECT_EQ(ResourceManager::Id("CustomCollisionType").GetValue(), kCustomCollisionType);
  EXPECT_EQ(ResourceManager::Id("BoxCollisionType").GetValue(), kBoxCollisionType);
  EXPECT_EQ(ResourceManager::Id("SphereCollisionType").GetValue(), kSphereCollisionType);
  EXPECT_EQ(ResourceManager::Id("CapsuleCollisionType").GetValue(), kCapsuleCollisionType);
  EXPECT_EQ(ResourceManager::Id("ConvexHullCollisionType").GetValue(), kConvexHullCollisionType);
}

// The lookup works on the CRC of the exact spelling: "MetalLight" gives 1 but "metallight" gives
// 0, and the bare prefix "Wood" matches nothing.
TEST(CustomCollision, SurfaceSoundsAreFoundByNameCrcAndUnknownOnesGiveZero) {
  const struct {
    const char* name;
    int32_t number;
  } cases[] = {{"MetalLight", 1}, {"GlassBullethole", 19}, {"WaterDeep", 24}, {"Rubber", 37}, {"NoTag_Default", 41},
               {"Flesh", 42},     {"metallight", 0},       {"Wood", 0},       {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(CrcToEnumLookup::Find(Crc(c.name)), c.number) << c.name;
  // Strictly ascending order also rules out two entries with the same CRC, and it is what a binary
  // search over the table needs.
  for (int i = 1; i < CrcToEnumLookup::s_numEntries; ++i)
    EXPECT_LT(CrcToEnumLookup::s_soundEntries[i - 1].crc, CrcToEnumLookup::s_soundEntries[i].crc);
}

// The full path: the manager is initialised first, then InitClass provides the global handler,
// then the stream is read, and only then is the definition looked up.
TEST(CustomCollision, ADefinitionStreamedInALevelHasItsShapes) {
  ResourceManager::Initialize();
  Physics::StaticObject::CollisionDefinition::InitClass();
  ASSERT_NE(g_pCustomCollisionResourceHandler, nullptr);
  ReadStream(WriteResourceStream(CustomCollisionResources({Crate()})));

  const CustomCollisionDefinition* d = g_pCustomCollisionResourceHandler->GetDefinitionByNameCrc(Crc("crate"));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->m_boxes.GetCount(), 1);
  ASSERT_EQ(d->m_spheres.GetCount(), 1);
  ASSERT_EQ(d->m_capsules.GetCount(), 1);
  ASSERT_EQ(d->m_convexHulls.GetCount(), 1);

  // The lists hold their shapes through a common base, so the cast is right only because each list
  // holds a single kind.
  const auto& box = static_cast<const Handler::BoxShape&>(*d->m_boxes.shapes[0]);
  EXPECT_EQ(box.m_definitionNameCrc, Crc("crate"));
  EXPECT_EQ(box.m_tag, Crc("lid"));
  EXPECT_EQ(box.m_impactParticle, Crc("splinters"));
  // The sound is translated to its surface number, 5 for "WoodSolid", while tag, particle and
  // decal keep their CRCs.
  EXPECT_EQ(box.m_impactSound, 5u);
  EXPECT_EQ(box.m_impactDecal, Crc("hole"));
  EXPECT_EQ(box.m_width, 1.0f);
  EXPECT_EQ(box.m_height, 2.0f);
  EXPECT_EQ(box.m_length, 3.0f);
  EXPECT_EQ(box.m_position.x, 0.5f);
  EXPECT_EQ(box.m_position.z, 1.0f);
  // Without a rotation field the quaternion stays all zero.
  EXPECT_EQ(box.m_rotation.x, 0.0f);
  EXPECT_EQ(box.m_rotation.y, 0.0f);
  EXPECT_EQ(box.m_rotation.z, 0.0f);
  EXPECT_EQ(box.m_rotation.w, 0.0f);

  const auto& sphere = static_cast<const Handler::SphereShape&>(*d->m_spheres.shapes[0]);
  EXPECT_EQ(sphere.m_radius, 0.75f);
  EXPECT_EQ(sphere.m_impactSound, 0u);
  EXPECT_EQ(sphere.m_rotation.z, 0.6f);
  // The stored quaternion has the opposite sign of w from the written one, 0.8 becoming -0.8,
  // while z stays 0.6.
  EXPECT_EQ(sphere.m_rotation.w, -0.8f);

  const auto& capsule = static_cast<const Handler::CapsuleShape&>(*d->m_capsules.shapes[0]);
  EXPECT_EQ(capsule.m_radius, 0.25f);
  EXPECT_EQ(capsule.m_length, 2.0f);

  const auto& hull = static_cast<const Handler::ConvexHullShape&>(*d->m_convexHulls.shapes[0]);
  ASSERT_EQ(hull.m_vertices.size(), 2u);
  EXPECT_EQ(hull.m_vertices[1].m_x, 4.0f);
  // A vertex is written with three coordinates; the fourth is expected to be filled with 0.
  EXPECT_EQ(hull.m_vertices[1].m_w, 0.0f);
  ASSERT_EQ(hull.m_planes.size(), 1u);
  EXPECT_EQ(hull.m_planes[0].m_z, 1.0f);
  EXPECT_EQ(hull.m_planes[0].m_w, -2.0f);

  Physics::StaticObject::CollisionDefinition::Shutdown();
  // Shutdown drops the definitions, yet the handler can still be asked and answers null.
  EXPECT_EQ(g_pCustomCollisionResourceHandler->GetDefinitionByNameCrc(Crc("crate")), nullptr);
}

TEST(CustomCollision, ASecondSmallerNotifyKeepsTheTable) {
  Handler h;
  DirectFeed feed(h);
  const auto resources = CustomCollisionResources({Crate()});
  feed.NotifyFor(resources);
  feed.SendAll(resources);
  // Announcing 0 after one definition and one box have been stored must neither shrink nor clear
  // the tables, so the crate is still found with its box.
  feed.Notify(kCustomCollisionType, 0);
  feed.Notify(kBoxCollisionType, 0);
  const CustomCollisionDefinition* d = h.GetDefinitionByNameCrc(Crc("crate"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_boxes.GetCount(), 1);
}

// BeginResource accepts the definition but does not publish it; lookup succeeds only after
// EndResource, so nobody can get a half-read definition.
TEST(CustomCollision, ADefinitionIsFoundOnlyOnceItsResourceHasEnded) {
  Handler h;
  const ResourceManager::Id type(kCustomCollisionType);
  h.Notify(type, {1, -1});
  ASSERT_TRUE(h.BeginResource(type, int(Crc("crate"))));
  EXPECT_EQ(h.GetDefinitionByNameCrc(Crc("crate")), nullptr);
  EXPECT_EQ(h.GetDefinitionByNameCrc(0), nullptr);
  h.EndResource(type, int(Crc("crate")));
  EXPECT_NE(h.GetDefinitionByNameCrc(Crc("crate")), nullptr);
  // Types the handler does not own are refused.
  EXPECT_FALSE(h.BeginResource(ResourceManager::Id("OtherType"), 1));
}

// Each case alters the crate's resources or their announcement, then checks what survived. The
// handler must keep everything that was properly announced and drop only the excess.
TEST(CustomCollision, StreamDataBeyondWhatWasAnnouncedIsDropped) {
  struct Case {
    const char* what;
    void (*feed)(DirectFeed& feed, std::vector<StreamResource>& rs);
    // Expected box count, where -1 means that the definition itself must not exist and the other
    // two numbers are not looked at.
    int boxes;
    size_t vertices;
    size_t planes;
  };
  const Case cases[] = {
      {"a box record beyond its type's count",
       [](DirectFeed& feed, std::vector<StreamResource>& rs) {
         // Only the announcement loses the box, so its type is announced with 0 while the record
         // is still sent.
         std::vector<StreamResource> announced = rs;
         announced.erase(announced.begin() + 1);  // the box
         feed.NotifyFor(announced);
         feed.SendAll(rs);
       },
       0, 2, 1},
      {"a definition record beyond its type's count",
       [](DirectFeed& feed, std::vector<StreamResource>& rs) {
         // The counts are taken before the copy is inserted, so one definition is announced and
         // two arrive. The first must stay intact and still receive its shapes.
         feed.NotifyFor(rs);
         rs.insert(rs.begin() + 1, rs[0]);  // a second one, never announced
         feed.SendAll(rs);
       },
       1, 2, 1},
      {"a shape beyond the definition's room",
       [](DirectFeed& feed, std::vector<StreamResource>& rs) {
         // Here the box type is announced with 1, so the type's table has room; it is the
         // definition's own count that leaves no place for the box.
         rs[0].fields[0].value = {0, 0, 0, 0};  // num_boxes 0
         feed.NotifyFor(rs);
         feed.SendAll(rs);
       },
       0, 2, 1},
      {"vertices and planes beyond the hull's counts",
       [](DirectFeed& feed, std::vector<StreamResource>& rs) {
         StreamResource& hull = rs.back();
         // The first two hull fields are its vertex and plane counts. With 1 announced, the second
         // vertex is dropped; the negative count -3 must act as 0 and not as a huge size.
         hull.fields[0] = IntField(0x2A8562FA, 1);
         hull.fields[1] = IntField(0x8862C4E4, -3);
         feed.NotifyFor(rs);
         feed.SendAll(rs);
       },
       1, 1, 0},
      {"a shape naming a definition that does not exist",
       [](DirectFeed& feed, std::vector<StreamResource>& rs) {
         // Only the box is pointed at another definition, so the crate loses the box and keeps its
         // other shapes.
         for (auto& f : rs[1].fields)
           if (f.id == 0x11F75418) f = CRCField(f.id, Crc("nothing"));
         feed.NotifyFor(rs);
         feed.SendAll(rs);
       },
       0, 2, 1},
      {"shapes before their definition has ended",
       [](DirectFeed& feed, std::vector<StreamResource>& rs) {
         feed.NotifyFor(rs);
         // Swaps the first two records. The box arrives while its definition cannot be found yet
         // and is dropped, not kept for later.
         std::rotate(rs.begin(), rs.begin() + 1, rs.begin() + 2);  // the box first
         feed.SendAll(rs);
       },
       0, 2, 1},
      {"nothing announced at all", [](DirectFeed& feed, std::vector<StreamResource>& rs) { feed.SendAll(rs); }, -1, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh handler for each case, since announced counts and stored definitions would otherwise
    // carry over.
    Handler h;
    DirectFeed feed(h);
    auto rs = CustomCollisionResources({Crate()});
    c.feed(feed, rs);
    const CustomCollisionDefinition* d = h.GetDefinitionByNameCrc(Crc("crate"));
    if (c.boxes < 0) {
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_boxes.GetCount(), c.boxes);
    ASSERT_EQ(d->m_convexHulls.GetCount(), 1);
    const auto& hull = static_cast<const Handler::ConvexHullShape&>(*d->m_convexHulls.shapes[0]);
    EXPECT_EQ(hull.m_vertices.size(), c.vertices);
    EXPECT_EQ(hull.m_planes.size(), c.planes);
  }
}

}  // namespace
