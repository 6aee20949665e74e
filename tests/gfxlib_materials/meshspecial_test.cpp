// The environment-mapped, falloff and refractive mesh members: their environment paths, falloff
// stages and refraction projection read back from the call log and the processor's matrices,
// and what the software processor draws from them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/meshblocks_local.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "gfxlib/texturerendercontext.h"
#include "goldensize.h"
#include "memberfixture.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_mtx.h"
#include "platform/gx/gx_state.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "writers/gxtexture.h"

namespace {

// Both names are registered in SetUp and removed in TearDown, and Spc points the members' external
// fields at them. A test can therefore change what a member reads by writing to g_spcScale,
// without loading the member again.
constexpr const char* kSpcScaleName = "MeshSpecialTest::GlobalColorScale";
constexpr const char* kSpcProjectionName = "MeshSpecialTest::ProjTextureMatrix";
constexpr float kSpcIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
constexpr uint32_t kSpcFloatOne = 0x3F800000u;
// As a float this equals zero, yet one bit is set. The environment type test needs such a word to
// tell a choice made on the raw bits from a float comparison.
constexpr uint32_t kSpcNegativeZero = 0x80000000u;
constexpr float kSpcModelShift = 128.0f;

float g_spcScale[4] = {1, 1, 1, 1};
// Positions (x, y) of the 64 x 48 frame to texture (x / 64, y / 48), q = 1.
float g_spcProjection[4][4] = {{1.0f / 64, 0, 0, 0}, {0, 1.0f / 48, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}};

// Builds the stored bytes of a field, four big-endian bytes per value, so 1.0f becomes 3F 80 00
// 00. The tests pass four values, one field's worth.
tools::ModelFieldDesc SpcFloats(std::vector<float> values) {
  tools::ModelFieldDesc f;
  f.data.assign(4 * values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) corelib::StoreBE<float>(f.data.data() + 4 * i, values[i]);
  return f;
}

// The counterpart of SpcFloats for fields whose bit pattern matters, such as the environment type
// and the integer alphas of FixedAlphaBlend. Passing 200 through SpcFloats would store the bits of
// 200.0f instead.
tools::ModelFieldDesc SpcWords(std::vector<uint32_t> words) {
  tools::ModelFieldDesc f;
  f.data.assign(4 * words.size(), 0);
  for (size_t i = 0; i < words.size(); ++i) corelib::StoreBE<uint32_t>(f.data.data() + 4 * i, words[i]);
  return f;
}

// A test describes primitives with Spc, hands them to LoadMembers, attaches textures with Bind,
// and then draws with First to get the call log or with DrawAllInto to get pixels. Bind and both
// draw calls look primitives up by index, so they must follow LoadMembers. The global matrices are
// read at draw time, so a test may set them after loading.
class MeshSpecial : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    // The three matrices are process-wide, so they are saved before being overwritten with the
    // identity. TearDown walks the same list in the same order, and the two lists must stay in
    // step or a matrix gets another one's values back.
    for (auto* m :
         {QelGLInternal::gGlobalModelViewMatrix, QelGLInternal::gGlobalModelMatrix, QelGLInternal::gGlobalViewMatrix}) {
      m_saved.emplace_back();
      std::memcpy(m_saved.back().data(), m, sizeof kSpcIdentity);
      std::memcpy(m, kSpcIdentity, sizeof kSpcIdentity);
    }
    QelGL::DynamicLoader::RegisterVar(kSpcScaleName, g_spcScale);
    QelGL::DynamicLoader::RegisterVar(kSpcProjectionName, g_spcProjection);
    // The background is a dark blue that can be told from a black result, which the mask test
    // relies on.
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
  }
  void TearDown() override {
    // The fog test makes its own context current. Clearing it here keeps that context from being
    // used by whatever test runs next.
    QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(nullptr);
    QelGL::DynamicLoader::UnRegisterVar(kSpcScaleName);
    QelGL::DynamicLoader::UnRegisterVar(kSpcProjectionName);
    // The scale is a namespace variable and outlives the fixture, so a fade of 0.5 set by one test
    // would otherwise dim the next.
    g_spcScale[3] = 1.0f;
    size_t i = 0;
    for (auto* m :
         {QelGLInternal::gGlobalModelViewMatrix, QelGLInternal::gGlobalModelMatrix, QelGLInternal::gGlobalViewMatrix})
      std::memcpy(m, m_saved[i++].data(), sizeof kSpcIdentity);
    // The TAR objects go first because each was constructed from one of the shapes destroyed on
    // the next line.
    for (QelGL::TAR* t : m_textures) delete t;
    for (SHAPE* s : m_shapes) SHAPE_destroy(s);
    MemberFixture::TearDown();
  }

  // Starts from the base fixture's primitive and adds what these members need from outside: the
  // library's own model and view matrices, and the two variables registered in SetUp. Fields that
  // a test does not list in p.fields are left to the loader.
  static tools::MemberGeoPrimDesc Spc(const std::string& member,
                                      std::vector<tools::MemberVertex> v = membertest::Vertices(3)) {
    tools::MemberGeoPrimDesc p = membertest::Prim(member, std::move(v));
    p.external.push_back({"ModelMatrix", "QelGL::ViewPort::gpModelMatrix"});
    p.external.push_back({"ViewMatrix", "QelGL::ViewPort::gpViewMatrix"});
    p.external.push_back({"GlobalColorScale", kSpcScaleName});
    p.external.push_back({"ProjTextureMatrix", kSpcProjectionName});
    p.state = tools::DefaultGeoPrimState();
    // Replaces the first four bytes of the default state, in big-endian order like the field data,
    // and leaves the rest of the state as it was.
    corelib::StoreBE<uint32_t>(p.state.data(), 0x90);
    return p;
  }

  // A texture of the size in one colour, or of the 4 x 4 texels given.
  QelGL::TAR* SpcTexture(uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
    // Four bytes mean one colour to repeat: for 16 x 16 they grow to 1024 bytes. Any other length
    // is passed on as it is and must already be w * h * 4.
    if (rgba.size() == 4) {
      // The colour is copied out first because rgba is cleared and then refilled from it;
      // inserting a vector's own range into itself is not allowed.
      const std::vector<uint8_t> one = rgba;
      rgba.clear();
      for (uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), one.begin(), one.end());
    }
    SHAPE* shape = SHAPE_create(int(w), int(h), 32, 0, 0, 0);
    shape->id = 0x16;  // RGBA8
    // The texels are rearranged into the tiled layout of the hardware format before being copied.
    // The tests use sizes that are multiples of 4, the tile size, so the encoded data is w * h * 4
    // bytes and fits the 32-bit shape.
    const std::vector<uint8_t> texels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, w, h);
    std::memcpy(SHAPE_data(shape), texels.data(), texels.size());
    // The fixture keeps both objects until TearDown. The returned pointer is borrowed, so a test
    // may bind it to several primitives but must not delete it.
    m_shapes.push_back(shape);
    m_textures.push_back(new QelGL::TAR(shape));
    return m_textures.back();
  }

  // Finds the slot from the member's name and the field's name, so `member` must be the name the
  // primitive was loaded with. The texture stays owned by m_textures.
  void Bind(size_t prim, const std::string& member, const char* field, QelGL::TAR* texture) {
    PrimAt(prim)->GetFields()[tools::MemberFieldSlot(member, field)].data.Set(texture);
  }

  // Draws one primitive as the first of a model and returns the calls it made. The drawing is
  // real, so matrices and pixels can be read back after it as well.
  std::vector<std::string> First(int16_t index = 3, size_t prim = 0) {
    SetComputationIndex(index);
    StartModel();
    // The flag is shared by all primitives and keeps its value from the draw before. Clearing it
    // makes this primitive set up its state itself instead of counting on an earlier one.
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    return Logged(PrimAt(prim));
  }

  // Every primitive, each as the first of a model, into the frame.
  void DrawAllInto(size_t count, int16_t index = 3) {
    // Does the same preparation as First for each primitive but renders without returning a log.
    // Primitives are drawn in loading order, so a later one can lie over an earlier one, and
    // `count` must not exceed the number loaded.
    SetComputationIndex(index);
    for (size_t i = 0; i < count; ++i) {
      StartModel();
      QelGL::GeoPrimStateExtension::gStateInitialized = false;
      Render(PrimAt(i));
    }
  }

  static std::vector<float> SpcTexMatrix(uint32_t id) {
    // Waits for the commands already sent to be processed, so that the matrix load is in the state
    // before it is read.
    GXDrawDone();
    // Matrix ids count rows of four floats: GX_TEXMTX0 is 30 and starts at float 120. Twelve
    // floats make the three rows of one matrix.
    const float* m = GXHostGetState().posMem + id * 4;
    return {m, m + 12};
  }
  // Gives -1 when no line starts with the prefix. In a check that one call comes after another, a
  // missing first call then fails, because -1 is greater than no index.
  static int SpcLastIndexOf(const std::vector<std::string>& log, const std::string& prefix) {
    for (size_t i = log.size(); i-- > 0;)
      if (log[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  }

  // One entry per global matrix, in the order of the list in SetUp.
  std::vector<std::array<float, 16>> m_saved;
  std::vector<SHAPE*> m_shapes;
  std::vector<QelGL::TAR*> m_textures;
};

// Two triangles over the rectangle at view depth `z`, coordinates 0 to 1 across it.
std::vector<tools::MemberVertex> SpcQuad(float x0, float y0, float x1, float y1, float z = -0.25f) {
  // Corners 0 and 1 lie on the y0 edge, 2 and 3 on the y1 edge. The triangles 0-1-2 and 1-3-2
  // share the diagonal from 1 to 2 and wind the same way.
  const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1}, us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
  std::vector<tools::MemberVertex> v;
  for (int corner : {0, 1, 2, 1, 3, 2}) {
    tools::MemberVertex m;
    m.position[0] = xs[corner], m.position[1] = ys[corner], m.position[2] = z;
    // All coordinate sets get the same values, so the picture does not depend on which set a layer
    // reads.
    for (auto& uv : m.uv) uv[0] = us[corner], uv[1] = vs[corner];
    v.push_back(m);
  }
  return v;
}

