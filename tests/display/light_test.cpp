// Animated lights and the per-object light block: key stepping, colour blends and the distance
// fade of an animated light, and the irradiance block a drawn object gets from its harmonics and
// the lights that reach it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "corelib/random.h"
#include "display/animlight.h"
#include "display/camera.h"
#include "display/lightblocks_local.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "testing/draw_context.h"

namespace {

constexpr float kTick = 0.016683351f;  // seconds per tick

// Key i lights objects with (10 + i, 20 + i, 30 + i, 1 + i) and the world with ten times that.
CColor4f Mult(int i) { return CColor4f{10.0f + i, 20.0f + i, 30.0f + i, 1.0f + i}; }
CColor4f Add(int i) { return CColor4f{100.0f + 10 * i, 200.0f + 10 * i, 250.0f, 10.0f + i}; }

CAnimLightDef Def(CAnimLightDef::EType type, CAnimLightDef::EFunction function, int count, float period,
                  float fadeStart = 1000.0f, float fadeEnd = 2000.0f, float noise = 0.0f) {
  return CAnimLightDef(type, 0, 5.0f, fadeStart, fadeEnd, function, period, period, noise, count, Mult(0), Add(0),
                       Mult(1), Add(1), Mult(2), Add(2), Mult(3), Add(3), Mult(4), Add(4));
}

void ExpectColor(const CColor4f& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

CMatrix At(float x, float y, float z) {
  CMatrix m;
  m.BuildTrans(CVector3(x, y, z));
  return m;
}

// An empty scene and destructor queue around each test; the scene's first camera at the origin.
class AnimLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MathFunSRandom(1234);
    CDestructorQueue::InitClass();
    CScene::Reset();
    CScene::AddCamera(&m_camera);
    m_camera.SetPosition(CVector3(0.0f, 0.0f, 0.0f));
  }
  void TearDown() override {
    CDestructorQueue::Clear();
    CScene::Reset();
  }

  // (from, to) after each of n frames of one tick.
  static std::vector<std::pair<int, int>> Keys(CAnimLight& light, int frames) {
    std::vector<std::pair<int, int>> keys;
    for (int i = 0; i < frames; ++i) {
      light.BeginUpdate(1.0f);
      keys.emplace_back(light.m_fromKey, light.m_toKey);
    }
    return keys;
  }

  CCamera m_camera;
};

TEST_F(AnimLightTest, OnceBlendsEachPairThenEndsWithoutItsFadeStep) {
  // Two ticks a key: the second frame of each pair is midway, alpha untouched by the blend.
  const CAnimLightDef def = Def(CAnimLightDef::Once, CAnimLightDef::Linear, 3, 2 * kTick, 1.0f, 2.0f);
  CAnimLight light(def);
  struct Frame {
    int from, to;
    float mid;  // the blend's mid-key: 0.5 is halfway from key 0 to key 1
  } frames[] = {{0, 1, 0.0f}, {0, 1, 0.5f}, {1, 2, 1.0f}, {1, 2, 1.5f}};
  for (const Frame& f : frames) {
    light.BeginUpdate(1.0f);
    ASSERT_EQ(std::make_pair(light.m_fromKey, light.m_toKey), std::make_pair(f.from, f.to)) << f.mid;
    ExpectColor(light.m_multColor, 10.0f + f.mid, 20.0f + f.mid, 30.0f + f.mid, 0.0f);
    ExpectColor(light.m_addColor, 100.0f + 10 * f.mid, 200.0f + 10 * f.mid, 250.0f, 0.0f);
  }
  EXPECT_EQ(light.m_markedForDestruction, 0);

  // Half faded by distance: only a frame that skips the fade keeps its colours.
  light.SetTMLocalToWorld(At(0.0f, 0.0f, 1.5f));
  light.m_multColor = CColor4f{7.0f, 7.0f, 7.0f, 0.0f};
  light.BeginUpdate(1.0f);
  EXPECT_EQ(light.m_markedForDestruction, 1);
  EXPECT_TRUE(CDestructorQueue::IsQueued(&light));
  ExpectColor(light.m_multColor, 7.0f, 7.0f, 7.0f, 0.0f);
  CDestructorQueue::Clear();
}

