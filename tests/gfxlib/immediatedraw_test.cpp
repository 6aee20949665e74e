// The immediate drawers: the shared-buffer drawers, the array drawer's batches and the
// Begin/End drawers with their 192-vertex batches, read from the vertices the processor decoded,
// the call log and the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "corelib/memimage.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/qelgl.h"
#include "gfxlib/singledraw.h"
#include "gfxlib/tar.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx_host.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "testing/picture.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace {

using QelGL::DrawArray;
using QelGL::GeoPrim;
using QelGL::GeoPrimStateExtension;

constexpr u32 kFrame = 32;
constexpr GXColor kGrey = {40, 40, 40, 255};

// Looks for one call in the log by its full text, arguments included.
bool ImmediateLogged(const std::string& line) {
  for (const std::string& l : GXHostCallLog())
    if (l == line) return true;
  return false;
}

void SetIdentity(float (&m)[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

// A fresh 32 x 32 frame, identity view globals, a volatile buffer and the library's own memory
// (below 4 GiB, as the drawers' primitives need).
class ImmediateDraw : public ::testing::Test {
 protected:
  // The gx, the matrices and the state statics are all global and are set afresh here. Logging and
  // vertex capture stay off, and each test turns on what it reads.
  void SetUp() override {
    // The Begin/End drawers draw with two of the materials.
    QelGLMaterials::ReferenceAll();
    mallocinit();
    tools::gxframe::ResetFrame(kGrey, kFrame, kFrame);
    SetIdentity(QelGLInternal::gGlobalViewMatrix);
    SetIdentity(QelGLInternal::gGlobalViewProjectionMatrix);
    // ResetFrame starts the processor over, so the cached descriptor pair and the last state no
    // longer describe it. Clearing them makes the first draw send both again.
    GeoPrimStateExtension::gVertexFormat = 0;
    GeoPrimStateExtension::gVertexDataType = 0;
    GeoPrimStateExtension::gStateInitialized = false;
    // The drawers take their vertex memory from the current volatile buffer. It points at low
    // memory because primitive fields hold 32-bit addresses.
    m_volatile.mbegin = tools::LowBlock(kVolatileSize).data();
    m_volatile.mcurrent = m_volatile.mbegin;
    m_volatile.msize = kVolatileSize;
    m_savedVolatile = QelGL::RenderContextExtension::gVolatileBuffers[0];
    QelGL::RenderContextExtension::gVolatileBuffers[0] = &m_volatile;
    QelGL::RenderContextExtension::gCurrentVolatileBuffer = 0;
    GXHostClearCallLog();
    GXHostClearCapturedVertices();
  }
  // The volatile buffer is a member of the fixture and goes away with it, so the saved pointer has
  // to go back before then.
  void TearDown() override {
    GXHostSetCallLog(false);
    GXHostSetVertexCapture(false);
    GXHostClearCallLog();
    GXHostClearCapturedVertices();
    QelGL::RenderContextExtension::gVolatileBuffers[0] = m_savedVolatile;
    // The frame buffer outlives the processor's set-up: later tests expect it black.
    tools::gxframe::ResetFrame({0, 0, 0, 255});
  }

  // The x of every decoded vertex, in order.
  static std::vector<int> CapturedX() {
    // The tests give vertices whole numbers as x, so the conversion is exact and x serves as the
    // vertex's identity.
    std::vector<int> xs;
    for (const GXHostVertex& v : GXHostCapturedVertices()) xs.push_back(int(v.pos[0]));
    return xs;
  }

  static constexpr uint32_t kVolatileSize = 0x20000;
  QelGL::GCBuffer m_volatile{"test"};
  QelGL::GCBuffer* m_savedVolatile = nullptr;
};

// ---- The array drawer's batches, through a render method that records what each draw got.

struct ImmediateRecorded {
  // Addresses are kept as plain numbers, since the test checks where each batch starts and never
  // reads the vertices.
  uint32_t vertices;
  uintptr_t array;
  uint32_t arrayCount;
  uintptr_t fixed;
  uint32_t fixedCount;
};
// A render method is a plain function and has no context of its own, so its records go into a
// global. Each test clears it before drawing.
std::vector<ImmediateRecorded> g_immediateRecorded;

// Takes the place of real drawing. The first word of the parameter block is the vertex count of
// the batch; 0xDEAD marks a draw that arrived without a block.
void RecordDraw(GeoPrim* prim) {
  GeoPrim::Field* f = prim->GetFields();
  const auto* parameters = static_cast<const uint32_t*>(f[0].data.get());
  g_immediateRecorded.push_back({parameters ? parameters[0] : 0xDEAD, uintptr_t(f[1].data.get()), f[1].count,
                                 uintptr_t(f[2].data.get()), f[2].count});
}

// The order of the names fixes the indices used in RecordDraw: 0, 1 and 2. The sizes below run
// parallel to them, and the null ends the list.
const char* const kImmediateRecorderFields[] = {"Parameters", "Positions", "Fixed", nullptr};
const int32_t kImmediateRecorderSizes[] = {16, 12, 4};
QelGL::RenderMethod g_immediateRecorder(RecordDraw, kImmediateRecorderFields, kImmediateRecorderSizes,
                                        "ImmediateDrawTest::Recorder");
QelGLInternal::EmbeddedGeoPrim<3> g_recorderPrim;

// `batches` holds the vertex count of each expected draw, and `firstVertex` the index in the array
// at which that draw starts.
struct ArrayCase {
  const char* name;
  QelGL::PrimitiveType type;
  int vertices;
  std::vector<uint32_t> batches;
  std::vector<uint32_t> firstVertex;
};

// A draw takes at most 65535 vertices, the largest 16-bit count. Of 70000 list vertices 4465
// remain for the second batch, and as 65535 is a multiple of 3 no triangle is cut. A strip repeats
// its last two vertices, so its second batch starts at 65533 and has 4467.
TEST_F(ImmediateDraw, ArrayDrawerSplitsLongDrawsIntoBatches) {
  const ArrayCase cases[] = {
      {"triangles", QelGL::PT_TRIANGLELIST, 70000, {65535, 4465}, {0, 65535}},
      {"strip", QelGL::PT_TRIANGLESTRIP, 70000, {65535, 4467}, {0, 65533}},
      {"short quads", QelGL::PT_QUADLIST, 8, {8}, {0}},
      {"exactly one batch", QelGL::PT_TRIANGLESTRIP, 65535, {65535}, {0}},
  };
  uint8_t* positions = tools::LowBlock(16).data();  // only addresses are formed from it
  uint8_t* fixed = tools::LowBlock(16).data();
  for (const ArrayCase& c : cases) {
    g_recorderPrim = {};
    g_recorderPrim.prim.m_renderMethod.Set(&g_immediateRecorder);
    auto* array = new DrawArray;
    ASSERT_TRUE(array->SetGeoPrim(&g_recorderPrim.prim));
    ASSERT_TRUE(array->SetPrimitiveType(c.type));
    // Names the field whose block receives the vertex count of each batch, which is what
    // RecordDraw reads back.
    ASSERT_TRUE(array->SetParamName("Parameters"));
    // A count of -1 makes the field follow the batch: its count is the batch's vertex count, and
    // its address moves on by the stride of 12 bytes for each vertex already passed.
    ASSERT_TRUE(array->SetVar("Positions", positions, 12, -1));
    // With stride 0 the address is the same for each batch. The count of 7 given here arrives as
    // 1.
    ASSERT_TRUE(array->SetVar("Fixed", fixed, 0, 7));
    g_immediateRecorded.clear();
    ASSERT_TRUE(array->Draw(c.vertices)) << c.name;
    ASSERT_EQ(g_immediateRecorded.size(), c.batches.size()) << c.name;
    for (size_t b = 0; b < c.batches.size(); ++b) {
      const ImmediateRecorded& r = g_immediateRecorded[b];
      EXPECT_EQ(r.vertices, c.batches[b]) << c.name << " batch " << b;
      EXPECT_EQ(r.arrayCount, c.batches[b]) << c.name << " batch " << b;
      // The second strip batch, for example, starts at 65533 * 12 = 786396 bytes into the
      // positions.
      EXPECT_EQ(r.array, uintptr_t(positions) + c.firstVertex[b] * 12) << c.name << " batch " << b;
      EXPECT_EQ(r.fixed, uintptr_t(fixed)) << c.name << ": a stride-0 variable stays put";
      EXPECT_EQ(r.fixedCount, 1u) << c.name;
    }
    EXPECT_EQ(QelGL::gpDisplayList, nullptr) << "the cache is lent only during the draw";
    delete array;
  }
}

// A refused call returns false and leaves the drawer as it was, so one drawer serves for all the
// checks.
TEST_F(ImmediateDraw, ArrayDrawerRefusals) {
  g_recorderPrim = {};
  g_recorderPrim.prim.m_renderMethod.Set(&g_immediateRecorder);
  auto* array = new DrawArray;
  EXPECT_FALSE(array->SetGeoPrim(nullptr));
  ASSERT_TRUE(array->SetGeoPrim(&g_recorderPrim.prim));
  EXPECT_FALSE(array->SetGeoPrim(&g_recorderPrim.prim)) << "the primitive is set once";
  for (QelGL::PrimitiveType t : {QelGL::PT_TRIANGLEFAN, QelGL::PT_LINESTRIP, QelGL::PT_POLYGON})
    EXPECT_FALSE(array->SetPrimitiveType(t)) << int(t);
  EXPECT_EQ(array->GetPrimitiveType(), uint32_t(GX_POINTS)) << "a refused type changes nothing";
  EXPECT_FALSE(array->SetParamName("NoSuchField"));
  EXPECT_FALSE(array->SetVar("NoSuchField", nullptr, 0, 1));
  // The recorder's primitive has the fields 0 to 2, so index 3 is the first one outside.
  EXPECT_FALSE(array->SetVar(3, nullptr, 0, 1));
  int onStack = 0;
  EXPECT_FALSE(array->SetVar("Fixed", &onStack, 0, 1)) << "a field holds 32-bit addresses only";
  // Marks the buffers as written but not yet stored. Draw must then refuse before it reaches the
  // render method, which the empty record confirms.
  array->mBuffersWritten = 1;
  g_immediateRecorded.clear();
  EXPECT_FALSE(array->Draw(3)) << "written buffers are stored first";
  EXPECT_TRUE(g_immediateRecorded.empty());
  delete array;
}

// ---- Shared drawers.

TEST_F(ImmediateDraw, EmptySharedDrawerSendsNothing) {
  // Set to true beforehand so that a drawer which invalidates the cache without drawing is
  // noticed.
  GeoPrimStateExtension::gStateInitialized = true;
  GXHostSetCallLog(true);
  QelGL::DrawGouraudShared gouraud;
  gouraud.End();
  QelGL::DrawTexturedShared textured;
  textured.End();
  EXPECT_TRUE(GXHostCallLog().empty());
  EXPECT_TRUE(GeoPrimStateExtension::gStateInitialized) << "the state cache stays valid";
}

TEST_F(ImmediateDraw, SharedBufferDropsVerticesPastTwoHundred) {
  QelGL::DrawGouraudShared drawer;
  drawer.SetPrimitiveType(GX_POINTS);
  // Five vertices more than the buffer holds. The remainder keeps x below 30, inside the 32-pixel
  // frame.
  for (int i = 0; i < 205; ++i) drawer.AddVertex(float(i % 30), 1.0f, -0.5f, 0xFFFFFFFFu);
  EXPECT_EQ(drawer.GetVertexCount(), QelGL::kSharedVertices);
  GXHostSetCallLog(true);
  drawer.End();
  // 0xB8 is the gx code for points. The count shows that the five extra vertices were dropped and
  // not sent in a draw of their own.
  EXPECT_TRUE(ImmediateLogged("GXBegin(0xB8, 1, 200)"));
  EXPECT_EQ(drawer.GetVertexCount(), 0);
}

// ---- Begin/End drawers.

TEST_F(ImmediateDraw, TexturedStripGoesInBatchesOf192WithTheStripCarriedOver) {
  // Each vertex has its index as x, so the captured sequence shows which vertices were sent, in
  // what order and which were repeated. Most lie outside the frame, which does not matter because
  // they are read as the processor decodes them.
  auto* drawer = new QelGL::DrawTextured;
  ASSERT_TRUE(drawer->Init());
  GXHostSetVertexCapture(true);
  drawer->Begin(QelGL::PT_TRIANGLESTRIP);
  for (int i = 0; i < 400; ++i) {
    drawer->AddVertex({float(i), 2.0f, -0.5f}, {255, 255, 255, 255}, {0.0f, 0.0f});
    // Index 191 is the 192nd vertex and fills the batch, but a full batch is sent only when one
    // more vertex arrives.
    if (i == 191) {
      EXPECT_TRUE(GXHostCapturedVertices().empty()) << "192 wait for the next vertex";
    }
  }
  // Each full batch hands its last two vertices to the next, so batches start 190 apart: at 0, 190
  // and 380. The last one holds 380 to 399, which is 20 vertices.
  EXPECT_EQ(drawer->GetVertexCount(), 400 - 380);
  drawer->End();
  // Batches 0-191, 190-381 and 380-399. Each goes through the 84-vertex index list while it
  // lasts (a strip moving on by 82) and sends the rest with explicit indices.
  struct Run {
    int first, count;
  };
  // Within the first batch the runs cover 0-83, 82-165 and 164-191. Each run repeats two vertices
  // to keep the strip joined, just as the batches do.
  const Run runs[] = {{0, 84}, {82, 84}, {164, 28}, {190, 84}, {272, 84}, {354, 28}, {380, 20}};
  std::vector<int> expected;
  for (const Run& r : runs)
    for (int v = r.first; v < r.first + r.count; ++v) expected.push_back(v);
  EXPECT_EQ(CapturedX(), expected);
  delete drawer;
}

// Begin with the current type goes on with the vertices already added, and End then sends them
// together. Begin with another type starts empty, since the pending vertices would not fit the new
// primitive.
TEST_F(ImmediateDraw, BeginWithTheSameTypeKeepsPendingVerticesAnotherDiscardsThem) {
  auto* drawer = new QelGL::DrawGouraud;
  ASSERT_TRUE(drawer->Init());
  auto quad = [&](float x) {
    for (int i = 0; i < 4; ++i) drawer->AddVertex({x + float(i), 1.0f, -0.5f}, {255, 0, 0, 255});
  };
  GXHostSetVertexCapture(true);
  drawer->Begin(QelGL::PT_QUADLIST);
  quad(0);
  drawer->Begin(QelGL::PT_QUADLIST);
  quad(10);
  drawer->End();
  EXPECT_EQ(CapturedX(), (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13}));

  GXHostClearCapturedVertices();
  drawer->Begin(QelGL::PT_QUADLIST);
  quad(20);
  // The quad at 20 to 23 has not been sent yet, and this change of type drops it. Only 30 to 32
  // reach the processor.
  drawer->Begin(QelGL::PT_TRIANGLELIST);
  for (int i = 0; i < 3; ++i) drawer->AddVertex({float(30 + i), 1.0f, -0.5f}, {255, 0, 0, 255});
  drawer->End();
  EXPECT_EQ(CapturedX(), (std::vector<int>{30, 31, 32}));
  delete drawer;
}

// ---- Pictures: the same strips through each kind of drawer give the same picture.

struct StripVertex {
  float x, y;
  QelGL::Colour colour;
  float u, v;
};

// A band of eight triangles across the frame, colours changing along it.
std::vector<StripVertex> Strip() {
  // Five pairs of top and bottom vertices make eight triangles. x runs 2, 9, 16, 23, 30, the shade
  // 0 to 240 in steps of 60, and u from 0 to 1.
  std::vector<StripVertex> v;
  for (int i = 0; i <= 4; ++i) {
    const float x = 2.0f + 7.0f * float(i);
    const auto shade = uint8_t(60 * i);
    v.push_back({x, 4.0f, {255, shade, uint8_t(255 - shade), 255}, 0.25f * float(i), 0.0f});
    v.push_back({x, 28.0f, {shade, 255, 128, 255}, 0.25f * float(i), 1.0f});
  }
  return v;
}

// The shared drawers take a colour as one word with red in the top byte. The first strip vertex,
// {255, 0, 255, 255}, becomes 0xFF00FFFF.
unsigned Packed(const QelGL::Colour& c) { return unsigned(c.r) << 24 | unsigned(c.g) << 16 | unsigned(c.b) << 8 | c.a; }

// A 16 x 16 checker of four colours, bound as a texture object below 4 GiB.
class Checker {
 public:
  Checker() {
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
        // Cells are four texels wide and high, and neighbouring cells differ. Texel (4, 0) is odd
        // while (0, 0) and (4, 4) are even.
        const bool odd = ((x / 4) ^ (y / 4)) & 1;
        p[0] = odd ? 250 : 30, p[1] = uint8_t(x * 16), p[2] = odd ? 40 : 220, p[3] = 255;
      }
    tools::ShpgImage image;
    image.name = "chk";
    image.id = 0x16;
    image.width = image.height = 16;
    image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 16, 16);
    const std::vector<uint8_t> bytes = tools::WriteShpg({image});
    // The gx reads texture data from addresses that are multiples of 32, so the archive is
    // allocated with that alignment.
    m_archive = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 32, ZNK_ALLOC_STD));
    std::memcpy(m_archive, bytes.data(), bytes.size());
    // Built in place in low memory over the archive's image. The destructor therefore runs the
    // texture's destructor by hand, and frees the archive only after that.
    m_tar = new (tools::LowBlock(sizeof(QelGL::TAR)).data()) QelGL::TAR(SHAPE_image(m_archive, 0));
    // Point sampling takes single texels without blending, so the picture shows the checker's
    // colours with hard cell edges.
    m_tar->SetFilterMode(QelGL::FM_POINT);
  }
  ~Checker() {
    m_tar->~TAR();
    ZNK_free(m_archive);
  }
  QelGL::TAR* Get() const { return m_tar; }

 private:
  uint8_t* m_archive;
  QelGL::TAR* m_tar;
};

