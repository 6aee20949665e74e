// The texture environment: exact 8-bit results of single set-ups, and pictures of textured
// and multi-stage set-ups.

#include <gtest/gtest.h>

#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "tex_pattern.h"
#include "writers/gxtexture.h"

using namespace tools::gxframe;

namespace {

// Draws small quads through the texture environment with chosen registers, operands and
// operations, and checks what lands in the frame. Two tables of named set-ups drive the
// parameterised tests: one holds the exact bytes expected at a single pixel, the other gives
// pictures to compare with goldens. In both, the frame is reset first, shared colours or the
// pattern texture are loaded next, the case's function then changes that state, and the draw comes
// last, so a case sets only what differs. A separate test covers alpha, which the exact table does
// not compare.
constexpr GXColor kC0 = {200, 100, 50, 255};
constexpr GXColor kC1 = {128, 255, 0, 255};
// Even at scale 4 these components stay below the clamp (40 * 4 = 160), so the scale4 case shows
// the scaling and not saturation.
constexpr GXColor kK0 = {10, 20, 30, 40};
constexpr GXColor kK1 = {60, 70, 80, 90};

// The set-up is a plain function pointer, so the table's lambdas cannot capture and act only
// through the GX state. The expected bytes are red, green and blue.
struct TevCase {
  const char* name;
  void (*setup)();
  u8 expect[3];
};

// For add and subtract the stage gives d plus or minus the blend of a and b by c, then applies
// bias and scale. The compare operations give d + c where a and b pass the comparison, and d alone
// otherwise. The result is clamped and goes to PREV, the register whose value leaves the last
// stage.
void Stage0(GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d, GXTevOp op = GX_TEV_ADD,
            GXTevBias bias = GX_TB_ZERO, GXTevScale scale = GX_CS_SCALE_1) {
  GXSetTevColorIn(GX_TEVSTAGE0, a, b, c, d);
  GXSetTevColorOp(GX_TEVSTAGE0, op, bias, scale, GX_TRUE, GX_TEVPREV);
}

const TevCase kCases[] = {
    {"modulate", [] { Stage0(GX_CC_ZERO, GX_CC_C0, GX_CC_C1, GX_CC_ZERO); }, {101, 100, 0}},
    {"add", [] { Stage0(GX_CC_C1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0); }, {255, 255, 50}},
    {"subtract", [] { Stage0(GX_CC_C1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0, GX_TEV_SUB); }, {72, 0, 50}},
    {"lerp_half", [] { Stage0(GX_CC_C0, GX_CC_C1, GX_CC_HALF, GX_CC_ZERO); }, {164, 178, 25}},
    {"bias_scale",
     [] { Stage0(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0, GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_2); },
     {144, 0, 0}},
    {"add_half_divide",
     [] { Stage0(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_DIVIDE_2); },
     {164, 114, 89}},
    {"scale4",
     [] { Stage0(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4); },
     {40, 80, 120}},
    {"compare_r8_gt", [] { Stage0(GX_CC_C0, GX_CC_C1, GX_CC_KONST, GX_CC_ZERO, GX_TEV_COMP_R8_GT); }, {10, 20, 30}},
    {"compare_r8_eq", [] { Stage0(GX_CC_C0, GX_CC_C1, GX_CC_KONST, GX_CC_ONE, GX_TEV_COMP_R8_EQ); }, {255, 255, 255}},
    {"compare_rgb8_gt", [] { Stage0(GX_CC_C1, GX_CC_C0, GX_CC_KONST, GX_CC_ZERO, GX_TEV_COMP_RGB8_GT); }, {0, 20, 0}},
    {"konst_component",
     [] {
       // Replaces the K0 selection made by the test body; the green of K1, 70, is spread over all
       // three channels.
       GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K1_G);
       Stage0(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
     },
     {70, 70, 70}},
    {"konst_fraction",
     [] {
       GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_1_4);
       Stage0(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
     },
     {64, 64, 64}},
    {"raster_swap",
     [] {
       // The entries name the sources of the red, green, blue and alpha outputs, so the raster
       // colour (10, 20, 30) arrives as (30, 30, 10).
       GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_BLUE, GX_CH_RED, GX_CH_ALPHA);
       GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP1, GX_TEV_SWAP0);
       Stage0(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
     },
     {30, 30, 10}},
    // An unclamped stage keeps a negative value for the next stage's d input.
    {"two_stages_unclamped",
     [] {
       GXSetNumTevStages(2);
       GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_C1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
       // Leaves (72, -155, 50) in REG2; adding C1 in the next stage restores C0. With the clamp
       // on, green would be 0 here and end as 255 instead of 100.
       GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_FALSE, GX_TEVREG2);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_C1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C2);
       GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
     },
     {200, 100, 50}},
    {"three_stages",
     [] {
       GXSetNumTevStages(3);
       // REG2 := C0 / 2; REG2 := REG2 + K0; PREV := REG2 * C1
       GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
       GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_DIVIDE_2, GX_TRUE, GX_TEVREG2);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       // The test body selects a constant for stage 0 only, so this stage needs its own selection.
       GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K0);
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C2);
       GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVREG2);
       GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       // REG2 goes from (100, 50, 25) to (110, 70, 55). Red is then 110 * 129 / 256 = 55.4, giving
       // 55; green is multiplied by a full 256 / 256 and blue by 0.
       GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_ZERO, GX_CC_C2, GX_CC_C1, GX_CC_ZERO);
       GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
     },
     {55, 70, 0}},
};

