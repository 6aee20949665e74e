// Irradiance light volumes: volumes written as level data, loaded through the property block,
// entered and left with priorities and cross-fades, and interpolated over their nodes.

#include "display/lightvolumemanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "ai_script/bsobject.h"
#include "display/light.h"
#include "display/screen.h"
#include "system/alloc.h"
#include "writers/propertyblock.h"

namespace {

using tools::IrradianceVolumeDef;

constexpr float kDefaultHarmonics[27] = {
    0.66269f,  0.66285f,  0.66354f,  0.098203f, 0.098225f, 0.09832f,  0.269067f, 0.268963f, 0.268522f,
    0.41964f,  0.419849f, 0.420737f, 0.636586f, 0.636616f, 0.636741f, 0.680259f, 0.680293f, 0.680441f,
    0.399568f, 0.399415f, 0.398774f, 0.55302f,  0.552836f, 0.552057f, 0.254618f, 0.254584f, 0.254441f,
};

// A node whose harmonics are all `value` and whose shadow colour is (r, r, r, 255).
IrradianceVolumeDef::Node Node(float x, float y, float value, uint8_t r = 0) {
  // The remaining fields keep the defaults of IrradianceVolumeDef::Node, so a node made here has
  // no children and lists no triangle until a test sets them.
  IrradianceVolumeDef::Node node;
  node.x = x, node.y = y;
  node.harmonics.fill(value);
  // The x component carries the node's value, so a test can read the blend weights back from the
  // shadow direction. The z component is the same in all these nodes and must come out of a blend
  // unchanged.
  node.shadowDir = {value, 0, -1};
  node.shadowColor = {r, r, r, 255};
  return node;
}

// With a single node the position has no influence on the result, so whatever At returns comes
// from the choice of volume and the state of the fade alone.
IrradianceVolumeDef OneNode(uint32_t priority, float seconds, float value) {
  IrradianceVolumeDef v;
  v.priority = priority;
  v.transitionTime = seconds;
  v.nodes = {Node(0, 0, value)};
  return v;
}

// The triangle (0, 0), (1, 0), (0, 1) with values 10, 20, 30; node 0 is the root and lists it.
IrradianceVolumeDef Triangle() {
  IrradianceVolumeDef v;
  v.nodes = {Node(0, 0, 10, 255), Node(1, 0, 20, 255), Node(0, 1, 30, 255)};
  // Node 1 hangs on the upper side of the root's x split, and node 2 on the upper side of node 1's
  // y split. Node 2 has the same x as the root, and such ties belong to the upper child.
  v.nodes[0].children[1] = 1;
  v.nodes[1].children[1] = 2;
  // Each node lists the same triangle, so the weights do not depend on which corner is nearest to
  // the query point.
  for (auto& node : v.nodes) node.triangles = {0, 1, 2};
  return v;
}

// Ticks of a game frame for a span of seconds.
float Ticks(float seconds) { return seconds / CScreen::m_sTickPerSecondInv; }

class LightVolumes : public ::testing::Test {
 protected:
  void TearDown() override {
    // The block goes last, after the property memory that was loaded from it. In a test that never
    // calls Load, m_block is still null here.
    BSFreeAllBSObject();
    FreePropertyMemory();
    ZNK_free(m_block);
  }
  // Writes the volumes as a level's property block and loads it.
  void Load(const std::vector<IrradianceVolumeDef>& volumes) {
    // Call this at most once in a test: a second call would overwrite m_block and the first block
    // would never be freed. A failing ASSERT in here only returns from Load, so the test body
    // would go on.
    tools::PropertyBlockWriter w;
    for (const auto& v : volumes) w.AddIrradianceVolume(v);
    const std::vector<uint8_t> bytes = w.Build();
    // The bytes move from the vector, which dies with this function, into memory from the engine's
    // allocator, because TearDown releases them with ZNK_free.
    m_block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    ASSERT_NE(m_block, nullptr);
    std::memcpy(m_block, bytes.data(), bytes.size());
    ASSERT_TRUE(LoadPropertyBPD(m_block, int(bytes.size()), nullptr, 0, false));
  }
  // Passing false asks for a fresh computation, so two calls in a row never see a reused result.
  // The height of 5 is arbitrary, since nodes have only x and y.
  float At(float x, float y, int k = 0) { return m.GetVolume(CVector3(x, y, 5.0f), false)[k]; }

