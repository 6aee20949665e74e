// Render targets: frame copies into texture buffers, the splay texture, the saved graphics state,
// shared texture blobs and images of archive assets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "gfx/archiveimage.h"
#include "gfx/envmap.h"
#include "gfx/sharedtextures.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx.h"
#include "system/alloc.h"
#include "writers/materialanim.h"
#include "writers/shpg.h"

namespace {

class RenderTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Images and texture references come from the core memory manager; the static ones stay.
    mallocinit();
    m_device = new QelGL::Device();
    // Every test gets a device of its own, which TearDown deletes.
    m_device->Init();
  }
  void TearDown() override { delete m_device; }
  QelGL::Device* m_device = nullptr;
};

TEST_F(RenderTargetTest, CreateMakesATiledClampedImage) {
  GCRenderUtil::CTextureBuffer buffer;
  EXPECT_EQ(buffer.GetTAR(), nullptr);
  // Before any grab the valid rectangle reaches to 1.0, the whole texture.
  EXPECT_EQ(buffer.m_u1, 1.0f);
  ASSERT_TRUE(buffer.Create(16, 8, 32));
  EXPECT_EQ(buffer.GetShapeW(), 16);
  EXPECT_EQ(buffer.GetShapeH(), 8);
  EXPECT_NE(uint32_t(buffer.GetShape()->flags) & SHAPE_FLAG_TILED, 0u);
  ASSERT_NE(buffer.GetTAR(), nullptr);
  EXPECT_EQ(buffer.GetTAR()->GetShape(), buffer.GetShape());
  EXPECT_EQ(buffer.GetTAR()->ClampModeU(), 0);
  // In 4 x 4 tiles, texel (5, 6) lies in the second tile both across and down, so the round trip
  // also tests the step from tile to tile.
  buffer.SetTexel(5, 6, 1, 2, 3, 4);
  uint8_t t[4] = {};
  buffer.GetTexel(5, 6, t);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[3], 4);
  // A width of 0 makes Create fail.
  EXPECT_FALSE(GCRenderUtil::CTextureBuffer().Create(0, 8, 32));
}

TEST_F(RenderTargetTest, GrabRecordsTheValidRectangle) {
  GCRenderUtil::CTextureBuffer buffer;
  ASSERT_TRUE(buffer.Create(512, 256, 32));
  // The valid corner is the copied size over the buffer size: 320 / 512 = 0.625 and 224 / 256 =
  // 0.875. A half-size copy covers 160 x 112 and halves both.
  struct Case {
    bool half;
    float u1, v1;
  } cases[] = {{false, 0.625f, 0.875f}, {true, 0.3125f, 0.4375f}};
  for (const Case& c : cases) {
    // The same buffer is grabbed twice, so the second grab must replace the corner left by the
    // first.
    buffer.GrabEFB(GCRenderUtil::CRectRegion{0, 0, 320, 224}, GX_TF_RGBA8, c.half, false, false, false);
    EXPECT_EQ(buffer.m_u0, 0.0f);
    EXPECT_EQ(buffer.m_v0, 0.0f);
    EXPECT_FLOAT_EQ(buffer.m_u1, c.u1);
    EXPECT_FLOAT_EQ(buffer.m_v1, c.v1);
  }
}

TEST_F(RenderTargetTest, SplayTexelsInTheTiledLayout) {
  CEnvmap::InitClass();
  ASSERT_NE(CEnvmap::s_pSplayTextureShape, nullptr);
  const SHAPE* shape = CEnvmap::s_pSplayTextureShape;
  EXPECT_NE(uint32_t(shape->flags) & SHAPE_FLAG_TILED, 0u);
  EXPECT_EQ(shape->id, SHAPE_type(32));
  const uint8_t* texels = SHAPE_data(shape);
  // One 4 x 4 tile: alpha-red pairs, then green-blue pairs; texel (x, y) is pair y * 4 + x.
  auto texel = [&](int x, int y) {
    // Each half of the 64-byte tile holds 16 pairs, so a texel's green and blue lie 32 bytes after
    // its alpha and red. Texel (1, 2) is pair 9, at bytes 18 and 50.
    const uint8_t* p = texels + (y * 4 + x) * 2;
    return std::vector<int>{p[0], p[1], p[32], p[33]};  // A, R, G, B
  };
  // At these three texels red and blue are 85 times y and green is 85 times x. For (1, 2) that
  // gives 170, 85 and 170.
  EXPECT_EQ(texel(3, 0), (std::vector<int>{255, 0, 255, 0}));
  EXPECT_EQ(texel(0, 3), (std::vector<int>{255, 255, 0, 255}));
  EXPECT_EQ(texel(1, 2), (std::vector<int>{255, 170, 85, 170}));
}

