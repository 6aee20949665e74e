// The graphics variables the UI models link against: registered by the font start-up, set by
// a rendering unit's draw, gone after the shut-down.
#include "uimovie/vyxvantfontmanager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/rendermethod.h"
#include "system/alloc.h"

namespace {

constexpr const char* kUiVariables[] = {"ColourModulator", "ColourTranslate", "rm_GouraudVyx", "rm_TextureVyx"};

void* Registered(const char* name) {
  bool found = false;
  void* data = QelGL::DynamicLoader::GetRegisteredVar(name, found);
  return found ? data : nullptr;
}

class VyxVantFontManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QelGLMaterials::ReferenceAll();
    mallocinit();
    m_device = new QelGL::Device();
    m_device->Init();
  }
  void TearDown() override {
    CVyxVantFontManager::Shutdown();
    delete m_device;
  }
  QelGL::Device* m_device = nullptr;
};

TEST_F(VyxVantFontManagerTest, TheFourNamesResolveAfterStartUpAndNoneAfterShutdown) {
  for (const char* name : kUiVariables) EXPECT_EQ(Registered(name), nullptr) << name;
  CVyxVantFontManager::InitializeFontsRF();
  for (const char* name : kUiVariables) EXPECT_NE(Registered(name), nullptr) << name;
  EXPECT_EQ(Registered("rm_GouraudVyx"), QelGL::RenderMethod::Find("GouraudVyx"));
  EXPECT_EQ(Registered("rm_TextureVyx"), QelGL::RenderMethod::Find("TextureVyx"));
  CVyxVantFontManager::Shutdown();
  for (const char* name : kUiVariables) EXPECT_EQ(Registered(name), nullptr) << name;
}

// A unit's draw sets the modulator to its colour scale with the alpha held at 1 and the offset
// to its colour offset; a new start-up begins from the modulator (1, 1, 1, 1) again.
TEST_F(VyxVantFontManagerTest, TheTransformVectorsAreWhatTheModelsRead) {
  CVyxVantFontManager::InitializeFontsRF();
  auto* modulator = static_cast<float*>(Registered("ColourModulator"));
  auto* translate = static_cast<float*>(Registered("ColourTranslate"));
  ASSERT_NE(modulator, nullptr);
  ASSERT_NE(translate, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(modulator[i], 1.0f);
  const float scale[4] = {0.5f, 0.25f, 1.0f, 1.5f}, offset[4] = {0.2f, 0, 0, 0.7f};
  for (int i = 0; i < 4; ++i) modulator[i] = i == 3 ? std::min(scale[i], 1.0f) : scale[i];
  std::copy(offset, offset + 4, translate);
  EXPECT_EQ(static_cast<float*>(Registered("ColourModulator"))[3], 1.0f);
  EXPECT_EQ(static_cast<float*>(Registered("ColourTranslate"))[0], 0.2f);
  CVyxVantFontManager::Shutdown();
  CVyxVantFontManager::InitializeFontsRF();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<float*>(Registered("ColourModulator"))[i], 1.0f);
}

}  // namespace