  uint8_t* m_block = nullptr;
  CLightVolumeManager m;
};

TEST_F(LightVolumes, OutsideEveryVolumeTheDefaultTableApplies) {
  const float* h = m.GetVolume(CVector3(100, -40, 3), false);
  // The comparison is exact, so kDefaultHarmonics must hold the same floats as the engine's table,
  // not merely close ones.
  for (int k = 0; k < 27; ++k) EXPECT_EQ(h[k], kDefaultHarmonics[k]) << k;
  const BPDIrradianceVolume* def = CLight::GetDefaultLightVolume();
  EXPECT_EQ(def->m_numNodes, 1);
  EXPECT_EQ(def->m_transitionTime, 0.5f);
  EXPECT_EQ(g_NeutralIrradianceNode.m_harmonics[0], 1.0f);
  EXPECT_EQ(g_NeutralIrradianceNode.m_harmonics[3], 0.0f);
  EXPECT_EQ(g_NeutralIrradianceNode.m_shadowColor[3], 255);
}

TEST_F(LightVolumes, EqualPriorityPutsTheNewestOnTopAndLeavingFadesBack) {
  Load({OneNode(1, 1.0f, 1), OneNode(1, 2.0f, 3)});
  m.AddVolume(0);
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[0]);
  EXPECT_FALSE(m.IsFading());  // from no volume: at once
  EXPECT_EQ(At(0, 0), 1.0f);

  m.AddVolume(1);
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[1]);
  ASSERT_TRUE(m.IsFading());
  // A fade takes the transition time of the volume being entered, here 2 s, not the 1 s of the one
  // being left.
  EXPECT_EQ(m.GetTransitionDuration(), 2.0f);
  m.Update(Ticks(1.0f));
  EXPECT_NEAR(At(0, 0), 2.0f, 1e-4f);  // halfway between 1 and 3
  // Slightly more than the remaining second passes, so rounding in the tick conversion cannot
  // leave a sliver of the fade and the value can be compared exactly.
  m.Update(Ticks(1.01f));
  EXPECT_FALSE(m.IsFading());
  EXPECT_EQ(At(0, 0), 3.0f);

  m.RemoveVolume(1);
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[0]);
  ASSERT_TRUE(m.IsFading());
  EXPECT_EQ(m.GetTransitionDuration(), 1.0f);  // A's time
  EXPECT_EQ(m.GetTransitionTimeLeft(), 1.0f);
  // No time has passed since the fade began, so the volume just left still has the full weight.
  EXPECT_EQ(At(0, 0), 3.0f);

  m.RemoveVolume(0);
  EXPECT_EQ(m.GetTopVolume(), nullptr);
}

TEST_F(LightVolumes, ALowerPriorityVolumeStaysBelowWithoutAFade) {
  Load({OneNode(5, 1.0f, 1), OneNode(2, 1.0f, 3)});
  m.AddVolume(0);
  m.AddVolume(1);
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[0]);
  EXPECT_FALSE(m.IsFading());
  // Leaving a volume that is not on top changes nothing visible, so it must not start a fade
  // either.
  m.RemoveVolume(1);
  EXPECT_FALSE(m.IsFading());
  m.RemoveVolume(1);  // not active: nothing
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[0]);
}

TEST_F(LightVolumes, EnteringTwiceKeepsOneSlot) {
  Load({OneNode(1, 0, 1), OneNode(1, 0, 2)});
  m.AddVolume(1);
  m.AddVolume(0);
  m.AddVolume(1);  // already inside, below a volume of the same priority
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[0]);
  // One removal has to be enough. Had the second entry taken another slot, volume 1 would still be
  // active after both removals and the top would not be null.
  m.RemoveVolume(1);
  m.RemoveVolume(0);
  EXPECT_EQ(m.GetTopVolume(), nullptr);
}