// The front half of a sphere of radius `r` about (cx, 0, cz) in view space, texture coordinates
// across it; seen through SpcPerspective. The positions are stored moved by kSpcModelShift, to
// fit the members' unsigned position format; the view moves them back.
std::vector<tools::MemberVertex> SpcSphere(float cx, float cz, float r) {
  // 10 rings of 28 cells with two triangles each give 1680 vertices. At ring 0 the second triangle
  // of a cell has two corners on the pole and covers no area.
  constexpr int kRings = 10, kSegments = 28;
  constexpr float kPi = 3.14159265f;
  auto vertex = [=](int ring, int segment) {
    // Ring 0 is the pole that points along +z, towards the eye, and ring 10 is the rim at a right
    // angle to it. Segment 28 comes round to segment 0 and closes the sphere.
    const float polar = float(ring) / kRings * (kPi / 2), around = float(segment) / kSegments * 2 * kPi;
    tools::MemberVertex v;
    const float n[3] = {std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around), std::cos(polar)};
    std::memcpy(v.normal, n, sizeof n);
    // For cx = -17 and r = 14 the stored x runs from 97 to 125, and for cz = -90 the stored z runs
    // from 38 to 52, so nothing falls below zero.
    v.position[0] = kSpcModelShift + cx + r * n[0];
    v.position[1] = kSpcModelShift + r * n[1];
    v.position[2] = kSpcModelShift + cz + r * n[2];
    // Maps the normal's -1 to 1 onto 0 to 1: the pole gets (0.5, 0.5) and the rim lies on the
    // circle that touches the texture's edges.
    for (auto& uv : v.uv) uv[0] = 0.5f + n[0] * 0.5f, uv[1] = 0.5f + n[1] * 0.5f;
    return v;
  };
  // Wound for y up, as the perspective projection sees it.
  std::vector<tools::MemberVertex> v;
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s)
      for (auto [dr, ds] : {std::pair{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}}) v.push_back(vertex(r + dr, s + ds));
  return v;
}

