// The display services other parts call: the projectors' and the lights' engine variables and
// the off-axis viewport projection.
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/animobjirraddatapatchmgr.h"
#include "display/light.h"
#include "display/lightblocks_local.h"
#include "display/projector.h"
#include "display/viewportshear_local.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx_host.h"
#include "system/alloc.h"

namespace {

// The block comes back zero-filled, and the allocation's name is ignored.
void* ServicesHeapAllocate(uint32_t size, const char*) { return std::calloc(1, size); }
void ServicesHeapFree(void* memory, uint32_t) { std::free(memory); }

// The graphics library's memory from the C heap for the length of a test.
struct HeapHooks {
  // Both hooks are swapped together, because a block taken with calloc has to go back through
  // free. The object must therefore outlive every graphics object made while it exists.
  HeapHooks() {
    QelGL::Device::SetNewOverride(ServicesHeapAllocate);
    QelGL::Device::SetDeleteOverride(ServicesHeapFree);
  }
  ~HeapHooks() {
    QelGL::Device::SetNewOverride(QelGLInternal::DefaultMalloc);
    QelGL::Device::SetDeleteOverride(QelGLInternal::DefaultFree);
  }
};

// The lookup yields an untyped pointer and the cast is unchecked, so T has to match what was
// registered under the name. An unknown name only records a failure and the test carries on, so
// callers compare the result or assert on it before reading through it.
template <typename T>
T* Variable(const char* name) {
  bool found = false;
  void* data = QelGL::DynamicLoader::GetRegisteredVar(name, found);
  EXPECT_TRUE(found) << name;
  return static_cast<T*>(data);
}

class EngineVariableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();  // texture images come from the core memory manager
    m_device.Init();
  }
  // Declared ahead of the device so that the hooks are in place when it is constructed and, since
  // members are destroyed in reverse order, still in place when it is destroyed.
  HeapHooks m_hooks;
  QelGL::Device m_device;
};

TEST_F(EngineVariableTest, ProjectorVariablesLiveFromFixUpToShutdown) {
  CProjector::FixupData();
  // No projector set up yet: white at strength 0, an identity matrix and an empty shared texture
  // object that the first projector's pass points at its image.
  const float* info = Variable<float>("CProjector::ProjectionInfo");
  ASSERT_EQ(info, g_ProjInfo);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(info[i], i < 3 ? 1.0f : 0.0f) << "info " << i;
  const float* matrix = Variable<float>("gQRVProjectorMatrix");
  ASSERT_NE(matrix, nullptr);
  // In a flat run of 16 elements, i % 5 == 0 picks 0, 5, 10 and 15, the diagonal of a 4x4 matrix,
  // whether it is stored by rows or by columns.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
  auto* texture = Variable<QelGL::TAR>("gQRV3ProjectorTexture");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture, CProjector::g_QRV3ProjectionTexture);
  EXPECT_EQ(texture->GetShape(), nullptr);

  CProjector::FixupData();  // the next level, its shutdown skipped: one entry of each name
  EXPECT_EQ(Variable<QelGL::TAR>("gQRV3ProjectorTexture"), CProjector::g_QRV3ProjectionTexture);

  CProjector::Shutdown();
  EXPECT_EQ(CProjector::g_QRV3ProjectionTexture, nullptr);
  for (const char* name : {"CProjector::ProjectionInfo", "gQRV3ProjectorTexture", "gQRVProjectorMatrix"}) {
    // Starts as true so that the check below passes only if the lookup itself writes false.
    bool found = true;
    QelGL::DynamicLoader::GetRegisteredVar(name, found);
    EXPECT_FALSE(found) << name;
  }
}

TEST_F(EngineVariableTest, LightBlocksAndNormalMatricesArePublishedAtStartUp) {
  CLight::InitClass();
  struct Case {
    const char* name;
    const void* block;
  } cases[] = {{"g_pQRVIrradLightBlock", &g_QRVIrradLightBlock},
               {"g_pQRVCharacterAlpha", g_QRVCharacterAlpha},
               {"g_pQRVLightBlock", &g_QRVLightBlock},
               {"pNrmMatrices", AnimObjIrradDataPatchMgr::s_pNrmMatrices}};
  for (const Case& c : cases) {
    bool found = false;
    // The addresses are compared, so the registered variable has to be the engine's own block and
    // not a copy with equal contents.
    EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar(c.name, found), c.block) << c.name;
    EXPECT_TRUE(found) << c.name;
  }
  ASSERT_NE(AnimObjIrradDataPatchMgr::s_pDataPatchMgr, nullptr);
  for (int m = 0; m < AnimObjIrradDataPatchMgr::kNumMatrices; ++m)
    for (int i = 0; i < 16; ++i) EXPECT_EQ(AnimObjIrradDataPatchMgr::s_pNrmMatrices[m][i], i % 5 == 0 ? 1.0f : 0.0f);
  // The block is read as one flat run of 28 floats from its first vector.
  const float* hardware = &g_QRVLightBlock.m_vectors[0][0];
  for (int i = 0; i < 28; ++i) EXPECT_EQ(hardware[i], 0.0f) << i;
}

TEST(ViewPortShearTest, WritesBothProjections) {
  // Must come before the device, so that it is destroyed after it.
  HeapHooks hooks;
  QelGL::Device device;
  device.Init();
  QelGL::RenderContext* screen = device.NewRenderContext();
  QelGL::ViewPort* v = screen->NewViewPort();
  v->SetShape(0, 0, 640, 448, 0, 1);
  v->SetPerspective(70.0f, 1.2f, 1.0f, 500.0f);
  // The log is emptied and switched on just around the call under test, so its last entry can only
  // come from there.
  GXHostClearCallLog();
  GXHostSetCallLog(true);
  SetViewPortShearProjection(*v, 0.25f, -0.125f);
  GXHostSetCallLog(false);
  const QelGLInternal::ViewPortPrivate& p = v->GetPrivate();
  // The horizontal shear is stored negated, 0.25 becoming -0.25, while the vertical one keeps its
  // sign. These fractions are exact in binary, so the comparison needs no tolerance.
  EXPECT_EQ(p.gxProjection[0][2], -0.25f);
  EXPECT_EQ(p.gxProjection[1][2], -0.125f);
  // The two matrices are transposes of each other: element [r][c] of the GX one is m[c][r] of the
  // library's.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(p.projection.m[c][r], p.gxProjection[r][c]) << r << ", " << c;
  ASSERT_FALSE(GXHostCallLog().empty());
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the entry begins with this text.
  EXPECT_EQ(GXHostCallLog().back().rfind("GXSetProjectionv(0, ", 0), 0u) << "loaded at once, perspective";
  GXHostClearCallLog();

  // This call only stores the two shear values; the matrix still holds the -0.25 written by the
  // earlier call.
  SetViewPortShear(*v, 3.0f, 4.0f);
  EXPECT_EQ(p.shear[0], 3.0f);
  EXPECT_EQ(p.shear[1], 4.0f);
  EXPECT_EQ(p.gxProjection[0][2], -0.25f) << "the projection is left alone";
}

}  // namespace
