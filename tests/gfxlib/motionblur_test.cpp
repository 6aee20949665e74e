// Motion blur and frame-buffer copies on the screen context, run headless: when a frame is
// captured and when the previous copy is blended in, the blur pass's set-up, the copy filters,
// the texture's image across size changes and the screen context's end, and a picture of two
// frames blended.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corelib/mem.h"
#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_state.h"
#include "platform/vi/vi_host.h"
#include "sizecheckinghooks.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"

namespace {

using QelGL::GeoPrimStateExtension;
using QelGL::RenderContextExtension;

constexpr GXColor kBlurRed = {255, 0, 0, 255};
constexpr GXColor kBlurGreen = {0, 255, 0, 255};
constexpr GXColor kBlurBlue = {0, 0, 255, 255};
constexpr GXColor kBlurWhite = {255, 255, 255, 255};
// The blur pass's one primitive: quads in vertex format 5.
const std::string kBlurQuad = "GXBegin(0x80, 5, 4)";

std::string BlurCall(const char* name, std::initializer_list<unsigned> arguments) {
  std::string text = std::string(name) + "(";
  for (unsigned a : arguments) text += (text.back() == '(' ? "" : ", ") + std::to_string(a);
  return text + ")";
}

int BlurCountCalls(const std::string& call) {
  int n = 0;
  const bool whole = call.back() == ')';
  for (const std::string& line : GXHostCallLog()) n += (whole ? line == call : line.rfind(call + "(", 0) == 0) ? 1 : 0;
  return n;
}

bool BlurLogged(const std::string& call) { return BlurCountCalls(call) > 0; }

class MotionBlurTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    VIHostSetTvFormat(VI_NTSC);
    m_device = new QelGL::Device();
    m_device->Init();
    m_screen = m_device->NewRenderContext();
  }
  void TearDown() override {
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    DeleteDevice();
  }
  void DeleteDevice() {
    if (!m_device) return;
    delete m_device;
    m_device = nullptr;
    EXPECT_TRUE(SizeCheckingHooks::Live().empty()) << "blocks left after the device went";
    EXPECT_EQ(SizeCheckingHooks::BadFrees(), 0) << "frees that did not pass the size allocated";
  }

  RenderContextExtension& Extension() { return m_screen->GetScreenExtension(); }
  QelGLInternal::RenderContextPrivate& Private() { return m_screen->GetScreenPrivate(); }
  QelGL::TAR* Texture() { return Private().GetMotionBlurTexture(); }

  void SetUpScreen() { ASSERT_TRUE(m_screen->SetupFrameBuffers()); }
  // A frame of the game: its own drawing set-up, which the blur pass of the last frame changed.
  void BeginFrame() {
    m_screen->BeginFrame();
    tools::gxframe::SetScreenDrawing(640, 448);
    GeoPrimStateExtension::SetCurrentVertex(GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kColour0Bit,
                                            GX_DIRECT);
  }
  // Runs frames until the picture is on: the next frame is the first one captured as valid.
  void SwitchPictureOn() {
    BeginFrame();
    m_screen->EndFrame();
    VIWaitForRetrace();
    ASSERT_EQ(m_screen->GetBlackFrames(), 0u);
  }
  void LoggedFrame() {
    GXHostClearCallLog();
    GXHostSetCallLog(true);
    BeginFrame();
    m_screen->EndFrame();
    GXHostSetCallLog(false);
  }

  SizeCheckingHooks::Scope m_hooks;
  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_screen = nullptr;
};

TEST_F(MotionBlurTest, TextureIsAHalfSizeTiledRGB565ImageFromTheStart) {
  Extension().EnableMotionBlur(0.0f, true);
  ASSERT_NE(Texture(), nullptr);
  const SHAPE* image = Texture()->GetShape();
  EXPECT_EQ(image->id, 0x14);
  EXPECT_EQ(int(image->width), 320);
  EXPECT_EQ(int(image->height), 224);
  EXPECT_TRUE(uint32_t(image->flags) & SHAPE_FLAG_TILED);
  EXPECT_EQ(Texture()->Extension().Format(), uint32_t(GX_TF_RGB565));
  EXPECT_EQ(SizeCheckingHooks::Live().count(Texture()), 1u) << "the texture comes from the library's hook";
  EXPECT_FALSE(Private().IsMotionBlurCopyValid());
}