// The view (and model view) moving the stored positions back, and a perspective projection.
void SpcPerspective() {
  // The library's matrices keep the translation in the fourth row, so the shift stands there and
  // not in the last column as in the hardware's 3 x 4 matrices.
  const float view[4][4] = {
      {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-kSpcModelShift, -kSpcModelShift, -kSpcModelShift, 1}};
  // The model matrix is the identity from SetUp, so the model view equals the view. Setting just
  // one of the two would make positions and eye direction disagree.
  std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);
  std::memcpy(QelGLInternal::gGlobalModelViewMatrix, view, sizeof view);
  Mtx44 projection;
  // The spheres lie about 90 units away with radii up to 20, well between the near plane at 1 and
  // the far plane at 200.
  C_MTXPerspective(projection, 40, float(kW) / float(kH), 1, 200);
  GXSetProjection(projection, GX_PERSPECTIVE);
}

// ---- the environment layer ---------------------------------------------------------------------

TEST_F(MeshSpecial, TheSpherePathMirrorsTheMapAndScalesItsOffsetsByTheMapSize) {
  struct Size {
    uint32_t w, h;
    const char* line;
  };
  // The expected entries are size / 510: 256 gives 0.501961 and 16 gives 0.0313726. 1024 would
  // give about 2.008, which the matrix format cannot hold because its entries stay below 1, so
  // 0.999 is expected.
  for (const Size& s : {Size{256, 256, "GXSetIndTexMtx(1, 0 0 0.501961 / 0 0.501961 0, -1)"},
                        Size{1024, 16, "GXSetIndTexMtx(1, 0 0 0.999 / 0 0.0313726 0, -1)"}}) {
    SCOPED_TRACE(s.line);
    const std::string member = "Qrv3_Msh_Texture1Envmap";
    LoadMembers({Spc(member)});
    Bind(0, member, "Texture1", SpcTexture(s.w, s.h, {128, 128, 128, 255}));
    const std::vector<std::string> log = First();
    EXPECT_TRUE(Has(log, s.line));
    // The mirror wrap is set on the texture object itself, not just in the call log. The map is
    // the last texture made, hence back().
    EXPECT_EQ(m_textures.back()->ClampModeU(), int(GX_MIRROR));
    EXPECT_TRUE(Has(log, "GXSetNumTexGens(3)")) << "UV, the map and the screen";
    EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(1, 0, 1, 30, 1, 67)")) << "normal through 0, post 1";
    EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(2, 0, 0, 33, 0, 125)")) << "screen position through 1";
    EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(0, 0, 4, 36, 0, 125)")) << "layer 0 through matrix 2";
    EXPECT_TRUE(Has(log, "GXSetIndTexOrder(0, 2, 5)"));
    EXPECT_TRUE(Has(log, "GXSetTevIndirect(1, 0, 0, 7, 1, 0, 0, 0, 0, 0)")) << "on the map layer's stage";
    // The indirect stage must be switched off after the vertices are sent, or the next primitive
    // would inherit the bending of its coordinates.
    EXPECT_GT(SpcLastIndexOf(log, "GXSetNumIndStages(0)"), SpcLastIndexOf(log, "GXBegin"));
    EXPECT_GT(SpcLastIndexOf(log, "GXSetTevDirect(1)"), SpcLastIndexOf(log, "GXBegin"));
    EXPECT_EQ(GXHostGetState().numIndStages, 0u);
  }
}