TEST_F(RenderTargetTest, GraphicStateSaveRestoresOnlyWhatItSaved) {
  // The two projections differ at index 1, with 2 in the first and 6 in the second, so that entry
  // alone tells which one is in force.
  const float projectionA[7] = {1, 2, 0, 3, 0, 4, 5}, projectionB[7] = {0, 6, 0, 7, 0, 8, 9};
  GXSetProjectionv(projectionA);
  GXSetViewport(0, 0, 640, 448, 0, 1);
  QelGL::TevStage::SetPS2StyleOverBright(true, false);
  {
    // Built with false, the object neither saves nor restores, so the second projection and the
    // small viewport remain when the scope ends.
    GCRenderUtil::GraphicStateSave unsaved(false);
    GXSetProjectionv(projectionB);
    GXSetViewport(10, 20, 100, 50, 0, 1);
    QelGL::GeoPrimStateExtension::gStateInitialized = true;
  }
  float projection[7], viewport[6];
  GXGetProjectionv(projection);
  GXGetViewportv(viewport);
  EXPECT_EQ(projection[1], 6.0f) << "nothing restored";
  EXPECT_EQ(viewport[0], 10.0f);
  EXPECT_TRUE(QelGL::GeoPrimStateExtension::gStateInitialized);

  {
    // The state saved here is what the block above left behind. The restore happens in the
    // destructor, so the values may only be read after the closing brace.
    GCRenderUtil::GraphicStateSave saved(true);
    GXSetProjectionv(projectionA);
    GXSetViewport(0, 0, 640, 448, 0, 1);
    QelGL::TevStage::SetPS2StyleOverBright(false, true);
    QelGL::GeoPrimStateExtension::gVertexFormat = 3;
  }
  GXGetProjectionv(projection);
  GXGetViewportv(viewport);
  EXPECT_EQ(projection[1], 6.0f);
  EXPECT_EQ(viewport[0], 10.0f);
  EXPECT_EQ(viewport[3], 50.0f);
  // Both variables start opposite to the expected answers, so a getter that wrote nothing would
  // fail the checks.
  bool colours = false, alpha = true;
  QelGL::TevStage::GetPS2StyleOverBright(colours, alpha);
  EXPECT_TRUE(colours);
  EXPECT_FALSE(alpha);
  // The vertex cache is cleared, not put back: the flag was true before the save and the format
  // was set to 3, yet both end at their empty values.
  EXPECT_FALSE(QelGL::GeoPrimStateExtension::gStateInitialized) << "the cached vertex state is forgotten";
  EXPECT_EQ(QelGL::GeoPrimStateExtension::gVertexFormat, 0u);
  EXPECT_EQ(QelGL::GeoPrimStateExtension::gVertexDataType, 0u);
  // The over-bright setting is static and would otherwise carry over into later tests.
  QelGL::TevStage::SetPS2StyleOverBright(false, false);
}

// ---- shared textures and archive images

std::vector<uint8_t> Archive(const char* name) {
  tools::ShpgImage image;
  image.name = name;
  image.id = 0x16;  // RGBA8
  image.width = image.height = 4;
  // An image of 4 x 4 texels at 4 bytes each needs exactly these 64 bytes.
  image.pixels.assign(64, 0x5A);
  return tools::WriteShpg({image});
}

bool Registered(const char* name) {
  bool found = false;
  // Whether the name is known comes back through the second argument; the returned variable itself
  // is not needed.
  QelGL::DynamicLoader::GetRegisteredVar(name, found);
  return found;
}

// A blob in 32-byte aligned memory, as the resource reader leaves it.
struct Blob {
  explicit Blob(const std::vector<uint8_t>& bytes) : size(uint32_t(bytes.size())) {
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128. The
    // size field keeps the true length, which the bounds checks rely on.
    data = static_cast<uint8_t*>(std::aligned_alloc(32, (bytes.size() + 31) / 32 * 32));
    std::memcpy(data, bytes.data(), bytes.size());
  }
  ~Blob() { std::free(data); }
  uint8_t* data;
  uint32_t size;
};