class TevExact : public testing::TestWithParam<TevCase> {};

TEST_P(TevExact, GivesTheHardwaresEightBitResult) {
  ResetFrame();
  // Exact results need eight bits per colour in the frame: with six, a 50 would read back as 48.
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetTevColor(GX_TEVREG0, kC0);
  GXSetTevColor(GX_TEVREG1, kC1);
  GXSetTevKColor(GX_KCOLOR0, kK0);
  GXSetTevKColor(GX_KCOLOR1, kK1);
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
  // Runs after the defaults, so a case can override them, and before the draw, which uses the
  // state as it then stands.
  GetParam().setup();
  Rect(0, 0, 8, 8, {10, 20, 30, 255});
  std::vector<u8> p = Pixel(4, 4);
  const u8* e = GetParam().expect;
  EXPECT_EQ(p[0], e[0]);
  EXPECT_EQ(p[1], e[1]);
  EXPECT_EQ(p[2], e[2]);
}

// The names become part of the test names, so they must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Setups, TevExact, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TevCase>& i) { return std::string(i.param.name); });

TEST(TevAlpha, CompareAndRegistersWorkOnAlpha) {
  ResetFrame();
  GXSetTevColor(GX_TEVREG0, {0, 0, 0, 200});
  GXSetTevColor(GX_TEVREG1, {0, 0, 0, 100});
  GXSetTevKColor(GX_KCOLOR0, {0, 0, 0, 60});
  GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
  // A0 = 200 exceeds A1 = 100, so the constant 60 is added to the raster alpha of 100; a failed
  // comparison would leave 100.
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_A0, GX_CA_A1, GX_CA_KONST, GX_CA_RASA);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_COMP_A8_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  Rect(0, 0, 8, 8, {0, 0, 0, 100});
  // 100 + 60, kept in 6 bits by the RGBA6 frame buffer.
  EXPECT_EQ(Pixel(4, 4)[3], (160 & 0xFC) | (160 >> 6));
}

// Textured pictures: a 16 x 16 pattern over most of the frame, vertex colours varying.