TEST_F(MeshSpecial, AnyBitOfTheTypeTakesTheDirectionPathFromTheCameraOfTheInvertedView) {
  for (uint32_t word : {kSpcFloatOne, kSpcNegativeZero}) {
    SCOPED_TRACE(word);
    const std::string member = "Qrv3_Msh_Texture1Envmap";
    tools::MemberGeoPrimDesc p = Spc(member);
    p.fields = {{"EnvMapType", SpcWords({word, 0, 0, 0})}};
    // With this offset the expected translation is (1, 2, 3) + (0, 5, 0) - (0, 0, 10) = (1, 7,
    // -7), the last column of the matrix compared below.
    p.offset[0] = 1, p.offset[1] = 2, p.offset[2] = 3;
    LoadMembers({p});
    // The camera at (0, 0, 10) in the world, the model moved by (0, 5, 0): offset, then model,
    // then minus the camera.
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
    const float model[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 5, 0, 1}};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);
    std::memcpy(QelGLInternal::gGlobalModelMatrix, model, sizeof model);
    QelGL::TAR* map = SpcTexture(16, 16, {128, 128, 128, 255});
    Bind(0, member, "Texture1", map);
    const std::vector<std::string> log = First();
    EXPECT_TRUE(Has(log, "GXSetNumTexGens(2)"));
    // The last two arguments ask for the position to be normalised and then sent through the post
    // matrix, which turns it into a direction from the camera.
    EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(1, 0, 0, 30, 1, 64)")) << "position through 0, post 0";
    EXPECT_EQ(Count(log, "GXSetNumIndStages(1)"), 0);
    EXPECT_EQ(Count(log, "GXSetTevIndirect("), 0);
    EXPECT_GT(SpcLastIndexOf(log, "GXSetTevDirect(0)"), SpcLastIndexOf(log, "GXBegin"));
    EXPECT_NE(map->ClampModeU(), int(GX_MIRROR)) << "the direction path leaves the wrap";
    const std::vector<float> w = SpcTexMatrix(GX_TEXMTX0);
    EXPECT_EQ(w, (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 7, 0, 0, 1, -7}));

    // A vertex straight below the camera: d = (0, -1, 0) gives (0, 0).
    const float stored[3] = {-1, -8, 7};  // W moves it to (0, -1, 0)
    // The next lines repeat by hand what the processor does with a vertex: apply matrix 0, divide
    // by the length, then apply the first two rows of the post matrix.
    float e[3];
    for (int r = 0; r < 3; ++r)
      e[r] = w[4 * r] * stored[0] + w[4 * r + 1] * stored[1] + w[4 * r + 2] * stored[2] + w[4 * r + 3];
    EXPECT_EQ(e[1], -1.0f);
    const float length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const float* post = GXHostGetState().postMem;
    float st[2];
    // Only the linear part is divided by the length. The post matrix's last column is added
    // afterwards, as the hardware does, because it works on the already normalised vector.
    for (int r = 0; r < 2; ++r)
      st[r] = (post[4 * r] * e[0] + post[4 * r + 1] * e[1] + post[4 * r + 2] * e[2]) / length + post[4 * r + 3];
    EXPECT_FLOAT_EQ(st[0], 0.0f);
    EXPECT_FLOAT_EQ(st[1], 0.0f);
    // The second word must start from the same matrices as the first, and TearDown does not run
    // between passes of the loop.
    std::memcpy(QelGLInternal::gGlobalViewMatrix, kSpcIdentity, sizeof kSpcIdentity);
    std::memcpy(QelGLInternal::gGlobalModelMatrix, kSpcIdentity, sizeof kSpcIdentity);
  }
}

// A view without an inverse has no camera: the direction is taken from the origin, with a word.
TEST_F(MeshSpecial, ASingularViewTakesTheCameraAtTheOrigin) {
  const std::string member = "Qrv3_Msh_Falloff_Texture1Envmap";
  tools::MemberGeoPrimDesc p = Spc(member);
  p.fields = {{"EnvMapType", SpcWords({kSpcFloatOne, 0, 0, 0})}};
  LoadMembers({p});
  // The zero third row leaves no inverse. The -10 in the last row would otherwise put a camera at
  // z = 10, so the zero translation expected below shows that it is ignored.
  const float flat[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, -10, 1}};
  std::memcpy(QelGLInternal::gGlobalViewMatrix, flat, sizeof flat);
  const std::vector<std::string> log = First();
  EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(1, 0, 0, 30, 1, 64)"));
  EXPECT_EQ(SpcTexMatrix(GX_TEXMTX0), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
  std::memcpy(QelGLInternal::gGlobalViewMatrix, kSpcIdentity, sizeof kSpcIdentity);
}

// Stage order: layer 0 (register 0), layer 1, first combine (register 1), the map layer, the
// second combine. Logged colour inputs: CPREV 0, APREV 1, C0 2, A0 3, C1 4, A1 5, ZERO 15;
// alpha: APREV 0, A0 1, ZERO 7; register 1 is out 2.
TEST_F(MeshSpecial, Texture2EnvmapCombinesTwiceAndEndsWithLayerZerosAlpha) {
  const std::string member = "Qrv3_Msh_Texture2Envmap";
  tools::MemberGeoPrimDesc p = Spc(member);
  // The third flag picks the first combine and the fourth the second: mode 6 shows up in stage 2
  // and mode 1 in stage 4.
  p.fields = {{"RenderFlags", SpcFloats({0, 1, 6, 1})}};
  LoadMembers({p});
  const std::vector<std::string> log = First();
  EXPECT_TRUE(Has(log, "GXSetNumTevStages(5)"));
  EXPECT_TRUE(Has(log, "GXSetTevColorIn(2, 15, 15, 15, 2)")) << "mode 6: layer 0's colour";
  EXPECT_TRUE(Has(log, "GXSetTevAlphaIn(2, 7, 7, 7, 0)")) << "with layer 1's alpha";
  // The result goes to register 1 because the map layer in stage 3 writes over the previous-stage
  // value before the second combine needs both.
  EXPECT_TRUE(Has(log, "GXSetTevColorOp(2, 0, 0, 0, 1, 2)"));
  EXPECT_TRUE(Has(log, "GXSetTevOrder(3, 2, 2, 4)")) << "the map layer on map 2, coordinate 2";
  // The inputs work out as C1 * (1 - APREV) + CPREV * APREV: the map layer is laid over the first
  // combine by the map layer's own alpha.
  EXPECT_TRUE(Has(log, "GXSetTevColorIn(4, 4, 0, 1, 15)")) << "mode 1 over register 1";
  EXPECT_TRUE(Has(log, "GXSetTevAlphaIn(4, 7, 7, 7, 1)")) << "layer 0's alpha";
  EXPECT_TRUE(Has(log, "GXSetTevIndirect(3, 0, 0, 7, 1, 0, 0, 0, 0, 0)"));
  EXPECT_TRUE(Has(log, "GXSetNumTexGens(4)"));
  EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(1, 0, 5, 39, 0, 125)")) << "layer 1 through matrix 3";
  EXPECT_EQ(GXHostGetState().numIndStages, 0u);
}