TEST_F(LightVolumes, AnInterruptedFadeContinuesFromTheSameBlend) {
  Load({OneNode(1, 1.0f, 1), OneNode(1, 2.0f, 3), OneNode(1, 4.0f, 7)});
  m.AddVolume(0);
  m.AddVolume(1);
  m.Update(Ticks(1.4f));  // 30% of B's 2 s left
  ASSERT_NEAR(m.GetTransitionTimeLeft(), 0.6f, 1e-4f);
  m.AddVolume(2);
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[2]);
  EXPECT_EQ(m.GetTransitionDuration(), 4.0f);
  // The old fade had 30% left and 70% done. The new one swaps these shares, starting with 30% done
  // and 70% left, which is 2.8 s of its 4 s.
  EXPECT_NEAR(m.GetTransitionTimeLeft(), 4.0f * 0.7f, 1e-4f);
}

TEST_F(LightVolumes, AFifthVolumeAndBadIndicesAreIgnored) {
  Load({OneNode(1, 0, 1), OneNode(2, 0, 2), OneNode(3, 0, 3), OneNode(4, 0, 4), OneNode(9, 0, 9)});
  for (unsigned i = 0; i < 4; ++i) m.AddVolume(i);
  // Entering an active volume again takes no slot; the four slots are already filled by volumes 0
  // to 3.
  m.AddVolume(3);
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[3]);
  m.AddVolume(4);  // higher priority, but no slot is free
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[3]);
  m.RemoveVolume(3);
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[2]);
  m.AddVolume(5);       // past the level's volumes
  m.AddVolume(0xffff);  // a trigger's stray index
  m.RemoveVolume(70000);
  EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[2]);
  // The removal above freed a slot, so volume 3 can enter again and goes back to the top by its
  // priority.
  m.AddVolume(3);
  // Leaving from the top down uncovers the volumes in falling priority, which shows that the
  // ignored calls left no stray entry between them.
  for (unsigned i : {3u, 2u, 1u, 0u}) {
    EXPECT_EQ(m.GetTopVolume(), &g_pLightVolumes[i]);
    m.RemoveVolume(i);
  }
  EXPECT_EQ(m.GetTopVolume(), nullptr);
}

TEST_F(LightVolumes, CrossFadesAddShadowColoursBytewise) {
  IrradianceVolumeDef dark = OneNode(1, 1.0f, 1), light = OneNode(1, 1.0f, 3);
  dark.nodes[0].shadowColor = {101, 0, 0, 255};
  light.nodes[0].shadowColor = {201, 0, 0, 255};
  Load({dark, light});
  m.AddVolume(0);
  m.AddVolume(1);
  m.Update(Ticks(0.75f));  // a quarter of the old volume left
  (void)m.GetVolume(CVector3(0, 0, 0), true);
  // 201 × 0.75 → 150, 101 × 0.25 → 25; alpha 191 + 63 (each truncated).
  EXPECT_EQ(m.GetShadowColor().r, 175);
  EXPECT_EQ(m.GetShadowColor().a, 254);
  CVector3 dir;
  m.GetShadowDir(dir);
  // The direction is weighted like the colours: 3 × 0.75 + 1 × 0.25 = 2.5.
  EXPECT_NEAR(dir.x, 2.5f, 1e-4f);
  // During a fade no result is reused.
  m.Update(Ticks(0.3f));
  // Only 0.25 s of the fade was left, so 0.3 s ends it. The point is the same and reuse is
  // allowed, yet the blend of 2.5 from the call above must not come back.
  EXPECT_EQ(m.GetVolume(CVector3(0, 0, 0), true)[0], 3.0f);
}