void TexturedQuad() {
  // Uses format 1 and leaves format 0 as it was. Each vertex must send position, colour and
  // coordinate in that order, and the count given to GXBegin must match. Coordinates run to 2, so
  // the pattern spans the quad twice in each direction.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  GXPosition3f32(4, 4, -0.5f);
  GXColor4u8(255, 255, 255, 255);
  GXTexCoord2f32(0, 0);
  GXPosition3f32(60, 4, -0.5f);
  GXColor4u8(255, 64, 64, 255);
  GXTexCoord2f32(2, 0);
  GXPosition3f32(60, 44, -0.5f);
  GXColor4u8(64, 64, 255, 255);
  GXTexCoord2f32(2, 2);
  GXPosition3f32(4, 44, -0.5f);
  GXColor4u8(64, 255, 64, 255);
  GXTexCoord2f32(0, 2);
  GXEnd();
}

// Below 4 GiB, as texture objects keep 32-bit addresses.
std::span<const u8> PatternTexture() {
  // Encoded and copied once, on first use; later calls return the same span.
  static std::span<const u8> t = tools::LowCopy(tools::EncodeGXTexture(GX_TF_RGBA8, gxtest::Pattern(16, 16), 16, 16));
  return t;
}

// The wrap modes differ by axis: past 1 the pattern repeats in s but is mirrored in t, so a mix-up
// of the two shows in the picture.
void BindPattern(GXTexFilter filter = GX_NEAR) {
  GXTexObj obj;
  GXInitTexObj(&obj, PatternTexture().data(), 16, 16, GX_TF_RGBA8, GX_REPEAT, GX_MIRROR, GX_FALSE);
  GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
}

struct PictureCase {
  const char* name;
  void (*setup)();
};

const PictureCase kPictures[] = {
    {"modulate", [] { GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE); }},
    {"modulate_linear",
     [] {
       // Loads map 0 again, replacing the nearest-filtered binding the test made before the
       // set-up.
       BindPattern(GX_LINEAR);
       GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
     }},
    {"texture_swap",
     [] {
       GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
       // Copies the texture's green into all three colours, giving a grey picture. Only the
       // texture selector below uses this table; the raster selector stays on table 0.
       GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
       GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP2);
     }},
    {"two_stages_konst_add",
     [] {
       GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
       GXSetNumTevStages(2);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
       GXSetTevKColor(GX_KCOLOR2, {0, 0, 96, 255});
       GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K2);
       // Adds the constant to the previous colour, so only blue rises, by 96 and at most to 255;
       // the alpha inputs pass the previous alpha through.
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
       GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
       GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
     }},
    {"three_stages_texture_twice",
     [] {
       // Texture in stage 0, the same texture through a second coordinate scaled by a matrix in
       // stage 1, the two averaged and modulated by the vertex colour in stage 2.
       GXSetNumTexGens(2);
       // Gives s' = s / 2 + 0.25 and t' = t / 2, so over the quad s' runs from 0.25 to 1.25 and t'
       // from 0 to 1: the pattern appears at twice the size, shifted by a quarter.
       Mtx half = {{0.5f, 0, 0, 0.25f}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}};
       GXLoadTexMtxImm(half, GX_TEXMTX0, GX_MTX2x4);
       GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
       GXSetNumTevStages(3);
       GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
       GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_HALF, GX_CC_ZERO);
       GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
       GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
       GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
       GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
       // Scale 2 doubles the product before the clamp: an average of 100 under a white vertex
       // gives 200, and anything from 128 up saturates there.
       GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
       GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
       GXSetTevAlphaOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
     }},
};

class TevPicture : public testing::TestWithParam<PictureCase> {};

// The pattern must be bound before the set-up, since cases rely on it or replace parts of it. The
// case name is part of the golden's name, so renaming a case means renaming its picture.
TEST_P(TevPicture, MatchesGolden) {
  ResetFrame({30, 30, 30, 255});
  BindPattern();
  GetParam().setup();
  TexturedQuad();
  tools::ExpectGolden(std::string("gx_tev_") + GetParam().name, FramePicture());
}

INSTANTIATE_TEST_SUITE_P(Setups, TevPicture, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });

}  // namespace