TEST_F(MeshSpecial, FixedAlphasOnThreeLayersAndAFadeTakeAllFourRegisters) {
  const std::string member = "Qrv3_Msh_Texture2Envmap";
  tools::MemberGeoPrimDesc p = Spc(member);
  // The first word 7 goes with three fixed alphas, one for each layer. Together with the fade they
  // use up the hardware's four constant registers.
  p.fields = {{"RenderFlags", SpcFloats({0, 1, 1, 1})}, {"FixedAlphaBlend", SpcWords({7, 200, 100, 50})}};
  LoadMembers({p});
  g_spcScale[3] = 0.5f;
  const std::vector<std::string> log = First();
  std::vector<std::string> k;
  for (const std::string& l : log)
    if (l.rfind("GXSetTevKColor(", 0) == 0) k.push_back(l);
  // Comparing the whole list checks the order as well, and that no register is written twice.
  EXPECT_EQ(k, (std::vector<std::string>{"GXSetTevKColor(0, 255, 255, 255, 200)", "GXSetTevKColor(1, 255, 255, 255, 100)",
                                         "GXSetTevKColor(2, 255, 255, 255, 50)",
                                         "GXSetTevKColor(3, 255, 255, 255, 127)"}));
}

// ---- the falloff --------------------------------------------------------------------------------

struct SpcFalloffCase {
  const char* what;
  const char* member;
  std::vector<float> start, end;
  // Counts the layers and combines before the falloff too: one layer plus one falloff stage is 2,
  // and two layers, their combine and one falloff stage are 4.
  int stages;
  std::vector<std::string> lines;
};

// Logged: stage 1 on channel 1 without a texture (order 255, 256, 5), register 2 is out 3, C2 6, A2 alpha 3, KONST 14.
TEST_F(MeshSpecial, TheFalloffTakesOneStageForEqualColoursAndTwoOtherwise) {
  // For different colours the end colour goes into a constant register, with 0.25 stored as 63.
  // The first falloff stage blends from it to the lit colour by the lit alpha, and the second
  // multiplies the base by the result. In the third case 153 is the end alpha, 0.6 * 255, held in
  // the ambient colour.
  const SpcFalloffCase cases[] = {
      {"equal colours", "Qrv3_Msh_Falloff_Texture1", {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}, 2,
       {"GXSetTevOrder(1, 255, 256, 5)", "GXSetTevColorIn(1, 15, 0, 10, 15)", "GXSetTevAlphaIn(1, 7, 0, 5, 7)"}},
      {"different colours", "Qrv3_Msh_Falloff_Texture1", {1, 0.5f, 0, 1}, {0, 0, 1, 0.25f}, 3,
       {"GXSetTevColorIn(1, 14, 10, 11, 15)", "GXSetTevColorOp(1, 0, 0, 0, 1, 3)", "GXSetTevKColor(0, 0, 0, 255, 63)",
        "GXSetTevColorIn(2, 15, 0, 6, 15)", "GXSetTevAlphaIn(2, 7, 7, 7, 3)"}},
      {"start alpha below end alpha: the light adds nothing", "Qrv3_Msh_Falloff_Texture2", {1, 1, 1, 0.2f},
       {1, 1, 1, 0.6f}, 4, {"GXSetChanAmbColor(5, 0, 0, 0, 153)"}},
      {"start alpha 1, end 0", "Qrv3_Msh_Falloff_Texture1Envmap", {1, 1, 1, 1}, {1, 0, 0, 0}, 5,
       {"GXSetChanAmbColor(5, 0, 0, 0, 0)", "GXSetChanMatColor(5, 255, 255, 255, 255)"}},
  };
  for (const SpcFalloffCase& c : cases) {
    SCOPED_TRACE(c.what);
    tools::MemberGeoPrimDesc p = Spc(c.member);
    p.fields = {{"RenderFlags", SpcFloats({0, 1, 1, 0})},
                {"StartFalloffColor", SpcFloats(c.start)},
                {"EndFalloffColor", SpcFloats(c.end)}};
    LoadMembers({p});
    const std::vector<std::string> log = First();
    EXPECT_TRUE(Has(log, "GXSetNumTevStages(" + std::to_string(c.stages) + ")"));
    for (const std::string& l : c.lines) EXPECT_TRUE(Has(log, l)) << l;
    EXPECT_TRUE(Has(log, "GXSetNumChans(2)"));
    // The falloff light depends on the normals, so their matrix must be loaded.
    EXPECT_TRUE(Has(log, "GXLoadNrmMtxImm(0)"));
  }
}

TEST_F(MeshSpecial, IndexThreeDoublesTheLastFalloffStageAgainstIndexFour) {
  const std::string member = "Qrv3_Msh_Falloff_Texture1";
  tools::MemberGeoPrimDesc p = Spc(member);
  // The colours differ, so two falloff stages follow layer 0 and the last of them is stage 2. The
  // fourth argument in the logged lines is the scale, where 1 means times two.
  p.fields = {{"StartFalloffColor", SpcFloats({1, 1, 1, 1})}, {"EndFalloffColor", SpcFloats({0, 0, 1, 0})}};
  LoadMembers({p});
  EXPECT_TRUE(Has(First(3), "GXSetTevColorOp(2, 0, 0, 1, 1, 0)"));
  EXPECT_TRUE(Has(First(4), "GXSetTevColorOp(2, 0, 0, 0, 1, 0)"));
}