TEST_F(RenderTargetTest, SharedTexturesRegisterAndUnregisterTheirArchives) {
  // The singleton outlives the test, so whatever is registered must be unregistered before the
  // blobs are freed.
  SharedTextures& shared = SharedTextures::GetSingleton();
  shared.UnregisterTextures();  // none registered: nothing happens
  Blob first(tools::WriteSharedTextureBlob({{Archive("aaa1"), Archive("aaa2")}}));
  shared.RegisterTextures(first.data, first.size);
  // An image is registered under its own name with "shape_" in front.
  EXPECT_TRUE(Registered("shape_aaa1"));
  EXPECT_TRUE(Registered("shape_aaa2"));
  EXPECT_EQ(corelib::LoadLE<uint32_t>(first.data + 4), 2u) << "the words are in host order";
  shared.UnregisterTextures();
  EXPECT_FALSE(Registered("shape_aaa1"));
  EXPECT_FALSE(Registered("shape_aaa2"));
  shared.UnregisterTextures();

  // A second blob can follow once the first is unregistered.
  Blob second(tools::WriteSharedTextureBlob({{Archive("bbb1")}}));
  shared.RegisterTextures(second.data, second.size);
  EXPECT_TRUE(Registered("shape_bbb1"));
  shared.UnregisterTextures();
  EXPECT_FALSE(Registered("shape_bbb1"));
}

TEST_F(RenderTargetTest, SharedTexturesOutsideTheBlobAreSkipped) {
  SharedTextures& shared = SharedTextures::GetSingleton();
  // A count past the offsets there are room for: only the offsets inside count.
  tools::SharedTextureBlobDesc counted{{Archive("ccc1")}};
  // The blob claims a million archives but holds one, so the loader must limit the count by the
  // bytes it was given.
  counted.claimedCount = 1000000;
  // The second archive's offset points past the blob; the third archive runs past its end.
  tools::SharedTextureBlobDesc offsets{{Archive("ddd1"), Archive("ddd2"), Archive("ddd3")}};
  std::vector<uint8_t> bytes = tools::WriteSharedTextureBlob(offsets);
  // The count is at byte 4 and the offsets start at byte 8, so byte 12 is the offset of the second
  // archive.
  corelib::StoreLE<uint32_t>(bytes.data() + 12, 0x7FFFFFF0);
  // Cutting off 8 bytes leaves the third archive's offset inside the blob but its end outside.
  bytes.resize(bytes.size() - 8);
  Blob a(tools::WriteSharedTextureBlob(counted)), b(bytes);
  shared.RegisterTextures(a.data, a.size);
  EXPECT_TRUE(Registered("shape_ccc1"));
  shared.UnregisterTextures();
  EXPECT_FALSE(Registered("shape_ccc1"));
  shared.RegisterTextures(b.data, b.size);
  // One bad entry must not stop the others: the first archive is registered although both after it
  // are skipped.
  EXPECT_TRUE(Registered("shape_ddd1"));
  EXPECT_FALSE(Registered("shape_ddd2"));
  EXPECT_FALSE(Registered("shape_ddd3"));
  shared.UnregisterTextures();
  EXPECT_FALSE(Registered("shape_ddd1"));
  // The count occupies bytes 4 to 7, so a size of 4 must be turned away before it is read.
  shared.RegisterTextures(a.data, 4);  // too short for a count
  EXPECT_FALSE(Registered("shape_ccc1"));
  shared.UnregisterTextures();
}

TEST(ArchiveImageTest, ImagesAreCheckedAgainstTheBytesThereAre) {
  const std::vector<uint8_t> archive = Archive("img0");
  Blob blob(archive);
  EXPECT_EQ(GCRenderUtil::ArchiveImage(blob.data, blob.size, 0), SHAPE_image(blob.data, 0));
  // This guards the comparison above, which would also hold if both sides were null.
  EXPECT_NE(GCRenderUtil::ArchiveImage(blob.data, blob.size, 0), nullptr);
  // The archive holds one image, so 0 is the only valid index, and both 1 and -1 must give null.
  EXPECT_EQ(GCRenderUtil::ArchiveImage(blob.data, blob.size, 1), nullptr);
  EXPECT_EQ(GCRenderUtil::ArchiveImage(blob.data, blob.size, -1), nullptr);
  // A single missing byte is enough to refuse the archive, since its own stated size is held
  // against the size passed in.
  EXPECT_EQ(GCRenderUtil::ArchiveImage(blob.data, blob.size - 1, 0), nullptr) << "the archive claims more";
  EXPECT_EQ(GCRenderUtil::ArchiveImage(blob.data, 8, 0), nullptr);
  EXPECT_EQ(GCRenderUtil::ArchiveImage(nullptr, 100, 0), nullptr);
  EXPECT_EQ(GCRenderUtil::AssetImage(0xDEAD0001, 0), nullptr) << "no such asset";
}

}  // namespace
