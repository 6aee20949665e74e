// The device's context list and current contexts, viewports on a context, and the allocation
// hooks every object goes through with its exact size.
#include "gfxlib/device.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfxlib/dynamicloader.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/texturerendercontext.h"
#include "gfxlib/viewport.h"
#include "platform/os/os.h"
#include "sizecheckinghooks.h"
#include "system/alloc.h"

namespace {

// The fixture gives each test a fresh device whose allocations are counted. `m_hooks` is a member,
// so it is in place before SetUp makes the device and still there when TearDown, after deleting
// the device, looks for blocks left over or freed with the wrong size. A test must therefore free
// everything it allocates through the hooks itself before it returns.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { m_device = new QelGL::Device(); }
  void TearDown() override {
    // A test that deletes the device early has to null `m_device`, which turns this delete into a
    // no-op.
    delete m_device;
    EXPECT_TRUE(SizeCheckingHooks::Live().empty()) << "blocks left after the device went";
    EXPECT_EQ(SizeCheckingHooks::BadFrees(), 0) << "frees that did not pass the size allocated";
  }

  // Walks the device's own links until the null at the end, so the vector shows the order of the
  // list as well as its members.
  std::vector<QelGL::RenderContextBase*> List() const {
    std::vector<QelGL::RenderContextBase*> list;
    for (auto* c = m_device->GetFirstContext(); c; c = QelGL::Device::GetNextContext(c)) list.push_back(c);
    return list;
  }

  SizeCheckingHooks::Scope m_hooks;
  QelGL::Device* m_device = nullptr;
};

TEST_F(DeviceTest, InitLoadsPackedQuantisersAndBecomesCurrent) {
  // Made after the fixture's device, so it takes over as the current one. Only then can the test
  // show that Init() hands that place back to `m_device`.
  QelGL::Device* second = new QelGL::Device();
  EXPECT_EQ(QelGL::Device::Get(), second);
  EXPECT_TRUE(m_device->Init());
  EXPECT_TRUE(m_device->IsInitialised());
  EXPECT_EQ(QelGL::Device::Get(), m_device);
  // Entry i belongs to GQR 2 + i: i = 0 expects 0x00040004 in GQR2 and i = 3 expects 0x00070007 in
  // GQR5.
  const uint32_t expected[] = {0x00040004, 0x00050005, 0x00060006, 0x00070007};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(PPCGetGQR(2 + i), expected[i]) << "GQR" << 2 + i;
  // Has to go before TearDown, which would otherwise count its blocks as left over.
  delete second;
}

void DrawNothing(QelGL::GeoPrim*) {}
const char* const kNoFieldNames[] = {nullptr};
const int32_t kNoFieldSizes[] = {0};
// Made by static initialisation, as every material's render method is.
QelGL::RenderMethod g_earlyMethod(DrawNothing, kNoFieldNames, kNoFieldSizes, "DeviceTest::EarlyMethod");

TEST_F(DeviceTest, InitRegistersTheRenderMethodsMadeBeforeIt) {
  m_device->Init();
  bool found = false;
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("DeviceTest::EarlyMethod", found), &g_earlyMethod);
  EXPECT_TRUE(found);
  // A function-local static is constructed when control first reaches it, here after Init() has
  // run, so its name cannot be in the registry yet.
  static QelGL::RenderMethod s_lateMethod(DrawNothing, kNoFieldNames, kNoFieldSizes, "DeviceTest::LateMethod");
  QelGL::DynamicLoader::GetRegisteredVar("DeviceTest::LateMethod", found);
  EXPECT_FALSE(found) << "the list is walked once, at Init";
  delete m_device;
  m_device = nullptr;
  QelGL::DynamicLoader::GetRegisteredVar("DeviceTest::EarlyMethod", found);
  EXPECT_FALSE(found) << "the names leave with the device";
}

TEST_F(DeviceTest, GameOrderListsScreenFirstAndMakesItCurrent) {
  auto* texture = m_device->NewTextureRenderContext();
  EXPECT_EQ(m_device->GetCurrentRenderContext(), nullptr);
  auto* screen = m_device->NewRenderContext();
  // The texture context was made first but comes second: a new context goes to the front of the
  // list.
  EXPECT_EQ(List(), (std::vector<QelGL::RenderContextBase*>{screen, texture}));
  EXPECT_EQ(screen->GetDerivedType(), QelGL::kScreenContext);
  EXPECT_EQ(texture->GetDerivedType(), QelGL::kTextureContext);
  // The screen is current without any BeginFrame(), while the texture context made before it left
  // the current screen null.
  EXPECT_EQ(m_device->GetCurrentRenderContext(), screen);
  EXPECT_EQ(m_device->GetCurrentContext(), screen);
}