TEST_F(MeshSpecial, FalloffTexture2FillsTheRegistersInOrder) {
  const std::string member = "Qrv3_Msh_Falloff_Texture2";
  tools::MemberGeoPrimDesc p = Spc(member);
  p.fields = {{"RenderFlags", SpcFloats({0, 1, 1, 0})},
              {"FixedAlphaBlend", SpcWords({3, 200, 100, 0})},
              {"StartFalloffColor", SpcFloats({1, 1, 1, 1})},
              {"EndFalloffColor", SpcFloats({0.2f, 0.4f, 0.6f, 0.0f})}};
  LoadMembers({p});
  g_spcScale[3] = 0.5f;
  const std::vector<std::string> log = First();
  std::vector<std::string> k;
  for (const std::string& l : log)
    if (l.rfind("GXSetTevKColor(", 0) == 0) k.push_back(l);
  EXPECT_EQ(k, (std::vector<std::string>{"GXSetTevKColor(0, 255, 255, 255, 200)", "GXSetTevKColor(1, 255, 255, 255, 100)",
                                         "GXSetTevKColor(2, 51, 102, 153, 0)",
                                         "GXSetTevKColor(3, 255, 255, 255, 127)"}));
}

// The falloff alpha of a small quad about (32, 24), drawn by the software processor: the eye
// lies along (-32, -24, 0.25) from it; start alpha for a normal facing it, end alpha for one
// at right angles or facing away.
TEST_F(MeshSpecial, TheFalloffAlphaRunsFromStartToEndAlpha) {
  // The quad's centre is (32, 24, -0.25) and the eye is at the origin, so the unit vector towards
  // the eye is about (-0.8, -0.6, 0.006).
  const float length = std::sqrt(32.0f * 32.0f + 24.0f * 24.0f + 0.25f * 0.25f);
  const float eye[3] = {-32 / length, -24 / length, 0.25f / length};
  struct Tilt {
    const char* what;
    float normal[3];
    float start, end;
    int alpha;
  };
  // The normal (0, 0, 1) is not quite at a right angle to the eye: the cosine is 0.25 / 40, which
  // gives an alpha of about 2. The last case faces the eye and still gets the end alpha, 0.6 * 255
  // = 153, because the light adds nothing when the start is lower.
  for (const Tilt& t : {Tilt{"facing, 1 to 0", {eye[0], eye[1], eye[2]}, 1, 0, 255},
                        Tilt{"at right angles, 1 to 0", {0, 0, 1}, 1, 0, 2},
                        Tilt{"away, 0.8 to 0.4", {-eye[0], -eye[1], -eye[2]}, 0.8f, 0.4f, 102},
                        Tilt{"start below end", {eye[0], eye[1], eye[2]}, 0.2f, 0.6f, 153}}) {
    SCOPED_TRACE(t.what);
    tools::gxframe::ResetFrame({0, 0, 0, 0}, kW, kH);
    const std::string member = "Qrv3_Msh_Falloff_Texture1";
    // The quad is 4 x 4 pixels, so the direction to the eye hardly changes across it and the
    // centre pixel stands for the value computed above.
    std::vector<tools::MemberVertex> v = SpcQuad(30, 22, 34, 26);
    for (auto& m : v) std::memcpy(m.normal, t.normal, sizeof t.normal);
    tools::MemberGeoPrimDesc p = Spc(member, v);
    p.fields = {{"RenderFlags", SpcFloats({0, 1, 0, 0})},
                {"StartFalloffColor", SpcFloats({1, 1, 1, t.start})},
                {"EndFalloffColor", SpcFloats({1, 1, 1, t.end})}};
    LoadMembers({p});
    Bind(0, member, "Texture", SpcTexture(4, 4, {255, 255, 255, 255}));
    DrawAllInto(1, 4);
    EXPECT_NEAR(tools::gxframe::Pixel(32, 24)[3], t.alpha, 6);
  }
}

// ---- refraction ---------------------------------------------------------------------------------

TEST_F(MeshSpecial, TheIndexShrinksTheProjectionsScales) {
  const MATRIX4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  MATRIX4 projection = identity;
  projection.m[0][0] = 2, projection.m[1][1] = 4, projection.m[2][3] = 1;
  MATRIX4 modelView = identity;
  modelView.m[3][0] = 3;
  struct Shrink {
    float index, scale;
  };
  // The expected scale falls from 1 at index 0 to 0.9 at index 1 and 0 at index 10. The
  // perspective term m[2][3] must stay 1 whatever the index.
  for (const Shrink& s : {Shrink{0, 1}, Shrink{1, 0.9f}, Shrink{10, 0}}) {
    SCOPED_TRACE(s.index);
    const MATRIX4 t = QelGLMaterials::RefractionProjection(modelView, projection, s.index, s.index);
    EXPECT_FLOAT_EQ(t.m[0][0], 2 * s.scale);
    EXPECT_FLOAT_EQ(t.m[1][1], 4 * s.scale);
    EXPECT_FLOAT_EQ(t.m[3][0], 3 * 2 * s.scale) << "the model view applies first";
    EXPECT_FLOAT_EQ(t.m[2][3], 1);
  }
  // Through the member: the processor's matrix 0 holds the transpose's rows.
  const std::string member = "Qrv3_Msh_Refractive";
  tools::MemberGeoPrimDesc p = Spc(member);
  // The first value acts on x and the second on y: x keeps 0.9 / 64, while an index of 10 brings
  // the y row to 0. The 1 in rows[11] is the divisor, which leaves the coordinates as they are.
  p.fields = {{"RefractiveIndexParams", SpcFloats({1, 10, 0, 0})}};
  LoadMembers({p});
  // Its own screen copy: a copy an earlier draw left in the volatile room is not this draw's.
  Bind(0, member, "RefractiveTexture", SpcTexture(4, 4, {40, 40, 200, 255}));
  const std::vector<std::string> log = First();
  EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(0, 0, 0, 30, 0, 125)"));
  const std::vector<float> rows = SpcTexMatrix(GX_TEXMTX0);
  EXPECT_FLOAT_EQ(rows[0], 0.9f / 64);
  EXPECT_FLOAT_EQ(rows[5], 0.0f);
  EXPECT_FLOAT_EQ(rows[11], 1.0f);
}

