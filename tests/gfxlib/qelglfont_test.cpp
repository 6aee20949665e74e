// The graphics-processor font driver on the software processor: texture objects made at
// creation, batches of quads, the state saved and sent again, the quads' corners, depth and
// colour, text drawn pixel for pixel, a line of the built-in font against its golden picture,
// and fonts whose state pointer or driver cannot be trusted.
#include "gfxlib/qelglfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_state.h"
#include "platform/vi/vi_host.h"
#include "sizecheckinghooks.h"
#include "system/alloc.h"
#include "testfonts.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "writers/standardfont.h"

namespace {

using QelGL::GeoPrimState;
using QelGL::GeoPrimStateExtension;

// The frame, the screen context and the viewport shape all take this size, so one unit of text
// position is one pixel of the frame.
constexpr u32 kFrameW = 320;
constexpr u32 kFrameH = 24;
// The red of 16 is what the pixel test tells from white glyphs: it lies far below its threshold of
// 128.
constexpr GXColor kBackground = {16, 24, 64, 255};

// The size-checking hooks over the memory manager: the font's state is kept through a 32-bit
// pointer, so it must come from memory below 4 GiB. The labels are kept too.
struct LowHooks {
  // The list lives inside the function, so it exists from the first use on, whichever caller comes
  // first. It is returned by reference so that SetUp can empty it; it would otherwise carry labels
  // from one test to the next.
  static std::vector<std::string>& Labels() {
    static std::vector<std::string> labels;
    return labels;
  }
  // The size is recorded under the block's address, which lets Free check that a block comes back
  // with the size it was asked for.
  static void* Allocate(uint32_t size, const char* label) {
    void* memory = QelGLInternal::DefaultMalloc(size, label);
    SizeCheckingHooks::Live()[memory] = size;
    // A std::string cannot be built from a null pointer, so a missing label is kept as an empty
    // entry and the list still has one entry per allocation.
    Labels().push_back(label ? label : "");
    return memory;
  }
  static void Free(void* memory, uint32_t size) {
    auto it = SizeCheckingHooks::Live().find(memory);
    // A block that was never handed out, or that comes back with another size, is counted here
    // instead of failing on the spot, since TearDown expects the count to be 0. A block of 64
    // bytes freed as 60 raises the count and also stays in Live, so both checks of TearDown report
    // it. The memory goes back to the manager either way.
    if (it == SizeCheckingHooks::Live().end() || it->second != size) {
      ++SizeCheckingHooks::BadFrees();
    } else {
      SizeCheckingHooks::Live().erase(it);
    }
    QelGLInternal::DefaultFree(memory, size);
  }
};

int Count(const std::string& prefix) {
  int n = 0;
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test. A prefix such as "GXBegin(" counts the call with whatever arguments, a whole line
  // only that exact call. The opening parenthesis keeps longer names with the same beginning out.
  for (const std::string& line : GXHostCallLog()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The matching lines come back in call order and as copies, so comparing the result with a list
// checks number, arguments and order together, and it outlives a clearing of the log.
std::vector<std::string> Lines(const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : GXHostCallLog())
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

class QelGLFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    tools::gxframe::ResetFrame(kBackground, kFrameW, kFrameH);
    VIHostSetTvFormat(VI_NTSC);
    // The processor starts over: nothing it was sent before is cached.
    GeoPrimStateExtension::gStateInitialized = false;
    GeoPrimStateExtension::gVertexFormat = 0;
    GeoPrimStateExtension::gVertexDataType = 0;
    // The hooks go in before the device and the font are made. A block allocated before them would
    // be unknown to Free and count as a bad free.
    QelGL::Device::SetNewOverride(LowHooks::Allocate);
    QelGL::Device::SetDeleteOverride(LowHooks::Free);
    LowHooks::Labels().clear();

    m_device = new QelGL::Device();
    m_device->Init();
    m_screen = m_device->NewRenderContext();
    m_screen->SetSize(kFrameW, kFrameH);
    m_view = m_screen->NewViewPort();
    m_view->SetShape(0, 0, kFrameW, kFrameH, 0, 1);
    m_view->SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    // The view stays open during the tests with a perspective projection, which differs in kind
    // from the screen projection text is drawn with, so a projection that is not put back shows.
    m_view->BeginView();

    // The driver has to be in place before FONT_create, because creation is when it makes the
    // font's state; under the null driver a font gets none.
    FONT_installdriver(&QelGL::QelGLdriver);
    FONT_installdriverextensions(&QelGL::QelGLdriverext);
    m_font = FONT_create(testfonts::Load(tools::StandardFontFile()));
    ASSERT_NE(m_font, nullptr);
    // Logging starts last, so the tests count only calls made after the setup.
    GXHostClearCallLog();
    GXHostSetCallLog(true);
  }

  void TearDown() override {
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    // Some tests leave the null driver installed. The font's state was made by this driver, so it
    // is put back before the font is destroyed and the state can be freed.
    FONT_installdriver(&QelGL::QelGLdriver);
    FONT_destroy(m_font);
    FONT_installdriver(nullptr);
    FONT_installdriverextensions(nullptr);
    // One test closes the view itself, so it is ended here only if it is still open.
    if (m_view->IsActive()) m_view->EndView();
    delete m_device;
    // The check for leftovers comes after the device is deleted, since until then its own blocks
    // may still be live.
    EXPECT_TRUE(SizeCheckingHooks::Live().empty());
    EXPECT_EQ(SizeCheckingHooks::BadFrees(), 0);
    GeoPrimStateExtension::gStateInitialized = false;
    GeoPrimStateExtension::gVertexFormat = 0;
    GeoPrimStateExtension::gVertexDataType = 0;
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so its lifetime
  // encloses the allocations and frees of both.
  SizeCheckingHooks::Scope m_hooks;
  QelGL::Device* m_device = nullptr;
  // Obtained from the device, as the view is from this context; TearDown deletes the device alone
  // and then expects no block to be left.
  QelGL::RenderContext* m_screen = nullptr;
  QelGL::ViewPort* m_view = nullptr;
  FONT* m_font = nullptr;
};

TEST_F(QelGLFontTest, CreatingMakesThePaletteAndTextureObjectsOnce) {
  EXPECT_TRUE(m_font->hardwareState);
  // The font is the last thing SetUp creates, so the newest label has to be that of its state.
  EXPECT_EQ(LowHooks::Labels().back(), QelGL::QelGLFont::kStateLabel);
  EXPECT_EQ(float(m_font->invWidth), 1.0f / 96.0f);
  EXPECT_EQ(float(m_font->invHeight), 1.0f / 120.0f);

  FONT_drawtexta(m_font, 0, 0, "A");
  // Comparing the whole list also proves that a single load was sent for the draw.
  EXPECT_EQ(Lines("GXLoadTexObj("), std::vector<std::string>{"GXLoadTexObj(0, 96x120, fmt 8)"});
  EXPECT_EQ(Lines("GXLoadTlut("), std::vector<std::string>{"GXLoadTlut(0, fmt 2, 16 entries)"});
  const gxi::TexObj& texture = GXHostGetState().texMap[GX_TEXMAP0];
  EXPECT_EQ(texture.wrapS, GX_CLAMP);
  EXPECT_EQ(texture.wrapT, GX_CLAMP);
  EXPECT_EQ(texture.mipmap, 0);
  EXPECT_EQ(texture.minFilter, GX_LINEAR);
  EXPECT_EQ(texture.maxLod, 0.0f);

  // Created again: the run-time fields start over, the state is the one made before.
  const size_t blocks = SizeCheckingHooks::Live().size();
  const uint32_t state = m_font->hardwareState.raw();
  // Both values differ from the defaults of 1 and 0, so a reset that did not happen would be
  // noticed.
  m_font->hScale = 3.0f;
  m_font->depth = 0.5f;
  ASSERT_EQ(FONT_create(m_font), m_font);
  EXPECT_EQ(float(m_font->hScale), 1.0f);
  EXPECT_EQ(float(m_font->depth), 0.0f);
  EXPECT_EQ(m_font->hardwareState.raw(), state);
  // An equal block count shows that the second creation neither leaked a state nor made another
  // beside the first.
  EXPECT_EQ(SizeCheckingHooks::Live().size(), blocks);
}

TEST_F(QelGLFontTest, PlainImagesBecomePlainTextures) {
  FONT* plain = FONT_create(testfonts::Load(testfonts::Font({'A'})));
  ASSERT_NE(plain, nullptr);
  FONT_drawtexta(plain, 0, 0, "A");
  EXPECT_EQ(Lines("GXLoadTexObj("), std::vector<std::string>{"GXLoadTexObj(0, 32x32, fmt 1)"});
  // A font without a palette must not load one, as a palette left by another font would go
  // unnoticed in the picture.
  EXPECT_EQ(Count("GXLoadTlut("), 0);
  FONT_destroy(plain);
}

TEST_F(QelGLFontTest, ThreeHundredCharactersGoInThreeBatches) {
  FONT_drawtexta(m_font, 0, 0, std::string(300, 'x').c_str());
  // A batch holds at most 128 quads of four vertices, which is 512. The 300 characters split into
  // 128, 128 and 44, and the last batch has 44 x 4 = 176 vertices.
  EXPECT_EQ(Lines("GXBegin("),
            (std::vector<std::string>{"GXBegin(0x80, 7, 512)", "GXBegin(0x80, 7, 512)", "GXBegin(0x80, 7, 176)"}));
}

TEST_F(QelGLFontTest, StartAndEndLeaveTheRenderStateAsItWas) {
  GeoPrimState before;
  // The settings are chosen to differ from what text drawing uses, so one that is not restored
  // cannot pass by coincidence.
  before.SetCullEnable(true);
  before.SetTransparencyMethod(QelGL::TM_ALPHA);
  before.SetAlphaBlendMode(QelGL::ABM_ADD);
  before.SetDepthTestMethod(QelGL::DTM_LESS);
  before.SetAlphaCompareValue(40);
  before.Use();
  // This is a copy, not a reference: the host state changes during the draw and is compared with
  // it afterwards.
  const gxi::State was = GXHostGetState();
  GXHostClearCallLog();

  FONT_drawtexta(m_font, 2, 2, "State");
  // While drawing: blending by alpha, no culling, no depth, and a screen projection.
  EXPECT_EQ(Count("GXSetBlendMode(1, 4, 5, 0)"), 1);
  EXPECT_EQ(Count("GXSetCullMode(0)"), 1);
  EXPECT_EQ(Count("GXSetZMode(1, 7, 0)"), 1);
  // One projection is sent for the text and one to bring back the view's.
  EXPECT_EQ(Count("GXSetProjectionv("), 2);

  const gxi::State& is = GXHostGetState();
  EXPECT_EQ(is.cull, was.cull);
  EXPECT_EQ(is.zCompare, was.zCompare);
  EXPECT_EQ(is.zFunc, was.zFunc);
  EXPECT_EQ(is.zUpdate, was.zUpdate);
  EXPECT_EQ(is.blendMode, was.blendMode);
  EXPECT_EQ(is.blendSrc, was.blendSrc);
  EXPECT_EQ(is.blendDst, was.blendDst);
  EXPECT_EQ(is.logicOp, was.logicOp);
  EXPECT_EQ(is.alphaComp[0], was.alphaComp[0]);
  EXPECT_EQ(is.alphaRef[0], was.alphaRef[0]);
  EXPECT_EQ(is.alphaUpdate, was.alphaUpdate);
  EXPECT_EQ(is.projType, was.projType);
  EXPECT_EQ(std::memcmp(is.proj, was.proj, sizeof is.proj), 0);
  EXPECT_TRUE(GeoPrimStateExtension::gStateInitialized);
  // The cached state must match as well as the processor. If the two disagreed, a later state
  // change could be skipped as already sent.
  EXPECT_EQ(std::memcmp(&GeoPrimStateExtension::gCurrentState, &before, sizeof(GeoPrimStateExtension)), 0);
}

TEST_F(QelGLFontTest, WithoutAViewportTheProcessorsProjectionComesBack) {
  // With no view open there is none to take the projection from, so it has to be read from the
  // processor before the text and sent back after it.
  m_view->EndView();
  // Seven values: the projection type followed by six matrix entries.
  f32 was[7];
  GXGetProjectionv(was);
  FONT_drawtexta(m_font, 0, 0, "x");
  f32 is[7];
  GXGetProjectionv(is);
  EXPECT_EQ(std::memcmp(is, was, sizeof is), 0);
  EXPECT_EQ(Count("GXBegin("), 1);
}

TEST_F(QelGLFontTest, DepthTestFollowsTheFontsFlag) {
  m_font->depthTest = 1;
  FONT_drawtexta(m_font, 0, 0, "x");
  EXPECT_EQ(Count("GXSetZMode(1, 7, 0)"), 0);
  const std::vector<std::string> zModes = Lines("GXSetZMode(");
  ASSERT_FALSE(zModes.empty());
  // The first call belongs to the glyphs; later ones may already restore the state. The check
  // above it matters because front() on an empty vector is undefined.
  EXPECT_EQ(zModes.front(), "GXSetZMode(1, 3, 1)") << "the glyphs keep the state's depth test and writes";
}

TEST_F(QelGLFontTest, QuadsCarryTheFontsDepthColourAndHalfTexelOffsets) {
  m_font->colour = 0x11223344;
  m_font->depth = 0.25f;
  m_font->hScale = 2.0f;
  GXHostSetVertexCapture(true);
  GXHostClearCapturedVertices();  // an earlier test may have left its vertices
  FONT_drawtexta(m_font, 10.0f, 5.0f, "A");
  const std::vector<GXHostVertex>& v = GXHostCapturedVertices();
  ASSERT_EQ(v.size(), 4u);
  // 'A' is cell 33: column 3, row 3 of ten-texel cells.
  const float x0 = 9.5f, x1 = 9.5f + 18.0f, y0 = 4.5f, y1 = 13.5f;
  // The cell starts at texel 3 x 10 = 30, and half a texel less gives 29.5. The quad spans nine
  // texels, to 38.5, so its width is 9 x 2 = 18 with the horizontal scale, while its height stays
  // 9. Position and texture coordinate move back by the same half: unscaled, a pixel centre at
  // 10.5 lies 1 right of 9.5 and samples 30.5, the centre of texel 30.
  const float u0 = 29.5f / 96, u1 = 38.5f / 96, v0 = 29.5f / 120, v1 = 38.5f / 120;
  // The corners run round the quad from top left over top right and bottom right to bottom left.
  const float expected[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].pos[0], expected[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].pos[1], expected[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].pos[2], 0.25f) << i;
    EXPECT_FLOAT_EQ(v[i].tex0[0], expected[i][2]) << i;
    EXPECT_FLOAT_EQ(v[i].tex0[1], expected[i][3]) << i;
    // Red is the top byte of the font's colour and alpha the lowest.
    EXPECT_EQ(v[i].clr0[0], 0x11);
    EXPECT_EQ(v[i].clr0[3], 0x44);
  }
}