// Which context is current, and where drawing goes, after each step of a scenario.
TEST_F(DeviceTest, CurrentContextRules) {
  auto* screenA = m_device->NewRenderContext();
  auto* texture = m_device->NewTextureRenderContext();
  auto* screenB = m_device->NewRenderContext();
  EXPECT_EQ(m_device->GetCurrentRenderContext(), screenB);

  // A texture context's frames need a target.
  mallocinit();
  SHAPE* image = SHAPE_create(16, 16, 16, 0, 0, 0x400);
  ASSERT_NE(image, nullptr);
  auto* target = new QelGL::TAR(image);
  texture->SetTargetTexture(target);
  texture->BeginFrame();
  EXPECT_EQ(m_device->GetCurrentContext(), texture) << "texture frame draws into the texture";
  EXPECT_EQ(m_device->GetCurrentRenderContext(), screenB) << "screen stays the current screen";
  texture->EndFrame();
  EXPECT_EQ(m_device->GetCurrentContext(), screenB) << "ending it hands drawing back";
  // Teardown runs from user to used: the context lets go of the target, then the TAR goes, then
  // the shape it was built on.
  texture->SetTargetTexture(nullptr);
  delete target;
  SHAPE_destroy(image);

  // For a screen, beginning a frame moves both pointers, unlike the texture frame above, which
  // moved only the drawing context.
  screenA->BeginFrame();
  EXPECT_EQ(m_device->GetCurrentRenderContext(), screenA);
  EXPECT_EQ(m_device->GetCurrentContext(), screenA);

  // Clearing the texture context while a screen is drawing must not disturb the drawing context.
  QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(nullptr);
  EXPECT_EQ(m_device->GetCurrentContext(), screenA);

  // The two pointers part here. `screenA` was both the current screen and the drawing context; the
  // screen falls back to `screenB`, but drawing goes to null until another frame begins.
  m_device->DeleteRenderContext(screenA);
  EXPECT_EQ(m_device->GetCurrentRenderContext(), screenB) << "falls back to the newest screen";
  EXPECT_EQ(m_device->GetCurrentContext(), nullptr) << "the deleted context no longer draws";
  EXPECT_EQ(List(), (std::vector<QelGL::RenderContextBase*>{screenB, texture}));

  m_device->DeleteRenderContext(screenB);
  EXPECT_EQ(m_device->GetCurrentRenderContext(), nullptr) << "a texture never becomes the screen";
  EXPECT_EQ(List(), (std::vector<QelGL::RenderContextBase*>{texture}));
}

TEST_F(DeviceTest, DeletingAContextThatIsNotCurrentKeepsTheCurrentOne) {
  auto* screenA = m_device->NewRenderContext();
  auto* screenB = m_device->NewRenderContext();
  m_device->DeleteRenderContext(screenA);
  EXPECT_EQ(m_device->GetCurrentRenderContext(), screenB);
  EXPECT_EQ(m_device->GetCurrentContext(), screenB);
}

TEST_F(DeviceTest, ContextNotOnTheListIsLeftAlone) {
  auto* screen = m_device->NewRenderContext();
  // A local, so it is destroyed together with its context when the body ends, before TearDown
  // counts the live blocks.
  QelGL::Device other;
  auto* foreign = other.NewRenderContext();  // now current
  EXPECT_FALSE(m_device->RemoveRenderContext(foreign));
  // `foreign` is used again below, so this call must neither free it nor take away its place as
  // the current screen.
  m_device->DeleteRenderContext(foreign);
  EXPECT_EQ(m_device->GetCurrentRenderContext(), foreign);
  EXPECT_EQ(List(), (std::vector<QelGL::RenderContextBase*>{screen}));
  EXPECT_EQ(QelGL::Device::GetNextContext(foreign), nullptr);
  // Building `other` made it the current device. The global is pointed back while `other` still
  // exists.
  QelGLInternal::DevicePrivate::gpCurrentDevice = m_device;
}

TEST_F(DeviceTest, ViewPortListAndCurrentViewPort) {
  auto* screen = m_device->NewRenderContext();
  QelGL::ViewPort* first = screen->NewViewPort();
  QelGL::ViewPort* second = screen->NewViewPort();
  EXPECT_EQ(second->next, first) << "newest first";
  EXPECT_EQ(first->GetContext(), screen);
  EXPECT_EQ(screen->GetCurrentViewPort(), nullptr) << "a new viewport is not current";

  // Made current by hand so that the deletion below hits the current viewport. `first` is also the
  // tail of the list, which is why `second->next` ends up null.
  screen->GetPrivate()->SetCurrentViewPort(first);
  screen->DeleteViewPort(first);
  EXPECT_EQ(screen->GetCurrentViewPort(), nullptr);
  EXPECT_EQ(second->next, nullptr);

  auto* texture = m_device->NewTextureRenderContext();
  QelGL::ViewPort* foreign = texture->NewViewPort();
  screen->DeleteViewPort(foreign);  // not on this list: ignored
  EXPECT_EQ(foreign->GetContext(), texture);
  // Both contexts go with their viewports still listed; TearDown checks nothing is left.
}

TEST_F(DeviceTest, InterfaceFindsDeviceScreenAndAViewPort) {
  m_device->NewTextureRenderContext();
  auto* screen = m_device->NewRenderContext();
  // This test never calls NewViewPort(), yet the interface must come back with a viewport that
  // belongs to the screen.
  QelGLInterface::Init();
  EXPECT_EQ(QelGLInterface::s_Interface.device, m_device);
  EXPECT_EQ(QelGLInterface::s_Interface.renderContext, screen);
  ASSERT_NE(QelGLInterface::s_Interface.viewPort, nullptr);
  EXPECT_EQ(QelGLInterface::s_Interface.viewPort->GetContext(), screen);
  // The interface is static and would keep pointers into this test's device after TearDown deletes
  // it.
  QelGLInterface::s_Interface = {};
}

TEST_F(DeviceTest, DeviceGoingClearsTheCurrentContexts) {
  auto* screen = m_device->NewRenderContext();
  screen->NewViewPort();
  delete m_device;
  m_device = nullptr;
  // The globals are read directly because no device is left to ask. None of them may still point
  // at a context that went with it.
  EXPECT_EQ(QelGLInternal::DevicePrivate::gpCurrentRenderContext, nullptr);
  EXPECT_EQ(QelGLInternal::DevicePrivate::gpCurrentTextureRenderContext, nullptr);
  EXPECT_EQ(QelGLInternal::DevicePrivate::gpCurrentContext, nullptr);
}

}  // namespace
