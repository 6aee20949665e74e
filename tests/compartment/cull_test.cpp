// Culling boxes against plane sets and occluders' anti-frustums, the choice of four lights per
// compartment and the light cache's 26 slots, and the occluder resources.
#include "compartment/cull_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compartment/compartment.h"
#include "compartment/lightcache_local.h"
#include "compartment/occluder.h"
#include "compartment/worldrendernode.h"
#include "corelib/byteorder.h"
#include "cptfixture.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/light.h"
#include "display/projector.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gfx/shadowmanager.h"
#include "gfxlib/rendercontext.h"
#include "platform/os/os_host.h"
#include "platform/os/persistent.h"
#include "scene/rendernodefactory.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "writers/compartment.h"
#include "writers/modelfile.h"

namespace {

CPlane Plane(float nx, float ny, float nz, float d) {
  CPlane p;
  p.normal = CVector3(nx, ny, nz);
  p.unused = 0;
  p.distance = d;
  return p;
}

// An axis-aligned volume as outward planes: x in [x0, x1], y in [y0, y1], z in [-50, 50]. Plane
// 0 is the near plane (y = y0), plane 1 the far plane (y = y1).
void Volume(CPlane out[10], float x0, float x1, float y0, float y1) {
  out[0] = Plane(0, -1, 0, -y0);
  out[1] = Plane(0, 1, 0, y1);
  out[2] = Plane(-1, 0, 0, -x0);
  out[3] = Plane(1, 0, 0, x1);
  out[4] = Plane(0, 0, -1, 50);
  out[5] = Plane(0, 0, 1, 50);
  for (int i = 6; i < 10; ++i) out[i] = Plane(0, 0, 1, 1e9f);
}

TEST(CompartmentCull, BoxesAgainstPlanesTouchingCountsAsStraddling) {
  CPlane view[10];
  Volume(view, -100, 100, 0, 200);
  const struct {
    float min[3], max[3];
    int result;
  } kCases[] = {
      {{-10, 10, -1}, {10, 20, 1}, 0},        // inside
      {{-10, -20, -1}, {10, -5, 1}, -1},      // behind the near plane
      {{-10, -5, -1}, {10, 5, 1}, 1},         // across the near plane
      {{100, 10, -1}, {120, 20, 1}, 1 << 3},  // touching x = 100 from outside: straddling
      {{90, 190, -1}, {110, 210, 1}, 2 | 1 << 3},
  };
  for (const auto& c : kCases) EXPECT_EQ(CullMinMaxBox(c.min, c.max, view, 0x3F), c.result);
  // Masked planes are not tested.
  const float behind[2][3] = {{-10, -20, -1}, {10, -5, 1}};
  EXPECT_EQ(CullMinMaxBox(behind[0], behind[1], view, 0x3E), 0);
}

TEST(CompartmentCull, AnOccluderHidesWhatLiesWhollyBehindIt) {
  // The anti-frustum behind a card at y = 50 covering x in [-20, 20], reaching to y = 150.
  CPlane anti[10];
  Volume(anti, -20, 20, 50, 150);
  const float behind[2][3] = {{-5, 80, -1}, {5, 90, 1}};
  const float across[2][3] = {{15, 80, -1}, {30, 90, 1}};
  const float before[2][3] = {{-5, 20, -1}, {5, 30, 1}};
  const float beyondFar[2][3] = {{-5, 160, -1}, {5, 170, 1}};
  EXPECT_TRUE(HiddenByAntiFrustum(behind[0], behind[1], anti, 63));
  EXPECT_FALSE(HiddenByAntiFrustum(across[0], across[1], anti, 63));  // straddles a side
  EXPECT_FALSE(HiddenByAntiFrustum(before[0], before[1], anti, 63));
  EXPECT_FALSE(HiddenByAntiFrustum(beyondFar[0], beyondFar[1], anti, 63));
  EXPECT_TRUE(HiddenByAntiFrustum(beyondFar[0], beyondFar[1], anti, 61));  // no far plane
  EXPECT_TRUE(HiddenByAntiFrustum(across[0], across[1], anti, 1));         // near plane only
}

CptBox UnitBox(float cx) {
  CptBox b;
  std::memset(&b, 0, sizeof b);
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    b.m_halfExtents[i] = 1.0f;
    b.m_centre[i] = i == 0 ? cx : 0.0f;
    for (int j = 0; j < 3; ++j) b.m_axes[i][j] = axes[i][j];
  }
  return b;
}

CompartmentLight Light(float x, float radius, uint32_t priority) {
  return {CVector3(x, 0, 0), radius, CVector3(300, 128, -5), priority};
}