TEST_F(QelGLFontTest, TextIsDrawnPixelForPixel) {
  const char* text = "Ag{";
  const int penX = 4, penY = 6;
  FONT_drawtexta(m_font, float(penX), float(penY), text);
  // White over the background, whose blue the frame buffer keeps in six bits.
  auto lit = [](int x, int y) { return tools::gxframe::Pixel(u32(x), u32(y))[0] > 128; };
  // Glyphs are 8 pixels apart, so the fourth one starts at x = 4 + 24 = 28. Each is turned into
  // rows of text, which makes a failure print both shapes instead of one wrong pixel.
  for (int i = 0; text[i]; ++i) {
    std::string drawn, wanted;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        drawn += lit(penX + 8 * i + x, penY + y) ? '#' : '.';
        wanted += tools::StandardGlyphInk(text[i], x, y) ? '#' : '.';
      }
      drawn += '\n';
      wanted += '\n';
    }
    EXPECT_EQ(drawn, wanted) << text[i];
  }
  // A quad or texture coordinate off by a fraction of a pixel would blend ink into this column.
  EXPECT_EQ(tools::gxframe::Pixel(u32(penX - 1), u32(penY))[0], 16) << "nothing left of the pen";
}

TEST_F(QelGLFontTest, LineOfTheBuiltInFont) {
  // The newline makes a second line of text. The codes from 0x80 up are negative where char is
  // signed, so they also exercise the lookup of characters beyond ASCII.
  FONT_drawtexta(m_font, 4, 2,
                 "Pack my box with 5 dozen liquor jugs!\n0123456789 #$%&*+-/=?@[]{}~ \x7F\x80\x83\x8B\x8E");
  tools::ExpectGolden("font_line", tools::gxframe::FramePicture());
}

