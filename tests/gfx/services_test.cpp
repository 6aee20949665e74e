// The renderer's services other parts call: the object fades, the engine variables the world
// models bind to and single steps of material animations.
#include <gtest/gtest.h>

#include <cstdlib>

#include "corelib/byteorder.h"
#include "gfx/envmap.h"
#include "gfx/fog.h"
#include "gfx/materialanim.h"
#include "gfx/objectfademanager.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx_host.h"

namespace {

void* HeapAllocate(uint32_t size, const char*) { return std::calloc(1, size); }
void HeapFree(void* memory, uint32_t) { std::free(memory); }

// The graphics library's memory from the C heap for the length of a test.
struct HeapHooks {
  HeapHooks() {
    QelGL::Device::SetNewOverride(HeapAllocate);
    QelGL::Device::SetDeleteOverride(HeapFree);
  }
  ~HeapHooks() {
    QelGL::Device::SetNewOverride(QelGLInternal::DefaultMalloc);
    QelGL::Device::SetDeleteOverride(QelGLInternal::DefaultFree);
  }
};

TEST(ObjectFadeManagerTest, FadeValues) {
  struct Step {
    const char* what;
    int fade;  // 0 none, 1 in, 2 out
    float duration, delay, elapsed;
    float value;
    bool fading;
  } steps[] = {
      {"idle", 0, 0, 0, 0, 1.0f, false},
      {"in, half way", 1, 2, 0, 1, 0.5f, true},
      {"out, half way", 2, 2, 0, 1, 0.5f, true},
      {"in, within its delay", 1, 4, 0.5f, 1, 0.0f, false},
      {"in, half way after the delay", 1, 4, 0.5f, 3, 0.5f, true},
      {"out, within its delay", 2, 4, 0.5f, 2, 1.0f, false},
      {"out, past its end clamps at 0", 2, 2, 0, 5, 0.0f, true},
      {"in, past its end is idle again", 1, 2, 0, 3, 1.0f, false},
      {"out with all of it delay", 2, 2, 1, 3, 0.0f, true},
  };
  for (const Step& s : steps) {
    CObjectFadeManager fade;
    if (s.fade == 1) fade.StartFadeIn(s.duration, s.delay);
    if (s.fade == 2) fade.StartFadeOut(s.duration, s.delay);
    fade.Update(s.elapsed);
    EXPECT_FLOAT_EQ(fade.FadeValue(), s.value) << s.what;
    EXPECT_EQ(fade.AreFading(), s.fading) << s.what;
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

template <typename T>
T* Variable(const char* name) {
  bool found = false;
  void* data = QelGL::DynamicLoader::GetRegisteredVar(name, found);
  EXPECT_TRUE(found) << name;
  return static_cast<T*>(data);
}

class EngineVariableTest : public ::testing::Test {
 protected:
  void SetUp() override { m_device.Init(); }
  HeapHooks m_hooks;
  QelGL::Device m_device;
};

TEST_F(EngineVariableTest, FogParamsAndRamp) {
  CFog::InitClass();
  float* params = Variable<float>("CFog::fogParams");
  ASSERT_EQ(params, CFog::fogParams);
  ASSERT_NE(CFog::fogTexture, nullptr);
  EXPECT_EQ(Variable<QelGL::TAR>("CFog::fogTexture"), &CFog::fogTexture->GetTAR());

  CFog& fog = g_fog[2];
  fog.SetStart(10.0f);
  fog.SetEnd(50.0f);
  fog.SetColor(200, 100, 50, 255);
  fog.UpdateSettings(0.0f);
  EXPECT_FLOAT_EQ(params[0], -1.0f / 40.0f);
  EXPECT_FLOAT_EQ(params[1], 10.0f / 40.0f);
  EXPECT_FLOAT_EQ(params[2], 0.25f) << "row of fog 2";
  uint8_t texel[4];
  CFog::fogTexture->GetTexel(7, 2, texel);
  EXPECT_EQ(texel[0], 200);
  EXPECT_EQ(texel[2], 50);
  EXPECT_EQ(texel[3], 255) << "full fog at the end";
  CFog::fogTexture->GetTexel(0, 2, texel);
  EXPECT_EQ(texel[3], 0) << "no fog at the start";

  struct Range {
    float start, end, scale;
  } ranges[] = {{5.0f, 5.001f, 0.0f}, {5.0f, 5.0f, 0.0f}, {5.0f, 4.0f, 0.0f}, {0.0f, 0.002f, -500.0f}};
  for (const Range& r : ranges) {
    fog.SetStart(r.start);
    fog.SetEnd(r.end);
    fog.UpdateSettings(0.0f);
    EXPECT_NEAR(params[0], r.scale, 0.5f) << r.start << " to " << r.end;
    EXPECT_FLOAT_EQ(params[1], -r.start * params[0]);
  }

  CFog::Enable();
  EXPECT_EQ(params[3], 1.0f);
  CFog::Disable();
  EXPECT_EQ(params[3], 0.0f);
}

TEST_F(EngineVariableTest, SplayTexels) {
  CEnvmap::InitClass();
  ASSERT_NE(CEnvmap::pSplayTexture, nullptr);
  QelGL::TAR* tar = Variable<QelGL::TAR>("CEnvmap::pSplayTexture");
  EXPECT_EQ(tar, &CEnvmap::pSplayTexture->GetTAR());
  EXPECT_EQ(tar->ClampModeU(), 2);
  EXPECT_EQ(tar->FilterMode(), 2);
  const uint8_t steps[4] = {0, 85, 170, 255};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      uint8_t t[4];
      CEnvmap::pSplayTexture->GetTexel(i, j, t);
      EXPECT_EQ(t[0], steps[j]);
      EXPECT_EQ(t[1], steps[i]);
      EXPECT_EQ(t[2], steps[j]);
      EXPECT_EQ(t[3], 255);
    }
  CEnvmap::InitClass();
  EXPECT_EQ(Variable<QelGL::TAR>("CEnvmap::pSplayTexture"), tar) << "made once";
}

TEST(MaterialAnimTest, StepForwardMovesOneKeyAndWrapsAtTheKeyCount) {
  uint8_t record[72] = {};
  corelib::StoreBE<int32_t>(record + 40, 3);  // key frames
  const MaterialAnim anim(record);
  MaterialAnimState state = anim.CreateMaterialAnimState();
  const float expected[] = {1.0f, 2.0f, 0.0f, 1.0f};
  for (int frame = 0; frame < 4; ++frame) {
    anim.StepForward(frame + 10, state);
    EXPECT_EQ(state.m_position, expected[frame]) << "step " << frame;
    EXPECT_EQ(state.m_frame, frame + 10);
  }
  // No keys, or a damaged count: key 0.
  for (int32_t keys : {0, -4}) {
    corelib::StoreBE<int32_t>(record + 40, keys);
    anim.StepForward(20, state);
    EXPECT_EQ(state.m_position, 0.0f) << keys << " keys";
  }
}

}  // namespace