TEST(CompartmentLights, FourLightsAreChosenAndOnlyAPriorityLightDisplacesOne) {
  const CptBox box = UnitBox(0);
  const CompartmentLight lights[] = {
      Light(3, 2.5f, 0),   // 0 touches (2 from the face)
      Light(10, 2, 5),     // 1 misses
      Light(-2, 1.5f, 2),  // 2 touches
      Light(0, 1, 0),      // 3 inside
      Light(2.5f, 2, 1),   // 4 touches: the fourth
      Light(1.5f, 1, 0),   // 5 touches but has no priority: ignored
      Light(2, 3, 1),      // 6 priority 1: replaces the first chosen of lower priority (0)
      Light(0, 5, 9),      // 7 replaces the first one of lower priority: 6 now
  };
  int chosen[4];
  ASSERT_EQ(ChooseCompartmentLights(lights, 5, box, chosen), 4);
  EXPECT_EQ(chosen[0], 0);
  EXPECT_EQ(chosen[1], 2);
  EXPECT_EQ(chosen[2], 3);
  EXPECT_EQ(chosen[3], 4);
  ASSERT_EQ(ChooseCompartmentLights(lights, 7, box, chosen), 4);
  EXPECT_EQ(chosen[0], 6);
  EXPECT_EQ(chosen[1], 2);
  EXPECT_EQ(chosen[2], 3);
  EXPECT_EQ(chosen[3], 4);
  ASSERT_EQ(ChooseCompartmentLights(lights, 8, box, chosen), 4);
  EXPECT_EQ(chosen[0], 7);
  EXPECT_EQ(ChooseCompartmentLights(lights, 2, UnitBox(100), chosen), 0);
}

TEST(CompartmentLights, SlotsLastAFrameAreReusedPerCompartmentAndRunOutCleanly) {
  CLightCache::Reset();
  const auto* a = reinterpret_cast<const CCompartment*>(0x1000);
  const auto* b = reinterpret_cast<const CCompartment*>(0x2000);
  CLightCache::CLightBlock* slotA = CLightCache::SlotFor(a, 1);
  ASSERT_NE(slotA, nullptr);
  slotA->AddLight(CVector3(300, 128, -5), CVector3(1, 2, 3), 4);
  EXPECT_EQ(slotA->Get(0).r, 255);
  EXPECT_EQ(slotA->Get(0).g, 128);
  EXPECT_EQ(slotA->Get(0).b, 0);
  EXPECT_NE(CLightCache::SlotFor(b, 1), slotA);
  EXPECT_EQ(CLightCache::SlotFor(a, 1), slotA);  // a second viewport in the same frame
  EXPECT_EQ(CLightCache::FindSlot(a)->m_pOwner, a);

  // More than 26 compartments in one frame: the rest go without a slot.
  for (uintptr_t i = 0; i < 26; ++i) {
    CLightCache::CLightBlock* s = CLightCache::SlotFor(reinterpret_cast<const CCompartment*>(0x10000 + i * 16), 2);
    EXPECT_NE(s, nullptr);
  }
  EXPECT_EQ(CLightCache::SlotFor(a, 2), nullptr);
  EXPECT_EQ(CLightCache::FindSlot(a), nullptr);
  // A new frame frees them all.
  EXPECT_NE(CLightCache::SlotFor(a, 3), nullptr);
}

TEST(CardOccluders, TheTriggerRingExcludesBothBounds) {
  SphericalCardOccluder o{};
  o.m_triggerPosition = CVector3(0, 0, 0);
  o.m_triggerInnerRadius = 1.99f;
  o.m_triggerOuterRadius = 10.0f;
  EXPECT_FALSE(o.IsTriggered(CVector3(2.0f, 0, 0)));  // inner radius + 0.01
  EXPECT_TRUE(o.IsTriggered(CVector3(2.5f, 0, 0)));
  EXPECT_FALSE(o.IsTriggered(CVector3(0, 10.0f, 0)));
  EXPECT_EQ(o.PlaneMask(), 61u);
  o.m_bFarPlaneCulling = 1;
  EXPECT_EQ(o.PlaneMask(), 63u);
  o.m_bNearPlaneOnly = 1;
  EXPECT_EQ(o.PlaneMask(), 1u);
}

TEST(CardOccluders, NoMoreThanTwentyFourAreKept) {
  SphericalCardOccluderManager m;
  const Velmora::ResourceManager::Id type("SphericalCardOccluderType");
  // One field: Radius (CRC 0x3CD06B6C), type 2, four bytes.
  uint8_t field[16] = {0x3C, 0xD0, 0x6B, 0x6C, 0, 0, 0, 2, 0, 0, 0, 4, 0x40, 0x40, 0, 0};  // 3.0
  const Velmora::ResourceManager::Field radius(field);
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(m.BeginResource(type, i));
    m.ProcessField(type, i, radius);
    m.EndResource(type, i);
  }
  EXPECT_EQ(m.GetCount(), SphericalCardOccluderManager::kMaxOccluders);
  EXPECT_FLOAT_EQ(m.Get(23).m_cardRadius, 3.0f);
  m.Notify(type, {1, -1});
  EXPECT_EQ(m.GetCount(), 0);
}

}  // namespace