TEST_F(ImmediateDraw, GouraudStripLooksTheSameThroughEitherDrawer) {
  QelGL::DrawGouraudShared shared;
  shared.SetPrimitiveType(GX_TRIANGLESTRIP);
  for (const StripVertex& v : Strip()) shared.AddVertex(v.x, v.y, -0.5f, Packed(v.colour));
  shared.End();
  tools::ExpectGolden("immediate_gouraud_strip", tools::gxframe::FramePicture());

  // Clears the first picture. Without this the second comparison would succeed even if the other
  // drawer drew nothing.
  tools::gxframe::ResetFrame(kGrey, kFrame, kFrame);
  auto* drawer = new QelGL::DrawGouraud;
  ASSERT_TRUE(drawer->Init());
  drawer->Begin(QelGL::PT_TRIANGLESTRIP);
  for (const StripVertex& v : Strip()) drawer->AddVertex({v.x, v.y, -0.5f}, v.colour);
  drawer->End();
  tools::ExpectGolden("immediate_gouraud_strip", tools::gxframe::FramePicture());
  delete drawer;
}

// The array drawer driven directly, over the Gouraud drawers' render method and arrays the
// caller owns, draws the same picture.
TEST_F(ImmediateDraw, GouraudStripLooksTheSameThroughTheArrayDrawerDrivenDirectly) {
  const std::vector<StripVertex> strip = Strip();
  const int n = int(strip.size());
  // Positions as the processor reads them, big-endian.
  auto* coordinates = reinterpret_cast<be<float>*>(tools::LowBlock(size_t(n) * 12).data());
  auto* colours = reinterpret_cast<QelGL::Colour*>(tools::LowBlock(size_t(n) * 4).data());
  for (int i = 0; i < n; ++i) {
    // Assigning to a be<float> stores the bytes in big-endian order, whatever the order of the
    // host.
    coordinates[3 * i] = strip[size_t(i)].x;
    coordinates[3 * i + 1] = strip[size_t(i)].y;
    coordinates[3 * i + 2] = -0.5f;
    colours[i] = strip[size_t(i)].colour;
  }
  // Everything a field points to has to lie in low memory, so the state is built in place there
  // and its destructor is called by hand at the end.
  auto* state = new (tools::LowBlock(sizeof(QelGL::GeoPrimState)).data()) QelGL::GeoPrimState;
  state->SetPrimitiveType(QelGL::PT_TRIANGLESTRIP);
  auto* parameters = reinterpret_cast<uint32_t*>(tools::LowBlock(16).data());
  auto* prim =
      new (tools::LowBlock(sizeof(QelGLInternal::EmbeddedGeoPrim<5>)).data()) QelGLInternal::EmbeddedGeoPrim<5>{};
  // The method is looked up by name. The five fields of this primitive are the five variables set
  // below, and they must carry the names the method expects.
  ASSERT_TRUE(prim->prim.m_renderMethod.Set(QelGL::RenderMethod::Find(QelGL::kSingleDrawGouraudMethod)));

  auto* array = new DrawArray;
  ASSERT_TRUE(array->SetGeoPrim(&prim->prim));
  ASSERT_TRUE(array->SetPrimitiveType(QelGL::PT_TRIANGLESTRIP));
  ASSERT_TRUE(array->SetParamName("Parameters"));
  // The two vertex arrays follow the vertex count through -1. Parameters, State and MVMatrix have
  // stride 0 and count 1, one item for the whole draw.
  ASSERT_TRUE(array->SetVar("Coordinates", coordinates, 12, -1));
  ASSERT_TRUE(array->SetVar("Colours", colours, 4, -1));
  ASSERT_TRUE(array->SetVar("Parameters", parameters, 0, 1));
  ASSERT_TRUE(array->SetVar("State", state, 0, 1));
  ASSERT_TRUE(array->SetVar("MVMatrix", QelGL::ViewPort::gpModelViewProjectionMatrix, 0, 1));
  ASSERT_TRUE(array->Draw(n));
  tools::ExpectGolden("immediate_gouraud_strip", tools::gxframe::FramePicture());
  delete array;
  state->~GeoPrimState();
}