// Amount 0 neither blends nor captures; turning it on captures first and blends only from the
// frame after, and only once the picture is on.
TEST_F(MotionBlurTest, CopyBecomesValidOnlyOnceAFrameWasCapturedWithThePictureOn) {
  Extension().EnableMotionBlur(0.0f, true);
  SetUpScreen();
  SwitchPictureOn();
  LoggedFrame();
  EXPECT_EQ(BlurCountCalls("GXCopyTex"), 0);
  EXPECT_FALSE(BlurLogged(kBlurQuad));
  EXPECT_FALSE(Private().IsMotionBlurCopyValid());

  Extension().EnableMotionBlur(0.5f, true);
  LoggedFrame();
  EXPECT_FALSE(BlurLogged(kBlurQuad)) << "nothing captured yet to blend";
  EXPECT_EQ(BlurCountCalls("GXCopyTex"), 1);
  EXPECT_TRUE(BlurLogged(BlurCall("GXSetTexCopySrc", {0, 0, 640, 448})));
  EXPECT_TRUE(BlurLogged(BlurCall("GXSetTexCopyDst", {320, 224, GX_TF_RGB565, 1})));
  EXPECT_TRUE(Private().IsMotionBlurCopyValid());

  LoggedFrame();
  EXPECT_EQ(BlurCountCalls(kBlurQuad), 1);
  EXPECT_EQ(BlurCountCalls("GXCopyTex"), 1);

  Extension().EnableMotionBlur(0.0f, true);
  LoggedFrame();
  EXPECT_FALSE(Private().IsMotionBlurCopyValid());
  Extension().EnableMotionBlur(0.5f, true);
  LoggedFrame();
  EXPECT_FALSE(BlurLogged(kBlurQuad)) << "the copy from before the blur went off is stale";
}

TEST_F(MotionBlurTest, FramesWhileThePictureIsBlackAreCapturedButNotValid) {
  Extension().EnableMotionBlur(0.5f, true);
  SetUpScreen();
  ASSERT_EQ(m_screen->GetBlackFrames(), 1u);
  LoggedFrame();
  EXPECT_EQ(BlurCountCalls("GXCopyTex"), 1);
  EXPECT_FALSE(Private().IsMotionBlurCopyValid());
  VIWaitForRetrace();  // releases the first frame: the picture comes on
  LoggedFrame();
  EXPECT_FALSE(BlurLogged(kBlurQuad));
  EXPECT_TRUE(Private().IsMotionBlurCopyValid());
}

TEST_F(MotionBlurTest, TinyAmountCapturesWithoutABlurPass) {
  Extension().EnableMotionBlur(0.001f, true);
  SetUpScreen();
  SwitchPictureOn();
  for (int frame = 0; frame < 2; ++frame) {
    LoggedFrame();
    EXPECT_FALSE(BlurLogged(kBlurQuad));
    EXPECT_EQ(BlurCountCalls("GXCopyTex"), 1);
    EXPECT_TRUE(Private().IsMotionBlurCopyValid());
  }
}