namespace {

// A compartment over an image of a branch and two leaves, with one model of four geometries.
class TreeCull : public ::testing::Test {
 protected:
  void SetUp() override {
    tools::CptImageDesc desc;
    desc.branchClassId = HashClassName("BranchNode");
    desc.leafClassId = HashClassName("LeafNode");
    tools::CptNodeDesc root;
    root.leaf = false;
    root.children = {1, 2};
    root.halfExtents = {100, 200, 10};
    root.centre = {0, 100, 0};
    tools::CptNodeDesc near;  // y in [0, 40]
    near.halfExtents = {100, 20, 10};
    near.centre = {0, 20, 0};
    near.lists = {{{0, 0}, {1, 3}}};
    tools::CptNodeDesc far;  // y in [60, 200]
    far.halfExtents = {100, 70, 10};
    far.centre = {0, 130, 0};
    far.lists = {{{2, 0}, {3, 0}}};
    desc.nodes = {root, near, far};
    tools::ModelRecordDesc model = CptModel(4);
    model.partBoxes = {
        {-5, 10, -1, 5, 20, 1}, {50, 10, -1, 60, 20, 1}, {-5, 80, -1, 5, 90, 1}, {30, 80, -1, 40, 90, 1}};
    model.variables = m_variables;
    desc.modelBlobs = {CptModelFile({model}, &m_layout, 32)};
    ASSERT_TRUE(m_image.Load(m_cpt, desc));
    ASSERT_EQ(m_cpt.GetModels().size(), 1u);
    m_model = m_cpt.GetModels()[0];
    ASSERT_NE(m_model, nullptr);
    ASSERT_TRUE(m_model->IsDrawEnabled());
    Volume(CCompartment::g_Frustum.m_planes, -100, 100, 0, 200);
    std::fill(std::begin(CCompartment::g_AntiFrustumTriggered), std::end(CCompartment::g_AntiFrustumTriggered), false);
  }
  void TearDown() override {
    m_cpt.DeInit();
    m_image.Free();
  }
  uint16_t Flags(int g) const { return m_model->GetGeometry(uint32_t(g))->m_flags; }
  bool Drawn(int g) const { return Flags(g) & 1; }
  // The model file's room for variable data.
  uint8_t* Scratch() const { return CptFixture::Section(m_model, m_layout) + m_layout.scratch; }
  void Cull() { m_cpt.CullTreeNodes(CPT_Root(*m_cpt.GetImage()), 0x3FF, 0); }

  std::vector<tools::ModelVariableDesc> m_variables;
  tools::ModelRecordsLayout m_layout;
  QelGL::Model* m_model = nullptr;
  CptFixture m_image;
  CCompartment m_cpt;
};

TEST_F(TreeCull, TheViewAndATriggeredOccluderDecideWhatIsDrawn) {
  Cull();
  for (int g = 0; g < 4; ++g) EXPECT_TRUE(Drawn(g)) << g;
  EXPECT_TRUE(CPT_Root(*m_cpt.GetImage())->m_flags & PARTITION_VISIBLE);

  // A card at y = 50 hides what lies wholly behind it within x in [-20, 20].
  Volume(CCompartment::g_AntiFrustum[0].m_planes, -20, 20, 50, 150);
  CCompartment::g_AntiFrustumMask[0] = 63;
  CCompartment::g_AntiFrustumTriggered[0] = true;
  Cull();
  EXPECT_TRUE(Drawn(0) && Drawn(1) && Drawn(3));
  EXPECT_FALSE(Drawn(2));
  CCompartment::g_bUseAntiFrustumCulling = false;
  Cull();
  EXPECT_TRUE(Drawn(2));
  CCompartment::g_bUseAntiFrustumCulling = true;

  // Looking away from the far leaf (view y in [0, 50]): it is hidden in one walk.
  Volume(CCompartment::g_Frustum.m_planes, -100, 100, 0, 50);
  Cull();
  EXPECT_TRUE(Drawn(0) && Drawn(1));
  EXPECT_FALSE(Drawn(2) || Drawn(3));
  auto* root = CPT_AsBranch(m_cpt.GetImage()->m_tree.get());
  EXPECT_FALSE(CPT_AsNode(root->m_child[1].get())->m_flags & PARTITION_VISIBLE);
  EXPECT_TRUE(root->m_flags & PARTITION_VISIBLE);
}

TEST_F(TreeCull, CachedLightsReachTheMaterialsThroughTheCompartmentsSlot) {
  CLightCache::Reset();
  const CompartmentLight lights[] = {Light(0, 10, 0), Light(1000, 10, 0), Light(50, 30, 0)};
  EXPECT_EQ(m_cpt.CacheLights(7, lights, 3), 3u);  // two lights: bits 0 and 1
  CCompartment::AddToLightCache(&m_cpt);
  ASSERT_EQ(CLightCache::ms_CompartmentLights.GetNumLights(), 2);
  EXPECT_FLOAT_EQ(CLightCache::ms_CompartmentLights.Get(1).position.x, 50.0f);
  EXPECT_TRUE(Drawn(0));
  CCompartment other;
  CCompartment::AddToLightCache(&other);  // no slot: no lights
  EXPECT_EQ(CLightCache::ms_CompartmentLights.GetNumLights(), 0);
}

// The view's lights reach the cache with their add colour and priority: a fifth light of higher
// priority takes the place of the first of the four.
TEST_F(TreeCull, TheViewsLightsAreCachedWithTheirAddColourAndPriority) {
  struct TestLight : CLight {
    TestLight() : CLight(5.0f) {}
  } lights[5];
  SceneNode* active[5];
  for (int i = 0; i < 5; ++i) {
    CMatrix at;
    at.BuildTrans(CVector3(0.0f, 10.0f * i, 0.0f));
    lights[i].SetTMLocalToWorld(at);
    lights[i].m_addColor = CColor4f{10.0f * i, 1.0f, 2.0f, 0.0f};
    lights[i].m_multColor = CColor4f{99.0f, 99.0f, 99.0f, 0.0f};
    lights[i].m_priority = i == 4 ? 2 : 1;
    active[i] = &lights[i];
  }
  const int count = 5;
  tools::TestDrawContext context;
  context.SetActiveLights(active, &count);
  CLightCache::Reset();
  m_cpt.CacheLights(context);
  CCompartment::AddToLightCache(&m_cpt);
  const CLightCache::CLightBlock& cached = CLightCache::ms_CompartmentLights;
  ASSERT_EQ(cached.GetNumLights(), 4);
  const float reds[] = {40.0f, 10.0f, 20.0f, 30.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cached.Get(i).r, reds[i]) << i;
    EXPECT_EQ(cached.Get(i).g, 1.0f) << i;
    EXPECT_EQ(cached.Get(i).b, 2.0f) << i;
    EXPECT_EQ(cached.Get(i).radius, 5.0f) << i;
  }
}