TEST_F(LightVolumes, TrianglesGiveBarycentricWeightsInsideAndClosestPointWeightsOutside) {
  IrradianceVolumeDef tri = Triangle();
  Load({tri});
  m.AddVolume(0);
  struct Case {
    float x, y;
    float wA, wB, wC;
  };
  // With unit legs along the axes, a point inside has wB = x, wC = y and wA = 1 - x - y, so (0.1,
  // 0.6) gives 0.3, 0.1 and 0.6. A point outside gets the weights of the closest point on the
  // triangle: (1.5, 1.5) falls back to (0.5, 0.5).
  const Case cases[] = {
      {0.25f, 0.25f, 0.5f, 0.25f, 0.25f},  // inside
      {0.1f, 0.6f, 0.3f, 0.1f, 0.6f},      // inside
      {1.5f, 1.5f, 0.0f, 0.5f, 0.5f},      // beyond the long edge: its middle
      {3.0f, -1.0f, 0.0f, 1.0f, 0.0f},     // beyond corner B
      {-2.0f, -2.0f, 1.0f, 0.0f, 0.0f},    // beyond corner A
      {0.5f, -4.0f, 0.5f, 0.5f, 0.0f},     // below edge AB
      {-1.0f, 0.25f, 0.75f, 0.0f, 0.25f},  // left of edge AC
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(At(c.x, c.y), 10 * c.wA + 20 * c.wB + 30 * c.wC, 1e-4f) << c.x << "," << c.y;
    // This checks the table above rather than the manager: a row whose weights do not sum to one
    // would be a wrong expectation.
    EXPECT_NEAR(c.wA + c.wB + c.wC, 1.0f, 1e-6f);
  }

  PropVec2 a, b, cc, p;
  a.x = 0, a.y = 0, b.x = 1, b.y = 0, cc.x = 0, cc.y = 1;
  p.x = 1.5f, p.y = 1.5f;
  float distSq = 0, wA, wB, wC;
  EXPECT_FALSE(CLightVolumeManager::isPointInTriangle(distSq, wA, wB, wC, a, b, cc, p));
  // The distance is squared: from (1.5, 1.5) to the closest point (0.5, 0.5) it is 1 + 1 = 2.
  EXPECT_NEAR(distSq, 2.0f, 1e-5f);
  EXPECT_NEAR(wA + wB + wC, 1.0f, 1e-6f);
  p.x = 0.2f, p.y = 0.2f;
  EXPECT_TRUE(CLightVolumeManager::isPointInTriangle(distSq, wA, wB, wC, a, b, cc, p));
  // A triangle with all corners in one place answers that corner, without dividing by zero.
  p.x = 3, p.y = 3;
  EXPECT_FALSE(CLightVolumeManager::isPointInTriangle(distSq, wA, wB, wC, a, a, a, p));
  EXPECT_EQ(wA, 1.0f);
  // From (3, 3) to the shared corner at the origin: 9 + 9 = 18.
  EXPECT_EQ(distSq, 18.0f);
}

TEST_F(LightVolumes, ShadowColoursBlendInFixedPoint) {
  Load({Triangle()});
  m.AddVolume(0);
  (void)m.GetVolume(CVector3(1.0f / 3, 1.0f / 3, 0), false);
  // Thirds become 21845/65536 each: three 255s sum to 254, not 255.
  EXPECT_EQ(m.GetShadowColor().r, 254);
  CVector3 dir;
  m.GetShadowDir(dir);
  // Equal thirds of 10, 20 and 30 add up to 20.
  EXPECT_NEAR(dir.x, 20.0f, 1e-3f);
  EXPECT_NEAR(dir.z, -1.0f, 1e-5f);  // blended, not renormalised
}

TEST_F(LightVolumes, TwoNodeVolumesHoldTheEndValuesBeyondTheirEnds) {
  IrradianceVolumeDef line, same;
  line.nodes = {Node(0, 0, 10), Node(10, 0, 20)};
  same.nodes = {Node(4, 4, 10), Node(4, 4, 20)};
  Load({line, same});
  m.AddVolume(0);
  EXPECT_EQ(At(15, 3), 20.0f);
  EXPECT_EQ(At(-5, 0), 10.0f);
  // Only the position along the line counts: x = 2.5 is a quarter of the way, so 10 × 0.75 + 20 ×
  // 0.25 = 12.5, however far y lies from it.
  EXPECT_NEAR(At(2.5f, 7), 12.5f, 1e-5f);
  m.AddVolume(1);
  // This lets any fade from the first volume run out. On its own that volume would give 14 at x =
  // 4 and 19 at x = 9, so any remainder of it would show.
  m.Update(Ticks(1));
  EXPECT_EQ(At(4, 4), 10.0f);  // coincident nodes: the first node's values
  EXPECT_EQ(At(9, 1), 10.0f);
}

