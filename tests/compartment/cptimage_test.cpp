// Compartment images read in place with their partition tree, collision data relocated and
// turned into a fixed body that rays hit with the struck triangle's surface index.
#include "compartment/cptimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "compartment/compartment.h"
#include "corelib/byteorder.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkbase.h"
#include "platform/physkit/hkworld.h"
#include "system/alloc.h"
#include "writers/compartment.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A copy of the bytes in the arena (below 4 GiB), as a loaded image lies.
class ArenaBlock {
 public:
  explicit ArenaBlock(const Bytes& bytes, size_t extra = 0) : m_size(uint32_t(bytes.size())) {
    m_data = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size() + extra + 1, ZNK_ALLOC_STD));
    std::memcpy(m_data, bytes.data(), bytes.size());
  }
  ~ArenaBlock() { ZNK_free(m_data); }
  uint8_t* data() { return m_data; }
  uint32_t size() const { return m_size; }

 private:
  uint8_t* m_data;
  uint32_t m_size;
};

// Root branch over two leaves; the second leaf lists geometries for two models.
tools::CptImageDesc ThreeNodeTree() {
  tools::CptImageDesc desc;
  desc.branchClassId = HashClassName("BranchNode");
  desc.leafClassId = HashClassName("LeafNode");
  tools::CptNodeDesc root;
  root.leaf = false;
  root.children = {1, 2};
  root.halfExtents = {10, 10, 5};
  tools::CptNodeDesc a;
  a.centre = {-5, 0, 0};
  a.lists = {{{3, 1}, {4, 2}}};
  tools::CptNodeDesc b;
  b.centre = {5, 0, 0};
  b.flags = 0x2000;
  b.lists = {{{7, 0}}, {{0, 2}, {1, 0}, {2, 1}}};
  desc.nodes = {root, a, b};
  return desc;
}

TEST(CompartmentImage, IsReadInPlaceWithItsTree) {
  ArenaBlock block(tools::WriteCompartmentImage(ThreeNodeTree()));
  CPTHeader* image = CPT_ReadInPlace(block.data(), block.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(image), block.data());
  BranchNode* root = CPT_AsBranch(image->m_tree.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(CPT_Root(*image), root);
  EXPECT_FLOAT_EQ(root->m_box.m_halfExtents[0], 10.0f);
  LeafNode* a = CPT_AsLeaf(root->m_child[0].get());
  LeafNode* b = CPT_AsLeaf(root->m_child[1].get());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(a->m_box.m_centre[0], -5.0f);
  EXPECT_EQ(b->m_flags, 0x2000u);
  ASSERT_NE(a->GetList(0), nullptr);
  EXPECT_EQ(a->GetList(0)->m_count, 2u);
  EXPECT_EQ(a->GetList(0)->At(1).m_geomIndex, 4u);
  EXPECT_EQ(a->GetList(1), nullptr);  // only one model listed
  ASSERT_NE(b->GetList(1), nullptr);
  EXPECT_EQ(b->GetList(1)->m_count, 3u);
  EXPECT_EQ(b->GetList(1)->At(2).m_flags, 1u);
  EXPECT_FALSE(b->GetList(1)->At(2).m_lightSlot);  // bound at load, not stored

  // An image without a tree reads too.
  tools::CptImageDesc empty;
  ArenaBlock bare(tools::WriteCompartmentImage(empty));
  CPTHeader* none = CPT_ReadInPlace(bare.data(), bare.size());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(CPT_Root(*none), nullptr);
}

TEST(CompartmentFade, DetailCompartmentsFadeBetweenTheirDistances) {
  const struct {
    int x;
    float start, end;
    float params[4];
  } kCases[] = {
      {3, 40, 50, {-0.1f, -4.0f, 0, 0}},
      {3, 40, 40.0005f, {0, 0, 0, 0}},  // no room to fade
      {-1, 40, 50, {0, 0, 0, 1}},       // the base compartment
  };
  for (const auto& c : kCases) {
    std::fill(std::begin(CCompartment::g_FadeParams), std::end(CCompartment::g_FadeParams), 0.0f);
    CCompartment cpt;
    cpt.Init(c.x, c.x, 0);
    cpt.SetFadeParameters(c.start, c.end);
    cpt.CommitFadeParameters();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(CCompartment::g_FadeParams[i], c.params[i], 1e-5f) << c.x << " " << i;
  }
}

Bytes Patched(Bytes b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24), b[at + 1] = uint8_t(v >> 16), b[at + 2] = uint8_t(v >> 8), b[at + 3] = uint8_t(v);
  return b;
}