// Both drawers get the same texture object, and `checker` is declared first so that it outlives
// them. The frame is reset between the two pictures, as in the Gouraud test.
TEST_F(ImmediateDraw, TexturedStripLooksTheSameThroughEitherDrawer) {
  Checker checker;
  QelGL::DrawTexturedShared shared;
  shared.SetPrimitiveType(GX_TRIANGLESTRIP);
  shared.SetTexture(checker.Get());
  for (const StripVertex& v : Strip()) shared.AddVertex(v.x, v.y, -0.5f, v.u, v.v, Packed(v.colour));
  shared.End();
  tools::ExpectGolden("immediate_textured_strip", tools::gxframe::FramePicture());

  tools::gxframe::ResetFrame(kGrey, kFrame, kFrame);
  auto* drawer = new QelGL::DrawTextured;
  ASSERT_TRUE(drawer->Init());
  drawer->SetTexture(checker.Get());
  drawer->Begin(QelGL::PT_TRIANGLESTRIP);
  for (const StripVertex& v : Strip()) drawer->AddVertex({v.x, v.y, -0.5f}, v.colour, {v.u, v.v});
  drawer->End();
  tools::ExpectGolden("immediate_textured_strip", tools::gxframe::FramePicture());
  delete drawer;
}

}  // namespace