TEST_F(LightVolumes, ANearestNodeWithoutTrianglesGivesItsOwnValues) {
  IrradianceVolumeDef v;
  v.nodes = {Node(0, 0, 10), Node(10, 0, 20), Node(-1, 10, 30)};
  // Node 2 has x = -1, below the root's 0, and so becomes the lower child, while node 1 at x = 10
  // becomes the upper one.
  v.nodes[0].children[1] = 1;
  v.nodes[0].children[0] = 2;
  v.nodes[1].triangles = {0, 1, 2};
  Load({v});
  m.AddVolume(0);
  // The point lies inside the triangle that node 1 lists, where interpolation would give 13.1.
  // Only the nearest node's own list is consulted, so the result stays 10.
  EXPECT_EQ(At(1, 1), 10.0f);  // nearest is node 0, which lists nothing
  EXPECT_EQ(At(-1, 9), 30.0f);
  // The weights follow from the corners (0, 0), (10, 0) and (-1, 10): wC = 0.5 / 10 = 0.05, wB =
  // (9 + 0.05) / 10 = 0.905, and the remaining 0.045 goes to node 0.
  EXPECT_NEAR(At(9, 0.5f), 10 * 0.045f + 20 * 0.905f + 30 * 0.05f, 1e-4f);  // node 1's triangle
}

// A 2-D tree over the nodes: split on x at the root, then y, x ...; a node's lower child holds
// the nodes below its split value.
int BuildTree(std::vector<IrradianceVolumeDef::Node>& nodes, std::vector<int> items, int axis) {
  // An empty side yields -1, which marks a missing child.
  if (items.empty()) return -1;
  auto key = [&](int i) { return axis == 0 ? nodes[i].x : nodes[i].y; };
  // Only the list of indices is sorted. The nodes stay where they are, because children refer to
  // them by index.
  std::sort(items.begin(), items.end(), [&](int a, int b) { return key(a) < key(b); });
  // The loop below moves back from the median to the first node with the same key, so ties end up
  // in the upper child. For keys 1, 4, 4, 4, 9 it goes from index 2 to 1, leaving 1 below and 4,
  // 4, 9 above.
  size_t mid = items.size() / 2;
  while (mid > 0 && key(items[mid - 1]) == key(items[mid])) --mid;
  const int node = items[mid];
  nodes[node].children[0] = BuildTree(nodes, {items.begin(), items.begin() + mid}, axis ^ 1);
  nodes[node].children[1] = BuildTree(nodes, {items.begin() + mid + 1, items.end()}, axis ^ 1);
  return node;
}

TEST_F(LightVolumes, TheTreeSearchAgreesWithABruteForceSearch) {
  std::mt19937 rng(52);
  std::uniform_real_distribution<float> coord(-100, 100);
  IrradianceVolumeDef v;
  v.nodes.resize(300);
  // Rounding leaves at most 201 different x values for 300 nodes, so ties are certain to occur.
  for (auto& node : v.nodes) node.x = std::round(coord(rng)), node.y = coord(rng);  // ties in x
  std::vector<int> all(v.nodes.size());
  std::iota(all.begin(), all.end(), 0);
  // The root is a median and seldom node 0, so the volume has to be told where the tree starts.
  v.rootNode = uint16_t(BuildTree(v.nodes, all, 0));
  Load({v});
  const BPDIrradianceVolume& volume = g_pLightVolumes[0];
  const BPDIrradianceNode* nodes = volume.m_nodes.get();
  for (int q = 0; q < 2000; ++q) {
    CLightVolumeManager::FindNearestData data;
    data.volume = &volume;
    // The factor stretches the queries to ±130, so some of them fall outside the area the nodes
    // cover.
    data.point[0] = coord(rng) * 1.3f;
    data.point[1] = coord(rng) * 1.3f;
    // The search starts with the same 0 that BuildTree got for the root; a different start would
    // compare the wrong coordinate at each level.
    CLightVolumeManager::FindNearest(&data, &nodes[volume.m_rootNode], 0);
    float best = 3.4e38f;
    for (unsigned i = 0; i < volume.m_numNodes; ++i) {
      const float dx = data.point[0] - nodes[i].m_pos.x, dy = data.point[1] - nodes[i].m_pos.y;
      best = std::min(best, dx * dx + dy * dy);
    }
    ASSERT_NE(data.nearest, nullptr);
    // Distances are compared, not nodes, since two nodes can be equally near. The match is exact,
    // so both sides must compute dx * dx + dy * dy with the same float steps.
    ASSERT_EQ(data.bestDistSq, best) << q;
  }
}