TEST_F(AnimLightTest, KeysStepByType) {
  const CAnimLightDef loop = Def(CAnimLightDef::Loop, CAnimLightDef::Step, 3, kTick);
  CAnimLight looping(loop);
  EXPECT_EQ(Keys(looping, 4), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 0}, {0, 1}}));

  const CAnimLightDef pingPong = Def(CAnimLightDef::PingPong, CAnimLightDef::Step, 3, kTick);
  CAnimLight bouncing(pingPong);
  std::vector<int> visited;
  for (const auto& k : Keys(bouncing, 6)) visited.push_back(k.first);
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 1, 0, 1}));

  const CAnimLightDef random = Def(CAnimLightDef::Random, CAnimLightDef::Step, 3, kTick);
  CAnimLight randomLight(random);
  std::set<int> seen;
  for (const auto& [from, to] : Keys(randomLight, 200)) {
    EXPECT_NE(from, to);
    EXPECT_TRUE(to >= 0 && to < 3) << to;
    seen.insert(to);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(AnimLightTest, ColourFunctionsBlendByTimeInPeriod) {
  // Four ticks a period: one tick in, a quarter of the way from key 0 to key 1.
  const CAnimLightDef linear = Def(CAnimLightDef::Loop, CAnimLightDef::Linear, 2, 4 * kTick);
  CAnimLight blended(linear);
  blended.BeginUpdate(1.0f);
  blended.BeginUpdate(1.0f);
  ExpectColor(blended.m_multColor, 10.25f, 20.25f, 30.25f, 0.0f);  // alpha untouched while blending
  ExpectColor(blended.m_addColor, 102.5f, 202.5f, 250.0f, 0.0f);
  // A frame long enough to pass the next period as well: the to-key whole, alpha included.
  blended.BeginUpdate(9.0f);
  blended.BeginUpdate(1.0f);
  ASSERT_EQ(blended.m_toKey, 0);
  ExpectColor(blended.m_multColor, Mult(0).r, Mult(0).g, Mult(0).b, Mult(0).a);
  ExpectColor(blended.m_addColor, Add(0).r, Add(0).g, Add(0).b, Add(0).a);

  const CAnimLightDef step = Def(CAnimLightDef::Loop, CAnimLightDef::Step, 2, 4 * kTick);
  CAnimLight stepped(step);
  stepped.BeginUpdate(3.0f);
  stepped.BeginUpdate(1.0f);
  ExpectColor(stepped.m_multColor, Mult(0).r, Mult(0).g, Mult(0).b, Mult(0).a);
}

// A zero period (time min and max 0) is over at once: every function gives the to-key, and a
// noisy blend does not divide zero by zero.
TEST_F(AnimLightTest, ZeroPeriodGivesTheToKey) {
  struct Case {
    CAnimLightDef::EFunction function;
    float alpha;  // only a whole-colour copy brings the key's alpha
  } cases[] = {{CAnimLightDef::Linear, Mult(1).a}, {CAnimLightDef::Step, Mult(1).a}, {CAnimLightDef::Noisy, 0.0f}};
  for (const Case& c : cases) {
    const CAnimLightDef def = Def(CAnimLightDef::Loop, c.function, 3, 0.0f, 1000.0f, 2000.0f, 50.0f);
    CAnimLight light(def);
    light.BeginUpdate(1.0f);
    ASSERT_EQ(light.m_toKey, 2) << c.function;
    ExpectColor(light.m_multColor, Mult(2).r, Mult(2).g, Mult(2).b,
                c.function == CAnimLightDef::Noisy ? 0.0f : Mult(2).a);
  }
}

TEST_F(AnimLightTest, ColourCountIsKeptWithinTheFiveSlots) {
  const CAnimLightDef seven = Def(CAnimLightDef::Loop, CAnimLightDef::Step, 7, kTick);
  EXPECT_EQ(seven.m_activeColorCount, 5);
  CAnimLight looping(seven);
  for (const auto& [from, to] : Keys(looping, 12)) EXPECT_TRUE(from < 5 && to < 5) << from << " " << to;

  // No key to blend to: a stepping type with one key holds key 0, and a one-shot never ends.
  for (int count : {0, 1}) {
    const CAnimLightDef single = Def(CAnimLightDef::Once, CAnimLightDef::Linear, count, kTick);
    EXPECT_EQ(single.m_activeColorCount, 1);
    CAnimLight light(single);
    Keys(light, 5);
    EXPECT_EQ(light.m_markedForDestruction, 0);
    ExpectColor(light.m_multColor, Mult(0).r, Mult(0).g, Mult(0).b, Mult(0).a);
  }
}

TEST_F(AnimLightTest, DefinitionKeepsFadeAndTimeInOrder) {
  const CAnimLightDef def(CAnimLightDef::Loop, 9, 1.0f, 50.0f, 30.0f, CAnimLightDef::Linear, 4.0f, 2.0f, 0.0f, 2,
                          Mult(0), Add(0), Mult(1), Add(1), Mult(2), Add(2), Mult(3), Add(3), Mult(4), Add(4));
  EXPECT_EQ(def.m_fadeStart, 30.0f);
  EXPECT_EQ(def.m_timeMin, 2.0f);
  ExpectColor(def.m_addColors[4], Add(4).r, Add(4).g, Add(4).b, Add(4).a);
}

TEST_F(AnimLightTest, FadeIsLinearInSquaredDistanceFromTheFirstCamera) {
  struct Case {
    float distance;
    float scale;
  } cases[] = {{5.0f, 1.0f}, {10.0f, 1.0f}, {15.0f, (400.0f - 225.0f) / 300.0f}, {20.0f, 0.0f}, {30.0f, 0.0f}};
  const CAnimLightDef def = Def(CAnimLightDef::Constant, CAnimLightDef::Linear, 1, kTick, 10.0f, 20.0f);
  for (const Case& c : cases) {
    CAnimLight light(def);
    light.SetTMLocalToWorld(At(c.distance, 0.0f, 0.0f));
    light.BeginUpdate(1.0f);
    ExpectColor(light.m_multColor, Mult(0).r * c.scale, Mult(0).g * c.scale, Mult(0).b * c.scale, Mult(0).a);
    ExpectColor(light.m_addColor, Add(0).r * c.scale, Add(0).g * c.scale, Add(0).b * c.scale, Add(0).a);
  }
}

// Two views: the colours follow the first camera in both, while each view tests visibility
// against its own camera, keeping a light at exactly the fade end.
TEST_F(AnimLightTest, SplitScreenFadesByTheFirstCameraAndTestsEachView) {
  CCamera second;
  second.SetPosition(CVector3(100.0f, 0.0f, 0.0f));
  CScene::AddCamera(&second);
  tools::TestDrawContext firstView(m_camera), secondView(second);
  const CAnimLightDef def = Def(CAnimLightDef::Constant, CAnimLightDef::Linear, 1, kTick, 10.0f, 20.0f);
  CAnimLight light(def);
  light.SetTMLocalToWorld(At(80.0f, 0.0f, 0.0f));
  light.BeginUpdate(1.0f);
  ExpectColor(light.m_multColor, 0.0f, 0.0f, 0.0f, Mult(0).a);
  EXPECT_FALSE(light.IsVisible(firstView));
  EXPECT_TRUE(light.IsVisible(secondView));  // exactly at the fade end
  light.SetTMLocalToWorld(At(79.9f, 0.0f, 0.0f));
  EXPECT_FALSE(light.IsVisible(secondView));
}

// ---- The light block

constexpr float kNeutral[27] = {1.0f, 1.0f, 1.0f};

void ExpectBlock(const QelGL::Irradiance& expected) {
  for (int row = 0; row < QelGL::Irradiance::kNumRows; ++row)
    for (int c = 0; c < QelGL::Irradiance::kNumChannels; ++c)
      EXPECT_NEAR(g_QRVIrradLightBlock.m_coeffs[row][c], expected.m_coeffs[row][c], 1e-6f) << row << "," << c;
}

class LightBlockTest : public AnimLightTest {
 protected:
  void SetUp() override {
    AnimLightTest::SetUp();
    m_context.SetActiveLights(m_active, &m_count);
  }
  // A light of radius 10 at (x, 0, 0) lighting objects with (51, 102, 255).
  void AddLight(CAnimLight& light, float x) {
    light.SetTMLocalToWorld(At(x, 0.0f, 0.0f));
    light.m_multColor = CColor4f{51.0f, 102.0f, 255.0f, 0.0f};
    m_active[m_count++] = &light;
  }

  const CAnimLightDef m_def = Def(CAnimLightDef::Constant, CAnimLightDef::Linear, 1, kTick);
  SceneNode* m_active[4] = {};
  int m_count = 0;
  tools::TestDrawContext m_context;
};

TEST_F(LightBlockTest, HarmonicsAloneGiveTheNeutralBlockAndAlpha) {
  CAnimLight light(m_def);
  AddLight(light, 1.0f);
  CLight::SetLightBlock(nullptr, CVector3(0.0f, 0.0f, 0.0f), 1.0f, &m_context, 0.25f, NO_DYNAMIC_LIGHTS);
  for (int row = 0; row < QelGL::Irradiance::kNumRows; ++row)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(g_QRVIrradLightBlock.m_coeffs[row][c], row == 0 && c < 3 ? 1.0f : 0.0f) << row << "," << c;
  for (float a : g_QRVCharacterAlpha) EXPECT_EQ(a, 0.25f);

  // Given harmonics go in as they are; no context means no lights.
  float harmonics[27];
  for (int i = 0; i < 27; ++i) harmonics[i] = 0.01f * i;
  CLight::SetLightBlock(harmonics, CVector3(0.0f, 0.0f, 0.0f), 1.0f, nullptr, 1.0f, USE_DYNAMIC_LIGHTS);
  QelGL::Irradiance expected;
  expected.InitByHarmonics(harmonics);
  ExpectBlock(expected);
}

TEST_F(LightBlockTest, LightsAreWeightedByTheGapAndAddedInListOrder) {
  // Object of radius 2 at the origin. Light a at 7: gap 5, half the light's radius away, so
  // k = 1 - 0.25. Light b at the centre: a zero direction with full weight. Light c at exactly
  // 10 + 2: nothing.
  CAnimLight a(m_def), b(m_def), c(m_def);
  AddLight(a, 7.0f);
  AddLight(b, 0.0f);
  AddLight(c, 12.0f);
  a.m_radius = b.m_radius = c.m_radius = 10.0f;
  CLight::SetLightBlock(nullptr, CVector3(0.0f, 0.0f, 0.0f), 2.0f, &m_context, 0.5f, USE_DYNAMIC_LIGHTS);

  QelGL::Irradiance expected;
  expected.InitByHarmonics(kNeutral);
  const float ka = 0.75f * 5.0f / 255.0f, kb = 5.0f / 255.0f;
  expected.UpdateByDirectionalLight(COORD4{1.0f, 0.0f, 0.0f, 1.0f}, COORD4{51.0f * ka, 102.0f * ka, 255.0f * ka, 0.5f});
  expected.UpdateByDirectionalLight(COORD4{0.0f, 0.0f, 0.0f, 1.0f}, COORD4{51.0f * kb, 102.0f * kb, 255.0f * kb, 0.5f});
  ExpectBlock(expected);
}

}  // namespace