TEST_F(MeshSpecial, TheFirstFlagSwitchesHardwareFogOnAndLeavesIt) {
  QelGL::TextureRenderContext* context = m_device->NewTextureRenderContext();
  // The fog switch is read back from this context, so it has to be current before the primitive is
  // drawn.
  QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(context);
  tools::MemberGeoPrimDesc p = Spc("Qrv3_Msh_Refractive");
  p.fields = {{"RenderFlags", SpcFloats({1, 0, 0, 0})}};
  LoadMembers({p});
  Bind(0, "Qrv3_Msh_Refractive", "RefractiveTexture", SpcTexture(4, 4, {40, 40, 200, 255}));
  bool on = false;
  First(3);
  context->GetExtension()->GetFogEnable(on);
  EXPECT_TRUE(on);
  // A second draw within the same model, without StartModel, so this checks that the first draw
  // did not switch fog off behind itself.
  Render(PrimAt(0));
  context->GetExtension()->GetFogEnable(on);
  EXPECT_TRUE(on) << "still on for the next draw";
}

TEST_F(MeshSpecial, RefractiveFalloffDrawsAsRefractive) {
  std::vector<std::vector<std::string>> logs;
  for (const char* member : {"Qrv3_Msh_Refractive", "Qrv3_Msh_Refractive_Falloff"}) {
    tools::MemberGeoPrimDesc p = Spc(member);
    p.fields = {{"RenderFlags", SpcFloats({1, 0, 0, 0})}, {"RefractiveIndexParams", SpcFloats({1, 2, 0, 0})}};
    LoadMembers({p});
    Bind(0, member, "RefractiveTexture", SpcTexture(4, 4, {40, 40, 200, 255}));
    // The logs are stored member by member: 0 and 1 are the plain member at indices 3 and 4, 2 and
    // 3 the falloff member. Hence 0 is compared with 2, and 1 with 3.
    for (int16_t index : {3, 4}) logs.push_back(First(index));
  }
  EXPECT_EQ(logs[0], logs[2]);
  EXPECT_EQ(logs[1], logs[3]);
}

// Base red under the vertex colour, refraction blue: the fixed alpha mixes them.
TEST_F(MeshSpecial, TheFixedAlphaMixesBaseAndRefraction) {
  struct Mix {
    uint8_t alpha;
    int r, b;
  };
  for (const Mix& m : {Mix{255, 200, 40}, Mix{0, 40, 200}}) {
    SCOPED_TRACE(int(m.alpha));
    tools::gxframe::ResetFrame({0, 0, 0, 255}, kW, kH);
    const std::string member = "Qrv3_Msh_Refractive_Texture1";
    tools::MemberGeoPrimDesc p = Spc(member, SpcQuad(8, 8, 56, 40));
    p.fields = {{"FixedAlphaBlend", SpcWords({1, m.alpha, 0, 0})}};
    LoadMembers({p});
    // The texture's own alpha of 128 is a decoy: mixing by it would give red and blue near 120,
    // far from both expected results.
    Bind(0, member, "BaseTexture", SpcTexture(4, 4, {200, 40, 40, 128}));
    Bind(0, member, "RefractiveTexture", SpcTexture(4, 4, {40, 40, 200, 255}));
    DrawAllInto(1);
    const std::vector<u8> px = tools::gxframe::Pixel(32, 24);
    EXPECT_NEAR(px[0], m.r, 6);
    EXPECT_NEAR(px[2], m.b, 6);
  }
}

TEST_F(MeshSpecial, AMaskAlphaOfZeroGivesBlack) {
  const std::string member = "Qrv3_Msh_Refractive_Texture1Lightmap";
  LoadMembers({Spc(member, SpcQuad(8, 8, 56, 40))});
  Bind(0, member, "Texture", SpcTexture(4, 4, {200, 200, 200, 255}));
  Bind(0, member, "Texture1", SpcTexture(4, 4, {255, 255, 255, 0}));
  Bind(0, member, "RefractiveTexture", SpcTexture(4, 4, {40, 40, 200, 255}));
  // This call also draws into the frame, so the pixel below comes from the same draw as the log.
  const std::vector<std::string> log = First();
  EXPECT_TRUE(Has(log, "GXSetNumTexGens(3)"));
  EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(2, 1, 5, 60, 0, 125)")) << "the mask from the second array";
  const std::vector<u8> px = tools::gxframe::Pixel(32, 24);
  EXPECT_LE(px[0], 4);
  EXPECT_LE(px[1], 4);
  // The background's blue is 96, so a value this low also shows that the quad was drawn and did
  // not leave the frame as it was.
  EXPECT_LE(px[2], 4);
}

// ---- pictures ------------------------------------------------------------------------------------