TEST_F(QelGLFontTest, NullDriverLeavesTheFontAndDrawsNothing) {
  FONT_installdriver(&FONTnulldriver);
  FONT_installdriverextensions(nullptr);
  tools::FntgFont font = testfonts::Font({'A'});
  FONT* f = FONT_create(testfonts::Load(font));
  ASSERT_NE(f, nullptr);
  f->hScale = 2.0f;
  ASSERT_EQ(FONT_create(f), f);
  EXPECT_EQ(float(f->hScale), 2.0f) << "only a driver resets the run-time fields";
  EXPECT_FALSE(f->hardwareState);
  FONT_drawtexta(f, 0, 0, "AAA");
  FONT_drawtextfa(f, 0, 0, "%d", 3);
  // The log has been running since SetUp, so this covers creation as well as both kinds of
  // drawing.
  EXPECT_TRUE(GXHostCallLog().empty());
  FONT_destroy(f);
}

TEST_F(QelGLFontTest, StatePointerFromTheFileIsNotBelieved) {
  std::vector<uint8_t> bytes = tools::WriteFntg(testfonts::Font({'A'}));
  const uint32_t junk = 0x00001230;
  // Bytes 124 to 127 of the font image are the field the state pointer is kept in.
  std::memcpy(bytes.data() + 124, &junk, 4);

  // Created under the null driver, the junk stays; the processor driver then draws nothing.
  FONT_installdriver(&FONTnulldriver);
  FONT* untouched = FONT_create(testfonts::Load(bytes));
  ASSERT_NE(untouched, nullptr);
  FONT_installdriver(&QelGL::QelGLdriver);
  FONT_drawtexta(untouched, 0, 0, "A");
  EXPECT_EQ(Count("GXBegin("), 0);
  // Not even the render state is touched: the font is turned away before drawing starts.
  EXPECT_EQ(Count("GXSetBlendMode("), 0);

  // Created under the processor driver, the junk is replaced by a state of its own.
  FONT* created = FONT_create(testfonts::Load(bytes));
  ASSERT_NE(created, nullptr);
  EXPECT_NE(created->hardwareState.raw(), junk);
  FONT_drawtexta(created, 0, 0, "A");
  EXPECT_EQ(Count("GXBegin("), 1);
  FONT_destroy(created);
  EXPECT_FALSE(created->hardwareState);
  // A second destroy finds nothing to free.
  FONT_destroy(created);
}

TEST_F(QelGLFontTest, DestroyFreesTheState) {
  const size_t blocks = SizeCheckingHooks::Live().size();
  FONT* f = FONT_create(testfonts::Load(testfonts::Font({'A'})));
  ASSERT_NE(f, nullptr);
  // The state is the single block a font takes from the hooks.
  EXPECT_EQ(SizeCheckingHooks::Live().size(), blocks + 1);
  FONT_destroy(f);
  EXPECT_EQ(SizeCheckingHooks::Live().size(), blocks);
  EXPECT_FALSE(f->hardwareState);
  // Destroying releases the state but leaves the font image readable. The cleared pointer is what
  // makes this draw do nothing.
  FONT_drawtexta(f, 0, 0, "A");
  EXPECT_EQ(Count("GXBegin("), 0);
}

}  // namespace
