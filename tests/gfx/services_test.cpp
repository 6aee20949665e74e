// The renderer's services other parts call: the object fades, the engine variables the world
// models bind to.
#include <gtest/gtest.h>

#include "gfx/envmap.h"
#include "gfx/fog.h"
#include "gfx/objectfademanager.h"
#include "gfx/psmanager.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx_host.h"
#include "system/alloc.h"

namespace {

// Checks an object fade's clock and alpha, then the textures and parameters that the dynamic
// loader hands out by name, then what a request for a particle effect records. The fade tests set
// a base alpha if they need one, start a fade, pass elapsed seconds to Update and read the
// results. The delay is a fraction of the duration, and the blend runs in the time after it. The
// variable tests need the allocator and a device before a class registers its textures, which
// their fixture sets up.
TEST(ObjectFadeManagerTest, FadeValues) {
  struct Step {
    const char* what;
    int fade;  // 0 none, 1 in, 2 out
    // With duration 4 and delay 0.5 the blend runs from second 2 to second 4, so 3 elapsed seconds
    // give (3 - 2) / (4 - 2) = 0.5.
    float duration, delay, elapsed;
    float value;
    // False while a fade waits in its delay and once a fade-in is over. A fade-out past its end
    // still reports true, with its value held at 0.
    bool fading;
    bool done;
  } steps[] = {
      {"idle", 0, 0, 0, 0, 1.0f, false, false},
      {"in, half way", 1, 2, 0, 1, 0.5f, true, false},
      {"out, half way", 2, 2, 0, 1, 0.5f, true, false},
      {"in, within its delay", 1, 4, 0.5f, 1, 0.0f, false, false},
      {"in, half way after the delay", 1, 4, 0.5f, 3, 0.5f, true, false},
      {"out, within its delay", 2, 4, 0.5f, 2, 1.0f, false, false},
      {"out, past its end clamps at 0", 2, 2, 0, 5, 0.0f, true, true},
      {"in, past its end is idle again", 1, 2, 0, 3, 1.0f, false, true},
      {"out with all of it delay", 2, 2, 1, 3, 0.0f, true, true},
  };
  // A new manager for each row keeps state and clock from carrying over. A row with fade 0 starts
  // nothing and expects the idle value 1.
  for (const Step& s : steps) {
    CObjectFadeManager fade;
    if (s.fade == 1) fade.StartFadeIn(s.duration, s.delay);
    if (s.fade == 2) fade.StartFadeOut(s.duration, s.delay);
    fade.Update(s.elapsed);
    EXPECT_FLOAT_EQ(fade.FadeValue(), s.value) << s.what;
    EXPECT_EQ(fade.AreFading(), s.fading) << s.what;
    EXPECT_EQ(fade.Done(), s.done) << s.what;
  }
}

TEST(ObjectFadeManagerTest, AStartZeroesTheElapsedTime) {
  CObjectFadeManager fade;
  fade.StartFadeOut(2, 0);
  fade.Update(1.5f);
  fade.StartFadeIn(2, 0);
  EXPECT_FLOAT_EQ(fade.FadeValue(), 0.0f);
  EXPECT_EQ(fade.GetState(), CObjectFadeManager::FADE_IN);
}

// One clock per fade, advanced step by step: d = 2 seconds, the delay fraction 0 or 0.5.
TEST(ObjectFadeManagerTest, ClockOverTimeForBothDirectionsAndDelays) {
  struct Point {
    float time, value;
    // halfDone is measured over the blend, not the whole duration. With 2 seconds and half of it
    // delay the middle is at 1.5, so 1.25 is still false although more than half of the duration
    // has gone.
    bool fading, halfDone;
  };
  struct Fade {
    const char* what;
    bool in;
    float delay, base;
    Point points[4];
  } fades[] = {
      {"in, no delay",
       true,
       0.0f,
       1.0f,
       {{0.5f, 0.25f, true, false}, {1.5f, 0.75f, true, true}, {1.9f, 0.95f, true, true}, {2.5f, 1.0f, false, true}}},
      {"out, no delay",
       false,
       0.0f,
       1.0f,
       {{0.5f, 0.75f, true, false}, {1.5f, 0.25f, true, true}, {1.9f, 0.05f, true, true}, {2.5f, 0.0f, true, true}}},
      {"in, half delay",
       true,
       0.5f,
       1.0f,
       {{0.5f, 0.0f, false, false},
        {1.25f, 0.25f, true, false},
        {1.75f, 0.75f, true, true},
        {2.5f, 1.0f, false, true}}},
      {"out, half delay",
       false,
       0.5f,
       1.0f,
       {{0.5f, 1.0f, false, false}, {1.25f, 0.75f, true, false}, {1.75f, 0.25f, true, true}, {2.5f, 0.0f, true, true}}},
      {"out, half delay, base 0.5",
       false,
       0.5f,
       0.5f,
       {{0.5f, 0.5f, false, false},
        {1.25f, 0.375f, true, false},
        {1.75f, 0.125f, true, true},
        {2.5f, 0.0f, true, true}}},
  };
  for (const Fade& f : fades) {
    CObjectFadeManager fade;
    // The base multiplies the blend: with base 0.5, a delayed fade-out at 1.25 seconds has three
    // quarters left and gives 0.5 * 0.75 = 0.375.
    fade.SetAlphaBase(f.base);
    if (f.in)
      fade.StartFadeIn(2.0f, f.delay);
    else
      fade.StartFadeOut(2.0f, f.delay);
    float now = 0.0f;
    for (const Point& p : f.points) {
      // Points hold the time since the start, but Update takes the time since the last call. The
      // delayed fades therefore pass 0.5, 0.75, 0.5 and 0.75.
      fade.Update(p.time - now);
      now = p.time;
      EXPECT_NEAR(fade.FadeValue(), p.value, 1e-5f) << f.what << " at " << p.time;
      EXPECT_EQ(fade.AreFading(), p.fading) << f.what << " at " << p.time;
      EXPECT_EQ(fade.HalfDone(), p.halfDone) << f.what << " at " << p.time;
    }
    // A fade-in switches itself off once it is over; a fade-out stays.
    EXPECT_EQ(fade.GetState(), f.in ? CObjectFadeManager::FADE_NONE : CObjectFadeManager::FADE_OUT) << f.what;
  }
}

// With no fade running FadeValue is the base itself, so both reads must show the limited number.
TEST(ObjectFadeManagerTest, AlphaBaseIsLimitedToZeroToOne) {
  CObjectFadeManager fade;
  EXPECT_FLOAT_EQ(fade.GetAlphaBase(), 1.0f);
  const struct { float set, got; } cases[] = {{1.5f, 1.0f}, {-0.25f, 0.0f}, {0.4f, 0.4f}};
  for (const auto& c : cases) {
    fade.SetAlphaBase(c.set);
    EXPECT_FLOAT_EQ(fade.GetAlphaBase(), c.got) << c.set;
    EXPECT_FLOAT_EQ(fade.FadeValue(), c.got) << c.set;
  }
}

// Blends of no length: a delay of the whole duration, or no duration. The alpha holds until the
// clock passes the delay, then jumps.
TEST(ObjectFadeManagerTest, ABlendOfNoLengthJumpsOnceTheClockPassesTheDelay) {
  const struct {
    const char* what;
    float duration, delay;
    // With duration 2 and delay 1 the blend begins and ends at second 2: exactly 2.0 still holds
    // the starting alpha, and 2.1 has jumped to the end.
    float before, at, after;  // elapsed times
  } cases[] = {{"delay 1", 2.0f, 1.0f, 1.0f, 2.0f, 2.1f}, {"no duration", 0.0f, 0.0f, 0.0f, 0.0f, 0.1f}};
  for (const auto& c : cases) {
    for (bool in : {true, false}) {
      CObjectFadeManager fade;
      in ? fade.StartFadeIn(c.duration, c.delay) : fade.StartFadeOut(c.duration, c.delay);
      // The alpha a fade starts from, 0 going in and 1 going out. The end is the opposite, 1 -
      // hold.
      const float hold = in ? 0.0f : 1.0f;
      fade.Update(c.before);
      EXPECT_FLOAT_EQ(fade.FadeValue(), hold) << c.what << ", in " << in;
      fade.Update(c.at - c.before);
      EXPECT_FLOAT_EQ(fade.FadeValue(), hold) << c.what << ", in " << in << ": not past the delay yet";
      fade.Update(c.after - c.at);
      EXPECT_FLOAT_EQ(fade.FadeValue(), 1.0f - hold) << c.what << ", in " << in;
      EXPECT_TRUE(fade.Done()) << c.what;
    }
  }
}

// HalfDone and Done read the clock alone: updates while no fade runs leave them as the last fade
// left them.
TEST(ObjectFadeManagerTest, UpdatesWhileIdleLeaveTheLastFadesClock) {
  CObjectFadeManager fresh;
  fresh.Update(5.0f);
  EXPECT_FALSE(fresh.Done()) << "no fade yet";
  EXPECT_FALSE(fresh.HalfDone());

  CObjectFadeManager fade;
  fade.SetAlphaBase(0.5f);
  fade.StartFadeIn(4.0f, 0.0f);
  // Half a second past the end the fade-in has switched to FADE_NONE, so the value read from here
  // on is the base, 0.5.
  fade.Update(4.5f);
  ASSERT_EQ(fade.GetState(), CObjectFadeManager::FADE_NONE);
  for (int i = 0; i < 3; ++i) fade.Update(10.0f);
  EXPECT_TRUE(fade.Done());
  EXPECT_TRUE(fade.HalfDone());
  EXPECT_FLOAT_EQ(fade.FadeValue(), 0.5f);
  // A new fade starts its own clock from 0.
  fade.StartFadeOut(30.0f, 0.0f);
  // The idle updates added up to 30 seconds, the length of this fade. A clock that still held them
  // would read as done, while one started from 0 has 20 of 30 seconds left.
  fade.Update(10.0f);
  EXPECT_FALSE(fade.HalfDone());
  EXPECT_FALSE(fade.Done());
  EXPECT_NEAR(fade.FadeValue(), 0.5f * (2.0f / 3.0f), 1e-5f);
}

// Gives back the registered address itself, so a test can compare it with the class's own static
// and know that the name leads to the live object. The cast is unchecked: T must be the type that
// was registered. An unknown name records a failure and the test goes on.
template <typename T>
T* Variable(const char* name) {
  bool found = false;
  void* data = QelGL::DynamicLoader::GetRegisteredVar(name, found);
  EXPECT_TRUE(found) << name;
  return static_cast<T*>(data);
}

class EngineVariableTest : public ::testing::Test {
 protected:
  // Images and texture references come from the core memory manager; the static ones stay.
  void SetUp() override {
    mallocinit();
    m_device = new QelGL::Device();
    m_device->Init();
  }
  void TearDown() override { delete m_device; }
  QelGL::Device* m_device = nullptr;
};

TEST_F(EngineVariableTest, FogAndSplayTexturesAreRegistered) {
  CFog::InitClass();
  EXPECT_EQ(Variable<float>("CFog::fogParams"), CFog::s_FogParams);
  ASSERT_NE(CFog::s_FogTexture.GetTAR(), nullptr);
  EXPECT_EQ(Variable<QelGL::TAR>("CFog::fogTexture"), CFog::s_FogTexture.GetTAR());
  EXPECT_EQ(CFog::s_FogTexture.GetTAR()->ClampModeU(), 0);
  EXPECT_EQ(CFog::s_FogTexture.GetTAR()->FilterMode(), 2);
  // The fogs share one texture, a row each, and v steps by an eighth: fog 3 expects row 3 and v
  // 0.375.
  for (int i = 0; i < CFog::kNumFogs; ++i) {
    EXPECT_EQ(g_fog[i].m_textureRow, i);
    EXPECT_FLOAT_EQ(g_fog[i].m_textureV, 0.125f * float(i));
  }

  CEnvmap::InitClass();
  QelGL::TAR* tar = Variable<QelGL::TAR>("CEnvmap::pSplayTexture");
  ASSERT_NE(tar, nullptr);
  EXPECT_EQ(tar, CEnvmap::s_pSplayTextureTAR);
  EXPECT_EQ(tar->GetShape(), CEnvmap::s_pSplayTextureShape);
  EXPECT_EQ(tar->ClampModeU(), 2);
  EXPECT_EQ(tar->FilterMode(), 2);
  // Getting the same pointer after a second InitClass shows that what was bound to the name
  // earlier stays valid.
  CEnvmap::InitClass();
  EXPECT_EQ(Variable<QelGL::TAR>("CEnvmap::pSplayTexture"), tar) << "made once";
}

// The effect stand-ins keep what they were asked: a particle effect asked for by definition, the
// shadows' set-up.
TEST(EffectStandInsTest, ParticleEffects) {
  // The counter is static and is not reset here, so the test counts from the value it finds.
  const int creates = CPSManager::s_numCreateCalls;
  EXPECT_EQ(CPSManager::Create(0x1234u, true), nullptr);  // no particle definitions yet
  EXPECT_EQ(CPSManager::s_numCreateCalls, creates + 1);
  EXPECT_EQ(CPSManager::s_lastEffectKey, 0x1234u);
  EXPECT_TRUE(CPSManager::s_lastAddToScene);
}

}  // namespace