// The pass: texture over the frame buffer at the amount's alpha (saturated past 255/224),
// blending on, compare and depth off, the over-bright pair switched off around it, and the
// render state told to send itself whole next time.
TEST_F(MotionBlurTest, BlurPassSetsUpOneTexturedQuadAndRestoresWhatItBorrows) {
  Extension().EnableMotionBlur(1.0f, true);
  SetUpScreen();
  SwitchPictureOn();
  BeginFrame();
  m_screen->EndFrame();  // captured
  struct Case {
    float amount;
    u8 alpha;
  };
  for (const Case& c : {Case{1.0f, 224}, Case{0.5f, 112}, Case{2.0f, 255}}) {
    SCOPED_TRACE(c.amount);
    Extension().EnableMotionBlur(c.amount, true);
    QelGL::TevStage::SetPS2StyleOverBright(true, false);
    GeoPrimStateExtension::gStateInitialized = true;
    GXHostClearCapturedVertices();
    GXHostSetVertexCapture(true);
    LoggedFrame();
    GXHostSetVertexCapture(false);
    for (const std::string& call :
         {BlurCall("GXSetBlendMode", {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY}),
          BlurCall("GXSetAlphaCompare", {GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0}), BlurCall("GXSetZCompLoc", {0}),
          BlurCall("GXSetZMode", {0, GX_ALWAYS, 0}), BlurCall("GXSetCullMode", {GX_CULL_NONE}),
          BlurCall("GXSetCurrentMtx", {60}), BlurCall("GXSetNumTexGens", {1}),
          BlurCall("GXSetVtxAttrFmt", {5, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0}),
          std::string("GXLoadTexObj(0, 320x224, fmt 4)"), kBlurQuad})
      EXPECT_TRUE(BlurLogged(call)) << call;
    bool colours = false, alpha = true;
    QelGL::TevStage::GetPS2StyleOverBright(colours, alpha);
    EXPECT_TRUE(colours && !alpha) << "the over-bright pair is put back";
    EXPECT_FALSE(GeoPrimStateExtension::gStateInitialized);
    uint32_t mask = 0, type = 0;
    GeoPrimStateExtension::GetCurrentVertex(mask, type);
    EXPECT_EQ(mask, 0x5200u);

    const std::vector<GXHostVertex>& vertices = GXHostCapturedVertices();
    ASSERT_EQ(vertices.size(), 4u);
    const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {640, 448, 1, 1}, {0, 448, 0, 1}};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(vertices[i].prim, uint32_t(GX_QUADS));
      EXPECT_EQ(vertices[i].pos[0], corners[i][0]);
      EXPECT_EQ(vertices[i].pos[1], corners[i][1]);
      EXPECT_EQ(vertices[i].tex0[0], corners[i][2]);
      EXPECT_EQ(vertices[i].tex0[1], corners[i][3]);
      EXPECT_EQ(vertices[i].clr0[3], c.alpha);
      EXPECT_EQ(vertices[i].clr0[0], 255);
    }
  }
  QelGL::TevStage::SetPS2StyleOverBright(false, false);
}

// A new image of the other size in the same texture, the old one given back; later frames copy
// at the new size. A half size that is not a multiple of the 4 x 4 tiles still holds the copy.
TEST_F(MotionBlurTest, SwitchingTheHalfSizeReplacesTheImageAndKeepsTheTexture) {
  m_screen->SetSize(628, 446);
  Extension().EnableMotionBlur(0.5f, true);
  QelGL::TAR* texture = Texture();
  ASSERT_NE(texture, nullptr);
  SHAPE* halfImage = texture->GetShape();
  EXPECT_EQ(int(halfImage->width), 314);
  EXPECT_EQ(int(halfImage->height), 223);
  EXPECT_GE(MEM_size(halfImage), int32_t(16 + GXGetTexBufferSize(314, 223, GX_TF_RGB565, GX_FALSE, 0)))
      << "the copy writes whole tiles";

  Extension().EnableMotionBlur(0.5f, true);
  EXPECT_EQ(texture->GetShape(), halfImage) << "the same flag keeps the image";
  Extension().EnableMotionBlur(0.25f, false);
  EXPECT_EQ(Texture(), texture);
  SHAPE* fullImage = texture->GetShape();
  EXPECT_NE(fullImage, halfImage);
  EXPECT_EQ(MEM_size(halfImage), -1) << "the old image was freed";
  EXPECT_EQ(int(fullImage->width), 628);
  EXPECT_EQ(int(fullImage->height), 446);
  EXPECT_EQ(texture->Extension().Format(), uint32_t(GX_TF_RGB565));

  SetUpScreen();
  LoggedFrame();
  EXPECT_TRUE(BlurLogged(BlurCall("GXSetTexCopyDst", {628, 446, GX_TF_RGB565, 0})));
  Extension().EnableMotionBlur(0.25f, true);
  m_screen->SetSize(640, 448);
  LoggedFrame();
  EXPECT_TRUE(BlurLogged(BlurCall("GXSetTexCopyDst", {314, 223, GX_TF_RGB565, 1})))
      << "a later SetSize does not resize";
}

TEST_F(MotionBlurTest, TextureAndImageGoWithTheScreenContext) {
  Extension().EnableMotionBlur(0.5f, true);
  SetUpScreen();
  SwitchPictureOn();
  BeginFrame();
  m_screen->EndFrame();
  const SHAPE* image = Texture()->GetShape();
  ASSERT_GT(MEM_size(image), 0);
  DeleteDevice();  // checks that the hook got every block back with its size
  EXPECT_EQ(MEM_size(image), -1);
}