TEST_F(TreeCull, ProjectorsMarkTheReceivingGeometryTheyReach) {
  // Geometry 1 (near leaf) is the only receiver: only the near leaf and the root are flagged.
  auto* root = CPT_AsBranch(m_cpt.GetImage()->m_tree.get());
  PartitionNode* nearLeaf = CPT_AsNode(root->m_child[0].get());
  PartitionNode* farLeaf = CPT_AsNode(root->m_child[1].get());
  EXPECT_TRUE(root->m_flags & PARTITION_RECEIVES_PROJECTIONS);
  EXPECT_TRUE(nearLeaf->m_flags & PARTITION_RECEIVES_PROJECTIONS);
  EXPECT_FALSE(farLeaf->m_flags & PARTITION_RECEIVES_PROJECTIONS);

  const int k = 2;
  CPlane projector[10];
  Volume(projector, 40, 70, 0, 30);  // reaches geometry 1
  m_cpt.ProjectionsCullTreeNodes(root, k, projector, 63);
  EXPECT_TRUE(Flags(1) & (1 << (k + 1)));
  EXPECT_FALSE(Flags(0) & (1 << (k + 1)));  // not a receiver
  EXPECT_TRUE(root->m_flags & (PARTITION_PROJECTOR_0 << k));
  EXPECT_TRUE(nearLeaf->m_flags & (PARTITION_PROJECTOR_0 << k));

  Volume(projector, -90, -60, 0, 30);  // misses it
  m_cpt.ProjectionsCullTreeNodes(root, k, projector, 63);
  EXPECT_FALSE(Flags(1) & (1 << (k + 1)));
  EXPECT_FALSE(root->m_flags & (PARTITION_PROJECTOR_0 << k));

  Volume(projector, 0, 10, 500, 600);  // misses the whole compartment
  m_cpt.ProjectionsCullTreeNodes(root, k, projector, 63);
  EXPECT_FALSE(nearLeaf->m_flags & (PARTITION_PROJECTOR_0 << k));
}

// Fields of a "SphericalCardOccluderType" resource as the resource stream hands them over.
class OccluderResource {
 public:
  OccluderResource& Float(uint32_t id, std::initializer_list<float> values) {
    Header(id, 6, uint32_t(values.size() * 4));
    for (float v : values) Word(std::bit_cast<uint32_t>(v));
    return *this;
  }
  OccluderResource& Int(uint32_t id, int32_t v) {
    Header(id, 3, 4);
    Word(uint32_t(v));
    return *this;
  }
  // Hands every field to the handler as one resource.
  void Send(SphericalCardOccluderManager& m) {
    const Velmora::ResourceManager::Id type("SphericalCardOccluderType");
    m.BeginResource(type, 0);
    for (size_t at : m_fields) m.ProcessField(type, 0, Velmora::ResourceManager::Field(m_bytes.data() + at));
    m.EndResource(type, 0);
  }

 private:
  void Header(uint32_t id, uint32_t type, uint32_t size) {
    m_fields.push_back(m_bytes.size());
    Word(id), Word(type), Word(size);
  }
  void Word(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) m_bytes.push_back(uint8_t(v >> shift));
  }
  std::vector<uint8_t> m_bytes;
  std::vector<size_t> m_fields;
};