TEST(CompartmentImage, BrokenImagesAreRefused) {
  const Bytes good = tools::WriteCompartmentImage(ThreeNodeTree());
  const uint32_t root = 84, leafA = 84 + 80;
  const struct {
    const char* name;
    Bytes image;
    uint32_t size;
  } kBad[] = {
      {"total size past the buffer", Patched(good, 4, uint32_t(good.size() + 1)), uint32_t(good.size())},
      {"shorter than a header", good, 40},
      {"tree root past the end", Patched(good, 76, uint32_t(good.size())), uint32_t(good.size())},
      {"child of a branch is itself", Patched(good, root + 72, root), uint32_t(good.size())},
      {"branch typed as a leaf", Patched(good, root + 4, 1), uint32_t(good.size())},
      {"unknown class", Patched(good, leafA, 0x12345678), uint32_t(good.size())},
      {"geometry count runs past the end", Patched(good, leafA + 76 + 8, 0x10000000), uint32_t(good.size())},
      {"model count runs past the end", Patched(good, leafA + 76, 0x7fffffff), uint32_t(good.size())},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.name);
    ArenaBlock block(c.image);
    EXPECT_EQ(CPT_ReadInPlace(block.data(), c.size), nullptr);
  }
}

uint32_t LoadWord(const Bytes& b, size_t at) { return corelib::LoadBE<uint32_t>(b.data() + at); }

// The second leaf's list of model 0 made to start on the slot of model 1's list: its count is
// the slot's stored offset while it is checked, and a pointer once that slot is relocated.
TEST(CompartmentImage, AListOverlappingItsLeafsTableIsRefused) {
  tools::CptImageDesc desc = ThreeNodeTree();
  desc.padTo = 32768;  // room for the count that the slot's offset makes
  const Bytes good = tools::WriteCompartmentImage(desc);
  const uint32_t root = 84;
  const uint32_t leafB = LoadWord(good, root + 76);
  const uint32_t lists = LoadWord(good, leafB + 72);
  ASSERT_EQ(LoadWord(good, lists), 2u);
  ASSERT_LT(uint64_t(LoadWord(good, lists + 8)) * 20 + 4 + lists + 8, good.size());
  ArenaBlock block(Patched(good, lists + 4, lists + 8));
  EXPECT_EQ(CPT_ReadInPlace(block.data(), block.size()), nullptr);

  ArenaBlock intact(good);
  EXPECT_NE(CPT_ReadInPlace(intact.data(), intact.size()), nullptr);
}

// The second instance definition's blob table made to start 4 bytes before the instance table:
// its entry's data pointer lies on the table's count, which becomes a pointer while the
// definitions are still being walked, and the walk must not follow it past the first count.
TEST(CompartmentImage, ABlobTableOverlappingTheInstanceTableIsRefused) {
  tools::CptImageDesc desc;
  desc.instances = {{{Bytes(20, 1)}, 1}, {{Bytes(20, 2)}, 1}};
  const Bytes good = tools::WriteCompartmentImage(desc);
  const uint32_t table = LoadWord(good, 52);
  ASSERT_EQ(table, 84u);
  ASSERT_EQ(LoadWord(good, table), 2u);
  const uint32_t second = LoadWord(good, table + 8);
  Bytes bad = Patched(good, 80, 1);  // the blob table's count: one entry {data: the count, size: slot 0}
  bad = Patched(bad, table + 4, 0);  // no first definition, so its size is 0
  bad = Patched(bad, second, table - 4);
  ArenaBlock block(bad);
  EXPECT_EQ(CPT_ReadInPlace(block.data(), block.size()), nullptr);
}