// A white line one pixel high, copied with the blur filter and without any vertical filter;
// the display copy's own filter is in place afterwards either way.
TEST_F(MotionBlurTest, FrameCopyFiltersAndTheDisplayFilterAfterwards) {
  SetUpScreen();
  BeginFrame();
  tools::gxframe::Rect(0, 100, 64, 101, kBlurWhite);
  SHAPE* image = SHAPE_create(16, 8, 16, 0, 0, 0x400);
  ASSERT_NE(image, nullptr);
  image->flags = uint32_t(image->flags) | SHAPE_FLAG_TILED;
  QelGL::TAR texture(image);
  void* frameBuffer = nullptr;
  GXRenderModeObj* mode = nullptr;
  Extension().GetXFBInformation(frameBuffer, mode);

  // The red channel of line y of the copy, in 8 bits.
  auto red = [&](int y) { return int(SHAPE_getpixeladr(image, 4, y, 0)[0] >> 3) * 255 / 31; };
  struct Case {
    bool blur;
    int above, line, below;  // lines 3, 4 and 5 of the copy: frame lines 99, 100, 101
  };
  for (const Case& c : {Case{true, 72, 112, 72}, Case{false, 0, 255, 0}}) {
    SCOPED_TRACE(c.blur);
    RenderContextExtension::SetEFBCopy(0, 96, 16, 8, 16, 8, GX_TF_RGB565, 0);
    GXHostClearCallLog();
    GXHostSetCallLog(true);
    Extension().GetEFBAsTAR(&texture, false, c.blur, c.blur);
    GXHostSetCallLog(false);
    GXDrawDone();
    EXPECT_NEAR(red(3), c.above, 8);
    EXPECT_NEAR(red(4), c.line, 8);
    EXPECT_NEAR(red(5), c.below, 8);
    EXPECT_EQ(red(1), 0);
    EXPECT_EQ(BlurLogged("GXPixModeSync()"), c.blur);
    const gxi::State& state = GXHostGetState();
    EXPECT_TRUE(state.copyVf);
    EXPECT_EQ(std::vector<u8>(state.copyVfilter, state.copyVfilter + 7),
              std::vector<u8>(mode->vfilter, mode->vfilter + 7));
  }
  SHAPE_destroy(image);
}

TEST_F(MotionBlurTest, NothingIsCopiedBeforeSetUpOrWithoutATexture) {
  QelGL::TAR texture(nullptr);
  GXHostClearCallLog();
  GXHostSetCallLog(true);
  Extension().GetEFBAsTAR(&texture, false, false, false);
  SetUpScreen();
  Extension().GetEFBAsTAR(nullptr, false, false, false);
  GXHostSetCallLog(false);
  EXPECT_EQ(BlurCountCalls("GXCopyTex"), 0);
}

// Frame A captured, frame B drawn: B shows with A at 112/255 over it, A's copy at half size
// through RGB565. Compared at a quarter of the size.
TEST_F(MotionBlurTest, TwoFramesBlended) {
  Extension().EnableMotionBlur(0.5f, true);
  SetUpScreen();
  SwitchPictureOn();
  BeginFrame();
  tools::gxframe::Rect(40, 40, 360, 240, kBlurRed);
  tools::gxframe::Rect(0, 300, 640, 340, kBlurGreen);
  m_screen->EndFrame();
  BeginFrame();
  tools::gxframe::Rect(200, 120, 600, 400, kBlurBlue);
  tools::gxframe::Rect(100, 200, 140, 440, kBlurWhite);
  m_screen->EndFrame();
  RenderContextExtension::WaitForDrawsToComplete();  // releases the last frame's display copy
  u32 width = 0, height = 0;
  const u8* rgba = nullptr;
  ASSERT_TRUE(GXHostGetDisplayFrame(&width, &height, &rgba));
  tools::Picture picture{width, height, std::vector<u8>(rgba, rgba + size_t(width) * height * 4)};
  tools::ExpectGolden("motionblur_two_frames", picture, {.tolerance = 3, .allowedPixels = 0, .shrink = 4});
}

}  // namespace