// The view of a camera at the origin looking along `front` (in the XY plane), 80 degrees each
// side, drawn in a 640 x 480 view.
class ViewCull : public TreeCull {
 protected:
  void SetUp() override {
    Level::InitClass();
    Level::GetLevelData()->m_worldRenderNodeCount = 2;
    RenderNodeFactory::Init();
    TreeCull::SetUp();
    CScreen::m_sWidth = 640;
    CScreen::m_sHeight = 480;
    CCompartment::InitClass(nullptr);
    m_occluders = SphericalCardOccluderManager::g_SphericalCardOccluderResourceHandler;
    ASSERT_NE(m_occluders, nullptr);
    m_occluders->Shutdown();
    m_camera.SetPerspective(1.3962634f, 1.3962634f);
    m_camera.m_far = 200.0f;
    m_context.SetCamera(m_camera);
    Look(CVector3(0, 0, 0), 0, 1);
  }
  void TearDown() override {
    m_occluders->Shutdown();
    TreeCull::TearDown();
    RenderNodeFactory::Shutdown();
  }
  void Look(const CVector3& eye, float fx, float fy) {
    const float n = std::sqrt(fx * fx + fy * fy);
    CMatrix m;
    m.GetSlot(0);
    m.SetRight(CVector3(fy / n, -fx / n, 0));
    m.SetFront(CVector3(fx / n, fy / n, 0));
    m.SetPos(eye);
    m_camera.SetTMLocalToWorld(m);
    m_camera.m_viewFrustum.Set(m_camera, g_screen, m_context.GetViewport());
  }
  // A card of radius 10 at (0, 50) hiding up to 100 units behind it, active while the camera
  // is within 100 of (0, -5).
  void PlaceCard(bool farPlaneCulling = true) {
    OccluderResource()
        .Float(0xBF5A86A3, {0, 50, 0})     // Position
        .Float(0x3CD06B6C, {10})           // Radius
        .Float(0xE8C78EA8, {0})            // NearPlaneOffset
        .Float(0x7822CA83, {100})          // FarPlaneOffset
        .Float(0x47975E79, {0, -5, 0})     // TriggerPosition
        .Float(0xDFC91C65, {1})            // TriggerInnerRadius
        .Float(0xD1DC64D6, {100})          // TriggerOuterRadius
        .Int(0xCC02ADB0, farPlaneCulling)  // FarPlaneCulling
        .Send(*m_occluders);
  }
  void Draw() {
    m_cpt.SetCullingFrustum(m_context);
    m_cpt.SetCullingAntiFrustum(m_context);
    Cull();
  }

  static constexpr float kDefaultFov = 1.2217305f;  // 70 degrees
  SphericalCardOccluderManager* m_occluders = nullptr;
  CCamera m_camera;
  tools::TestDrawContext m_context;
};

TEST_F(ViewCull, TheFarPlaneIsTheNearerOfTheCamerasAndTheFadeEnd) {
  Draw();
  for (int g = 0; g < 4; ++g) EXPECT_TRUE(Drawn(g)) << g;
  m_cpt.SetFadeParameters(40.0f, 60.0f);  // the far leaf lies beyond the fade end
  Draw();
  EXPECT_TRUE(Drawn(0) && Drawn(1));
  EXPECT_FALSE(Drawn(2) || Drawn(3));
  // Zoomed in to half the default view through the render node, the world is seen 75 units
  // (half of 2.5 fade ends) further.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  m_cpt.EnableDrawing(true);
  m_camera.SetPerspective(kDefaultFov / 4, kDefaultFov / 4);
  m_camera.m_viewFrustum.Set(m_camera, g_screen, m_context.GetViewport());
  ASSERT_NE(m_cpt.GetRenderNode(), nullptr);
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  m_cpt.GetRenderNode()->Draw(m_context);
  EXPECT_FLOAT_EQ(m_cpt.GetFadeBias(), 75.0f);
  EXPECT_TRUE(Drawn(2));
  EXPECT_FALSE(Drawn(3));  // outside the narrower view
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kFirstModelBin), 1);
  m_camera.SetPerspective(kDefaultFov / 2, kDefaultFov / 2);
  m_cpt.GetRenderNode()->Draw(m_context);
  EXPECT_FLOAT_EQ(m_cpt.GetFadeBias(), 0.0f);
  EXPECT_FALSE(Drawn(2));
  OSHostUnmapPersistent();

  m_cpt.SetFadeParameters(10000.0f, 10001.0f);
  m_camera.m_far = 50.0f;
  Draw();
  EXPECT_FALSE(Drawn(2) || Drawn(3));
}

TEST_F(ViewCull, ACardHidesWhatLiesWhollyBehindItAsSeenFromTheCamera) {
  PlaceCard();
  Draw();
  EXPECT_TRUE(CCompartment::g_AntiFrustumTriggered[0]);
  EXPECT_TRUE(Drawn(0) && Drawn(1));
  EXPECT_FALSE(Drawn(2));  // straight behind the card
  EXPECT_TRUE(Drawn(3));   // beside it

  // Turned 45 degrees away, the card still hides the same geometry: its anti-frustum points
  // from the eye at the card, not along the view.
  Look(CVector3(0, 0, 0), 1, 1);
  Draw();
  EXPECT_FALSE(Drawn(2));
  EXPECT_TRUE(Drawn(3));

  // Outside the trigger ring, or with occluder culling off, only the view hides geometry.
  Look(CVector3(0, -110, 0), 0, 1);
  Draw();
  EXPECT_FALSE(CCompartment::g_AntiFrustumTriggered[0]);
  EXPECT_TRUE(Drawn(2));
  Look(CVector3(0, 0, 0), 0, 1);
  CCompartment::g_bUseAntiFrustumCulling = false;
  Draw();
  CCompartment::g_bUseAntiFrustumCulling = true;
  EXPECT_TRUE(Drawn(2));

  // Once the level's occluders are gone, none hides anything.
  m_occluders->Shutdown();
  Draw();
  EXPECT_FALSE(CCompartment::g_AntiFrustumTriggered[0]);
  EXPECT_TRUE(Drawn(2));
}