// Two triangles over [0, 4] x [0, 4] at z = 0; surfaces 7 and 9.
tools::CdbDesc Floor(bool materials) {
  tools::CdbDesc s;
  s.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  s.triangles = {{{0, 1, 2}, 7}, {{0, 2, 3}, 9}};
  if (materials) {
    s.materialIndices = {0, 1};
    s.materials = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  }
  s.mopp = {1, 2, 3, 4};
  return s;
}

class CompartmentCollision : public ::testing::Test {
 protected:
  void SetUp() override {
    hkBaseSystem::init();
    m_world = new hkWorld(hkWorldCinfo());
    Physics::g_phkWorld = m_world;
  }
  void TearDown() override {
    Physics::g_phkWorld = nullptr;
    m_world->removeReference();
    hkBaseSystem::quit();
  }
  hkWorldRayCastOutput Cast(float x, float y) {
    hkWorldRayCastInput input;
    input.m_from = hkVector4(x, y, 5);
    input.m_to = hkVector4(x, y, -5);
    hkClosestRayHitCollector collector;
    m_world->castRay(input, collector);
    return collector.getHit();
  }
  hkWorld* m_world = nullptr;
};

TEST_F(CompartmentCollision, ARayHitsTheBodyWithTheTrianglesSurface) {
  for (bool materials : {true, false}) {
    SCOPED_TRACE(materials ? "with materials" : "without materials");
    ArenaBlock block(tools::WriteCollisionData(Floor(materials)));
    CCompartment c;
    ASSERT_TRUE(c.InitCollision(reinterpret_cast<CdbForPhysKit*>(block.data()), block.size()));
    ASSERT_NE(c.GetBody(), nullptr);
    EXPECT_EQ(m_world->getNumEntities(), 1);
    const struct {
      float x, y;
      uint16_t surface;
    } kHits[] = {{3.0f, 1.0f, 7}, {1.0f, 3.0f, 9}};
    for (const auto& h : kHits) {
      hkWorldRayCastOutput hit = Cast(h.x, h.y);
      ASSERT_TRUE(hit.hasHit());
      const hkWorldObject* owner = hit.m_rootCollidable->getOwner();
      EXPECT_EQ(owner->getProperty(Physics::kOwnerProperty).getPtr(), static_cast<SceneNode*>(&c));
      auto* triangles =
          static_cast<const CDBTriForPhysKit*>(owner->getProperty(Physics::kWorldTriangleProperty).getPtr());
      EXPECT_EQ(triangles[hit.m_shapeKey].m_surface, h.surface);
    }
    EXPECT_FALSE(Cast(6.0f, 1.0f).hasHit());
    c.DeInitCollision();
    EXPECT_EQ(m_world->getNumEntities(), 0);
    EXPECT_EQ(c.GetBody(), nullptr);
  }
}

TEST_F(CompartmentCollision, DataWithoutTrianglesBuildsNoBodyAndBrokenDataIsRefused) {
  tools::CdbDesc none = Floor(false);
  none.triangles.clear();
  ArenaBlock empty(tools::WriteCollisionData(none));
  CCompartment c;
  EXPECT_TRUE(c.InitCollision(reinterpret_cast<CdbForPhysKit*>(empty.data()), empty.size()));
  EXPECT_EQ(c.GetBody(), nullptr);

  const Bytes good = tools::WriteCollisionData(Floor(true));
  const struct {
    const char* name;
    Bytes data;
  } kBad[] = {
      {"vertices past the end", Patched(good, 8, 1000)},
      {"vertices over the header at offset 0", Patched(good, 12, 0)},
      {"negative triangle count", Patched(good, 16, 0xFFFFFFFF)},
      {"materials offset past the end", Patched(good, 32, uint32_t(good.size()))},
      {"tree code larger than the data", Patched(good, 36, uint32_t(good.size()))},
      {"triangle index outside the vertices", Patched(good, 44 + 48, 0x00090001)},
  };
  for (const auto& b : kBad) {
    SCOPED_TRACE(b.name);
    ArenaBlock block(b.data);
    CCompartment d;
    EXPECT_FALSE(d.InitCollision(reinterpret_cast<CdbForPhysKit*>(block.data()), block.size()));
    EXPECT_EQ(d.GetBody(), nullptr);
  }
  EXPECT_EQ(m_world->getNumEntities(), 0);
}

}  // namespace