// A dark checker under a map blended in by its alpha: left the sphere path, right the direction
// path, whose small sphere far from the eye sees only a narrow band of the map.
TEST_F(MeshSpecial, GoldenSpheresOnBothEnvironmentPaths) {
  const std::string member = "Qrv3_Msh_Texture1Envmap";
  // With centres at -17 and 17 and a radius of 14, the two spheres stay 6 units apart and do not
  // hide each other.
  tools::MemberGeoPrimDesc sphere = Spc(member, SpcSphere(-17, -90, 14));
  sphere.fields = {{"RenderFlags", SpcFloats({0, 1, 1, 0})}};
  tools::MemberGeoPrimDesc direction = Spc(member, SpcSphere(17, -90, 14));
  direction.fields = {{"RenderFlags", SpcFloats({0, 1, 1, 0})}, {"EnvMapType", SpcWords({kSpcFloatOne, 0, 0, 0})}};
  LoadMembers({sphere, direction});
  std::vector<uint8_t> map;
  // Red rises and blue falls with x, and green rises with y from 60 to 240, so the colour in the
  // picture tells which part of the map was looked up.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) map.insert(map.end(), {uint8_t(16 * x), uint8_t(60 + 12 * y), uint8_t(255 - 16 * x), 180});
  std::vector<uint8_t> checker;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) checker.insert(checker.end(), {uint8_t((x + y) % 2 ? 110 : 60), 50, 30, 255});
  QelGL::TAR* environment = SpcTexture(16, 16, map);
  QelGL::TAR* base = SpcTexture(4, 4, checker);
  // One even colour, so a lookup gives the same value wherever it lands and adds no pattern of its
  // own.
  QelGL::TAR* splay = SpcTexture(4, 4, {128, 128, 128, 255});
  for (size_t i = 0; i < 2; ++i) {
    Bind(i, member, "Texture", base);
    Bind(i, member, "Texture1", environment);
    Bind(i, member, "SplayTexture", splay);
  }
  SpcPerspective();
  DrawAllInto(2);
  tools::ExpectGolden("mesh_envmap_sphere_and_direction", tools::gxframe::FramePicture());
}

// Warm where it faces the eye, blue and transparent at the rim, over a grey background.
TEST_F(MeshSpecial, GoldenFalloffSphere) {
  tools::gxframe::ResetFrame({90, 90, 90, 255}, kW, kH);
  const std::string member = "Qrv3_Msh_Falloff_Texture1";
  tools::MemberGeoPrimDesc p = Spc(member, SpcSphere(0, -90, 20));
  p.fields = {{"RenderFlags", SpcFloats({0, 1, 0, 0})},
              {"StartFalloffColor", SpcFloats({1.0f, 0.85f, 0.5f, 1.0f})},
              {"EndFalloffColor", SpcFloats({0.3f, 0.5f, 1.0f, 0.0f})}};
  LoadMembers({p});
  Bind(0, member, "Texture", SpcTexture(4, 4, {230, 230, 230, 255}));
  // Edits the state of the loaded primitive, so it has to come after LoadMembers. Blending is what
  // lets the falloff alpha show in the picture, by letting the grey background through.
  auto& state = *static_cast<QelGL::GeoPrimState*>(
      PrimAt(0)->GetFields()[tools::MemberFieldSlot(member, "State")].data.get());
  state.SetAlphaBlendMode(QelGL::ABM_BLEND);
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  SpcPerspective();
  // Index 4 leaves the last falloff stage undoubled, so the texture's 230 under the start colour
  // gives about 230 red against 115 blue where the sphere faces the eye.
  DrawAllInto(1, 4);
  const std::vector<u8> centre = tools::gxframe::Pixel(32, 24), rim = tools::gxframe::Pixel(32, 6);
  EXPECT_GT(centre[0], centre[2]) << "warm where it faces the eye";
  EXPECT_NEAR(rim[0], 90, 12) << "the background at the rim";
  tools::ExpectGolden("mesh_falloff_sphere", tools::gxframe::FramePicture());
}

// Vertical stripes behind a quad whose copy of them is shrunk by the index towards the left.
TEST_F(MeshSpecial, GoldenRefractiveQuadOverStripes) {
  std::vector<uint8_t> stripes;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Stripes are two texels wide; with 16 texels across the 64 pixel frame, each is 8 pixels
      // wide in the background.
      const bool light = (x / 2) % 2 == 0;
      stripes.insert(stripes.end(), {uint8_t(light ? 230 : 40), uint8_t(light ? 200 : 60), 80, 255});
    }
  QelGL::TAR* screen = SpcTexture(16, 16, stripes);
  // The background is the same stripes, drawn first as a plain refraction at index 0.
  const std::string member = "Qrv3_Msh_Refractive";
  tools::MemberGeoPrimDesc back = Spc(member, SpcQuad(0, 0, 64, 48));
  // Lies nearer to the eye than the background quad at -0.25 and is also drawn after it.
  tools::MemberGeoPrimDesc glass = Spc(member, SpcQuad(16, 12, 48, 36, -0.2f));
  // The second value is 0, so the copy shrinks along x alone. That is the direction across the
  // stripes, where the shift can be seen.
  glass.fields = {{"RefractiveIndexParams", SpcFloats({3, 0, 0, 0})}};
  // Both quads get the same grey vertex colour, so within the picture they differ by the
  // projection and not by brightness.
  for (auto* p : {&back, &glass})
    for (auto& v : p->vertices) v.colour[0] = v.colour[1] = v.colour[2] = 128;
  LoadMembers({back, glass});
  for (size_t i = 0; i < 2; ++i) Bind(i, member, "RefractiveTexture", screen);
  DrawAllInto(2);
  tools::ExpectGolden("mesh_refractive_quad_stripes", tools::gxframe::FramePicture());
}

}  // namespace