TEST_F(ViewCull, AGeometrysLightSlotAndSelectorAreItsModelsVariables) {
  // Rebuilt with geometry 1 bound to an 'I' and a 'C' variable of the model.
  m_cpt.DeInit();
  m_image.Free();
  // An engine variable outside the model's file.
  auto* outside = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, 16, ZNK_ALLOC_STD));
  QelGL::DynamicLoader::RegisterVar("Test_OutsideLights", outside);
  m_variables = {{"ILights1", 1, {1, {}, -1, 0}},
                 {"CComputationSelect_1", 1, {1, {}, -1, 16}},
                 {"ILights0", 0, {1, {}, -1, 0}},  // not modifiable: binds nothing
                 // The light slot takes four words: one outside the file binds nothing.
                 {"ILights2", 1, {1, {}, -1, -1, "Test_OutsideLights"}}};
  SetUp();
  uint8_t* lights = Scratch();
  const uint8_t* selector = Scratch() + 16;
  auto* root = CPT_AsBranch(m_cpt.GetImage()->m_tree.get());
  CptGeomList* nearList = CPT_AsLeaf(CPT_AsNode(root->m_child[0].get()))->GetList(0);
  CptGeomList* farList = CPT_AsLeaf(CPT_AsNode(root->m_child[1].get()))->GetList(0);
  EXPECT_EQ(nearList->At(0).m_lightSlot.get(), nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(nearList->At(1).m_lightSlot.get()), lights);
  const QelGL::Model::VariableTable variables = m_model->GetVariables();
  ASSERT_NE(variables.find("ILights2"), variables.end());
  EXPECT_EQ(variables.find("ILights2")->GetData(), outside);
  EXPECT_EQ(farList->At(0).m_lightSlot.get(), nullptr);
  // Light 1 reaches the far leaf only: the near leaf's geometry is lit by light 0 alone.
  const CompartmentLight both[] = {Light(55, 20, 0), {CVector3(0, 130, 0), 5, CVector3(1, 1, 1), 0}};
  EXPECT_EQ(m_cpt.CacheLights(1, both, 2), 3u);
  // Four 32-bit indices in the model's stored order, as the world materials read them.
  EXPECT_EQ(corelib::LoadBE<int32_t>(lights), 0);  // the compartment's light 0
  for (int k = 1; k < 4; ++k) EXPECT_EQ(corelib::LoadBE<int32_t>(lights + 4 * k), -1) << k;
  // Lit by up to four lights (the entry's flags have bit 1), stored as the materials read it.
  EXPECT_EQ(corelib::LoadBE<uint16_t>(selector), 4);
  QelGL::DynamicLoader::UnRegisterVar("Test_OutsideLights");
  ZNK_free(outside);
}