TEST_F(LightVolumes, AReusedResultIsRecomputedOnceTheObjectHasMovedAway) {
  IrradianceVolumeDef line;
  line.nodes = {Node(0, 0, 0), Node(100, 0, 100)};
  Load({line});
  m.AddVolume(0);
  std::vector<int> recomputed;
  float last = -1;
  for (int frame = 0; frame <= 20; ++frame) {
    // The line runs from value 0 at x = 0 to 100 at x = 100, so a fresh value equals x, and value
    // - x is how far the object has moved since the last computation.
    const float x = 0.1f * frame;
    const float value = m.GetVolume(CVector3(x, 0, 0), true)[0];
    if (value != last) recomputed.push_back(frame);
    last = value;
    EXPECT_LT((value - x) * (value - x), 0.5f) << frame;
  }
  // A result is reused while the squared distance stays below 0.5. Seven steps give 0.49 and eight
  // give 0.64, so frames 8 and 16 compute anew. Frame 0 counts because last starts at -1.
  EXPECT_EQ(recomputed, (std::vector<int>{0, 8, 16}));
}

TEST_F(LightVolumes, AReusedResultFollowsEnteringTheFirstAndLeavingTheLastVolume) {
  Load({OneNode(1, 1.0f, 4)});
  const CVector3 still(2, 3, 0);
  EXPECT_EQ(m.GetVolume(still, true)[0], kDefaultHarmonics[0]);
  m.AddVolume(0);
  EXPECT_EQ(m.GetVolume(still, true)[0], 4.0f);
  // The volume has a transition time of 1 s, but leaving the last volume returns to the default
  // table at once, even though the point has not moved.
  m.RemoveVolume(0);
  EXPECT_EQ(m.GetVolume(still, true)[0], kDefaultHarmonics[0]);
}

TEST_F(LightVolumes, BadVolumeRecordsLeaveOnlyThatVolumeOut) {
  IrradianceVolumeDef good = Triangle(), badRoot = Triangle(), badCorner = Triangle(), cycle = Triangle(),
                      shared = Triangle(), empty;
  // A triangle volume has nodes 0 to 2, so index 3 is the first one past the end, both here and in
  // the corner list below.
  badRoot.rootNode = 3;
  badCorner.nodes[2].triangles = {0, 1, 3};
  // Node 2 points back to the root, which would send a tree search round in circles.
  cycle.nodes[2].children[0] = 0;
  shared.nodes[0].children[0] = 2;  // node 2 reached twice
  Load({badRoot, good, badCorner, cycle, shared, empty});
  // Rejected volumes still count, so the good one keeps index 1 and indices stored elsewhere in a
  // level do not shift.
  ASSERT_EQ(g_uNumLightVolumes, 6);
  for (unsigned i : {0u, 2u, 3u, 4u, 5u}) {
    // A rejected volume is left with no nodes, and AddVolume ignores a volume in that state.
    EXPECT_EQ(g_pLightVolumes[i].m_numNodes, 0) << i;
    m.AddVolume(i);
    EXPECT_EQ(m.GetTopVolume(), nullptr) << i;
  }
  EXPECT_EQ(g_pLightVolumes[1].m_numNodes, 3);
  m.AddVolume(1);
  EXPECT_NEAR(At(0.25f, 0.25f), 17.5f, 1e-4f);
}

}  // namespace