// The world render node over the compartment: projector passes, null models and the keys.
class WorldNode : public ViewCull {
 protected:
  void SetUp() override {
    ViewCull::SetUp();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    m_cpt.EnableDrawing(true);
    ASSERT_NE(m_cpt.GetRenderNode(), nullptr);
    CShadowManager::GetSingleton()->Clear();
    // The view's sphere test: the compartment's extent ahead of the camera.
    CPlane planes[10];
    Volume(planes, -100, 100, 0, 200);
    CPlane view[CDrawContext::kNumFrustumPlanes];
    std::copy(planes, planes + CDrawContext::kNumFrustumPlanes, view);
    m_context.SetFrustumPlanes(view);
  }
  void TearDown() override {
    g_GameSettings.SetMultiplayer(false);
    OSHostUnmapPersistent();
    ViewCull::TearDown();
  }
  // An active projector at (0, distance, 0) whose frustum covers x in [x0, x1], y in [0, 30].
  CProjector& AddProjector(float distance, float x0, float x1) {
    auto projector = std::make_unique<CProjector>(m_def);
    CMatrix at;
    at.GetSlot(0);
    at.SetPos(CVector3(0, distance, 0));
    projector->SetTMLocalToWorld(at);
    projector->SetActive(true);
    CPlane planes[10];
    Volume(planes, x0, x1, 0, 30);
    CVolFrustum& frustum = projector->GetFrustum();
    for (int i = 0; i < CVolFrustum::NUM_PLANES; ++i) frustum.m_Planes[i] = planes[i];
    frustum.m_vCentre = CVector3((x0 + x1) / 2, 15, 0);
    frustum.m_fRadius = 20;
    projector->SetShadowCaster(reinterpret_cast<CAnimObject*>(&m_casters[m_projectors.size()]));
    m_projectors.push_back(std::move(projector));
    m_active.push_back(m_projectors.back().get());
    m_count = int(m_active.size());
    m_context.SetActiveProjectors(m_active.data(), &m_count);
    return *m_projectors.back();
  }
  void DrawAll() {
    m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    m_cpt.GetRenderNode()->Draw(m_context);
    m_cpt.GetRenderNode()->DrawProjectors(m_context, &m_cpt);
  }
  // Replaces the compartment's image by one of a single leaf with one model per blob.
  void LoadModels(const std::vector<std::vector<uint8_t>>& blobs) {
    m_cpt.DeInit();
    m_image.Free();
    tools::CptImageDesc desc;
    desc.branchClassId = HashClassName("BranchNode");
    desc.leafClassId = HashClassName("LeafNode");
    tools::CptNodeDesc root;
    root.halfExtents = {100, 100, 10};
    root.centre = {0, 100, 0};
    desc.nodes = {root};
    desc.modelBlobs = blobs;
    ASSERT_TRUE(m_image.Load(m_cpt, desc));
    ASSERT_EQ(m_cpt.GetModels().size(), blobs.size());
    m_cpt.EnableDrawing(true);
    ASSERT_NE(m_cpt.GetRenderNode(), nullptr);
  }
  // A model file of one model whose sphere of radius 5 is centred at (0, y, 0).
  static std::vector<uint8_t> ModelAt(float y) {
    tools::ModelRecordDesc m = CptModel(1);
    m.sphere[1] = y;
    m.sphere[3] = 5;
    return CptModelFile({m});
  }
  // The projection numbers and projectors of the passes, in running order.
  std::vector<std::pair<intptr_t, void*>> Passes() const {
    std::vector<std::pair<intptr_t, void*>> passes;
    for (auto* c = m_context.GetFirstCommand(CWorldRenderNode::kProjectorBin); c; c = c->m_next)
      passes.emplace_back(reinterpret_cast<intptr_t>(c->m_data[2]), c->m_data[3]);
    return passes;
  }

  CProjectorSystemDef m_def;
  std::vector<std::unique_ptr<CProjector>> m_projectors;
  std::vector<SceneNode*> m_active;
  int m_count = 0;
  char m_casters[8] = {};
};

TEST_F(WorldNode, TheFiveNearestProjectorsThatReachTheCompartmentAreNumberedByDistance) {
  // Seven projectors, filed farthest first; the third nearest misses the only receiver.
  const float distances[7] = {70, 60, 50, 40, 30, 20, 10};
  std::vector<CProjector*> byDistance(7);
  for (int i = 0; i < 7; ++i) {
    const bool misses = distances[i] == 30;
    byDistance[size_t(6 - i)] = &AddProjector(distances[i], misses ? -90.0f : 40.0f, misses ? -60.0f : 70.0f);
  }
  DrawAll();
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kFirstModelBin), 1);
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kProjectorSetupBin), 1);
  // Keys 0: the last filed runs first.
  const std::vector<CProjector*> kept = {byDistance[0], byDistance[1], byDistance[3], byDistance[4], byDistance[5]};
  std::vector<std::pair<intptr_t, void*>> expected;
  for (int j = 5; j >= 1; --j) expected.emplace_back(j, kept[size_t(j - 1)]);
  EXPECT_EQ(Passes(), expected);
  for (int j = 1; j <= 5; ++j)
    EXPECT_EQ(CShadowManager::GetSingleton()->Get(j - 1), kept[size_t(j - 1)]->GetShadowCaster()) << j;
  // Pass j draws the receiver through part-mask bit j: the last kept projector reached it.
  EXPECT_TRUE(Flags(1) & (1 << 5));
  EXPECT_FALSE(Flags(0) & (1 << 5));
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);

  // An inactive projector, or one out of view, takes no number either.
  m_projectors.clear();
  m_active.clear();
  AddProjector(10, 40, 70).SetActive(false);
  AddProjector(20, 40, 70).GetFrustum().m_vCentre = CVector3(0, -500, 0);
  DrawAll();
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kProjectorSetupBin), 0);
  EXPECT_TRUE(Passes().empty());
}

TEST_F(WorldNode, InMultiplayerNoProjectorPassIsFiledAndZoomingKeepsTheFadeOffset) {
  AddProjector(10, 40, 70);
  m_cpt.SetFadeParameters(40.0f, 60.0f);
  m_camera.SetPerspective(kDefaultFov / 4, kDefaultFov / 4);
  DrawAll();
  EXPECT_FLOAT_EQ(m_cpt.GetFadeBias(), 75.0f);
  EXPECT_EQ(Passes().size(), 1u);
  g_GameSettings.SetMultiplayer(true);
  m_camera.SetPerspective(kDefaultFov / 2, kDefaultFov / 2);
  DrawAll();
  EXPECT_FLOAT_EQ(m_cpt.GetFadeBias(), 75.0f);
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kFirstModelBin), 1);
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kProjectorSetupBin), 0);
  EXPECT_TRUE(Passes().empty());
}

TEST_F(WorldNode, ACompartmentOutsideTheViewFilesNothing) {
  AddProjector(10, 40, 70);
  // The bounds reach y = -100: looking away from below them.
  Look(CVector3(0, -110, 0), 0, -1);
  DrawAll();
  EXPECT_EQ(m_context.GetNumAllocatedCommands(), 0);
}

TEST_F(WorldNode, NullModelsAreSkippedButKeepTheirIndexAndFartherModelsComeFirst) {
  // Blobs that hold no model file leave their entries null.
  const std::vector<uint8_t> noModel(64, 0);
  LoadModels({noModel, ModelAt(30), noModel, ModelAt(100)});
  EXPECT_EQ(m_cpt.GetModels()[0], nullptr);
  EXPECT_NE(m_cpt.GetModels()[1], nullptr);
  m_cpt.SetFadeParameters(500.0f, 600.0f);
  EXPECT_TRUE(m_cpt.GetRenderNode()->IsRenderNodeVisible(m_context));
  DrawAll();
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kFirstModelBin), 0);
  ASSERT_EQ(m_context.GetNumCommands(CWorldRenderNode::kOtherModelsBin), 2);
  // The second key is the squared distance of the model's sphere centre: farther first.
  const CDrawContext::DrawCommandElement* first = m_context.GetFirstCommand(CWorldRenderNode::kOtherModelsBin);
  EXPECT_EQ(first->m_data[3], reinterpret_cast<void*>(3));
  EXPECT_FLOAT_EQ(first->m_sortKey, 600.0f);
  EXPECT_FLOAT_EQ(first->m_sortKey2, 10000.0f);
  EXPECT_EQ(first->m_next->m_data[3], reinterpret_cast<void*>(1));
  EXPECT_FLOAT_EQ(first->m_next->m_sortKey2, 900.0f);
  // Without a first model there is no projector pass.
  AddProjector(10, 40, 70);
  DrawAll();
  EXPECT_TRUE(Passes().empty());
}

// A view whose commands run out while a compartment is filed keeps what was filed, skips the
// rest, and says so once a frame.
TEST_F(WorldNode, AViewOutOfCommandsSkipsTheRestAndSaysSoOnceAFrame) {
  LoadModels({ModelAt(30), ModelAt(60), ModelAt(100)});
  m_cpt.SetFadeParameters(500.0f, 600.0f);
  AddProjector(10, 40, 70);
  CWorldRenderNode& node = *m_cpt.GetRenderNode();
  const uint32_t frame = QelGL::RenderContext::gCurrentFrameNumber;
  // A frame number no earlier report used.
  QelGL::RenderContext::gCurrentFrameNumber = 0x7E57F00D;
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  for (int i = 0; i < CDrawContext::kMaxCommands - 2; ++i) ASSERT_NE(m_context.AllocateEmptyDrawCommand(), nullptr);
  OSHostSetVerbose(true);
  testing::internal::CaptureStderr();
  node.Draw(m_context);
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kFirstModelBin), 1);
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kOtherModelsBin), 1);
  // Nothing left: no model and no projector pass is filed, and the frame has been told already.
  node.Draw(m_context);
  node.DrawProjectors(m_context, &m_cpt);
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kFirstModelBin), 1);
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kOtherModelsBin), 1);
  EXPECT_EQ(m_context.GetNumCommands(CWorldRenderNode::kProjectorSetupBin), 0);
  EXPECT_TRUE(Passes().empty());
  const std::string oneFrame = testing::internal::GetCapturedStderr();
  // The next frame is told again.
  ++QelGL::RenderContext::gCurrentFrameNumber;
  testing::internal::CaptureStderr();
  node.Draw(m_context);
  const std::string nextFrame = testing::internal::GetCapturedStderr();
  OSHostSetVerbose(false);
  // What was filed still runs.
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(m_cpt.GetLastDrawnFrame(), 0x7E57F00Eu);
  QelGL::RenderContext::gCurrentFrameNumber = frame;
  const auto reports = [](const std::string& text) {
    int n = 0;
    for (size_t at = text.find("no free draw command"); at != std::string::npos;
         at = text.find("no free draw command", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(reports(oneFrame), 1) << oneFrame;
  EXPECT_NE(oneFrame.find("CWorldRenderNode"), std::string::npos) << oneFrame;
  EXPECT_EQ(reports(nextFrame), 1) << nextFrame;
}

}  // namespace

// The materials read "Compartment::Lights" as records of eight floats, light k at 32 x k bytes.
TEST(LightBlock, LightsAreRecordsOfEightFloatsWhereTheBlockStarts) {
  CLightCache::CLightBlock block;
  block.AddLight(CVector3(300, -5, 128), CVector3(1, 2, 3), 40);
  block.AddLight(CVector3(1, 2, 3), CVector3(4, 5, 6), 7);
  const auto* words = reinterpret_cast<const float*>(&block);
  const float expected[16] = {255, 0, 128, 40, 1, 2, 3, 1, 1, 2, 3, 7, 4, 5, 6, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(words[i], expected[i]) << "word " << i;
  for (int i = 0; i < 20; ++i) block.AddLight(CVector3(0, 0, 0), CVector3(0, 0, 0), 1);
  EXPECT_EQ(block.GetNumLights(), CLightCache::CLightBlock::kMaxLights);
}
