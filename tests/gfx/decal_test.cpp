// Decal types read from resource streams, the pool of 100 decals shared by their sets, the
// placement on a contact and the one command that draws them all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/random.h"
#include "corelib/sysprint_host.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/viewport.h"
#include "gfx/decalmanager.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "loading/resourcemanager/defaulttype.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/draw_context.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "testing/resourcestream.h"
#include "volume/collision.h"
#include "writers/gxtexture.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

namespace {

using Velmora::ResourceManager;

constexpr uint32_t kDecalAssetType = 0x5A5A0401;
// The "decal" field of a decal type holds this resource id, which is how the type finds its
// texture. Both streams below put the texture ahead of the types that refer to it.
constexpr uint32_t kVariants = 0xC1;
constexpr u32 kW = 96, kH = 72;
const uint32_t kDecalType = ResourceManager::Id("DecalType").GetValue();

// Streams store the id derived from the two names rather than the name itself, so a field spelled
// differently here than in the reader would arrive as an unknown field.
uint32_t Field(const char* name) { return tools::RendererFieldId("DecalType", name); }

// A 16 x 16 texture of 2 x 2 variants: a disc of its own colour in each cell, clear around it.
tools::StreamResource VariantTexture() {
  // Indexed by cell, left to right and then down: red, green, blue, yellow.
  const uint8_t colours[4][3] = {{230, 60, 40}, {60, 200, 60}, {60, 90, 230}, {240, 220, 60}};
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Texel (10, 3) gives 0 * 2 + 1 = 1, the green cell at the right of the upper row.
      const int cell = (y / 8) * 2 + x / 8;
      // The centre lies between texels 3 and 4 of the cell. With a radius of 3, texel (1, 3) is
      // inside (6.25 + 0.25 = 6.5) and texel (0, 3) outside (12.5), so the outermost texels of a
      // cell are clear and neighbouring discs never touch.
      const float dx = float(x % 8) - 3.5f, dy = float(y % 8) - 3.5f;
      uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
      std::memcpy(p, colours[cell], 3);
      // Only the alpha varies; clear texels keep the colour of their disc.
      p[3] = dx * dx + dy * dy <= 9.0f ? 255 : 0;
    }
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = image.height = 16;
  image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 16, 16);
  return {kVariants, kDecalAssetType, {tools::AssetField(1, tools::WriteShpg({image}))}};
}

// Puts ObjectType ahead of the caller's fields; its value is what the tests later find in
// m_typeId. The fields are taken by value because the list is extended and then moved into the
// resource.
tools::StreamResource Decal(uint32_t resource, uint32_t type, std::vector<tools::StreamField> fields) {
  fields.insert(fields.begin(), tools::IntField(Field("ObjectType"), int32_t(type)));
  return {resource, kDecalType, std::move(fields)};
}

// Value-initialised, so whatever else a contact holds is zero rather than left over from the
// stack.
SClsnContact Contact(const CVector3& point, const CVector3& normal) {
  SClsnContact c{};
  c.m_vPoint = point;
  c.m_vNormal = normal;
  return c;
}

class DecalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CScene::Reset();
    mallocinit();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    // The singleton is dereferenced here, so the InitClass of the default type has to run first.
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    CDecalManager::InitClass();
    CDecalManager::Init();
  }
  void TearDown() override {
    // The manager goes first, while the asset table and the default type it was set up after still
    // exist.
    CDecalManager::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    CScene::Reset();
  }
  // Dereferenced without a check, so it is usable only between SetUp and TearDown.
  static CDecalManagerPrivate& Manager() { return *CDecalManagerPrivate::Get(); }
  // Sets of the given type ids, without textures.
  static void AddSets(std::initializer_list<uint32_t> types) {
    // AddSet returns an index, not a pointer. On a fresh manager the indices follow the list, so
    // AddSets({1, 2}) leaves type 1 in set 0 and type 2 in set 1, which the tests rely on.
    for (uint32_t type : types) Manager().GetSet(Manager().AddSet())->m_typeId = type;
  }
  // The result of AddDecal is dropped, so a type without a set would go unnoticed here; tests that
  // care look at the counts afterwards.
  static void Hit(uint32_t type, int times = 1) {
    for (int i = 0; i < times; ++i) Manager().AddDecal(type, Contact({0, 0, 0}, {0, 0, 1}), false);
  }
};

TEST_F(DecalTest, ATypeReadsItsFieldsAndReplacesDegenerateValues) {
  // The warnings are part of what is tested, so printing is made verbose while stderr is captured
  // and switched back afterwards.
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  // The first type mixes good and unusable values and ends with a field id that nothing defines.
  // The second names texture 0xBAD, which the stream does not contain.
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
      {VariantTexture(),
       Decal(1, 0x51,
             {tools::CRCField(Field("decal"), kVariants), tools::FloatField(Field("width"), -3.0f),
              tools::FloatField(Field("height"), 0.25f), tools::FloatField(Field("minVariance"), 0.0f),
              tools::FloatField(Field("maxVariance"), 1.5f), tools::FloatField(Field("maxRotation"), 90.0f),
              tools::IntField(Field("horizCount"), 4), tools::IntField(Field("vertCount"), 0),
              tools::IntField(0x12345678, 1)}),
       Decal(2, 0x52, {tools::CRCField(Field("decal"), 0xBAD)})})));
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find("WARNING: Unknown field in Decal field id is 0x12345678"), std::string::npos) << printed;
  EXPECT_NE(printed.find("WARNING: Cannot find decal texture!"), std::string::npos) << printed;

  // Neither warning costs a set: the unknown field is skipped, and the type without a texture is
  // still added, with a null m_texture.
  ASSERT_EQ(Manager().GetNumSets(), 2);
  const DecalSet& set = *Manager().GetSet(0);
  EXPECT_EQ(set.m_typeId, 0x51u);
  // A width of -3, a minimum variance of 0 and a vertical count of 0 each become 1, while the
  // small but positive height of 0.25 is kept.
  EXPECT_EQ(set.m_width, 1.0f);
  EXPECT_EQ(set.m_height, 0.25f);
  EXPECT_EQ(set.m_minVariance, 1.0f);
  EXPECT_EQ(set.m_maxVariance, 1.5f);
  // The stream gives degrees and the set keeps radians: 90 degrees is pi / 2.
  EXPECT_NEAR(set.m_maxRotation, 1.5708f, 1e-4f);
  EXPECT_EQ(set.m_horizCount, 4.0f);
  EXPECT_EQ(set.m_vertCount, 1.0f);
  ASSERT_NE(set.m_texture, nullptr);
  // Clamping keeps a cell at the border of the texture from picking up texels of the opposite
  // side.
  EXPECT_EQ(set.m_texture->ClampModeU(), GX_CLAMP);
  EXPECT_EQ(Manager().GetSet(1)->m_texture, nullptr);
}

TEST_F(DecalTest, TheFullPoolGivesUpTheOldestDecalOfTheFullestSet) {
  AddSets({1, 2});
  Hit(1, 60);
  Hit(2, 40);
  ASSERT_EQ(Manager().GetLiveCount(), 100u);
  // Type 2 goes first: set 0 is the fullest with 60 and loses its oldest decal to set 1, leaving
  // 59 and 41. Type 1 then finds set 0 still the fullest, so that set recycles its own oldest
  // decal and stays at 59.
  for (uint32_t type : {2u, 1u}) {
    // Both pointers are read before the hit, because the same record is reused and its m_next is
    // rewritten when it becomes the newest.
    const Decal_t* oldest = Manager().GetSet(0)->m_oldest;
    const Decal_t* next = oldest->m_next;
    Hit(type);
    EXPECT_EQ(Manager().GetSet(type == 1 ? 0 : 1)->m_newest, oldest) << type;
    EXPECT_EQ(Manager().GetSet(0)->m_oldest, next) << type;
    EXPECT_EQ(Manager().GetLiveCount(), 100u);
  }
  EXPECT_EQ(Manager().GetSet(0)->m_count, 59u);
  EXPECT_EQ(Manager().GetSet(1)->m_count, 41u);
  EXPECT_EQ(CDecalManagerPrivate::m_DecalAllocator.GetCount(), 100);
}

TEST_F(DecalTest, ATieTakesFromTheEarlierSet) {
  AddSets({1, 2, 3});
  Hit(1, 50);
  Hit(2, 50);
  const Decal_t* oldest = Manager().GetSet(0)->m_oldest;
  // Sets 0 and 1 hold 50 each and the pool is full, so the third set can only get a record from
  // one of them.
  Hit(3);
  EXPECT_EQ(Manager().GetSet(2)->m_newest, oldest);
  EXPECT_EQ(Manager().GetSet(0)->m_count, 49u);
  EXPECT_EQ(Manager().GetSet(1)->m_count, 50u);
}

TEST_F(DecalTest, AHitOfATypeNotLoadedChangesNothing) {
  AddSets({1});
  Hit(1, 3);
  EXPECT_FALSE(Manager().AddDecal(7, Contact({0, 0, 0}, {0, 0, 1}), false));
  // Without a surface list every surface names type 0, which no set has.
  CCollision collision;
  collision.AddContact(Contact({0, 0, 0}, {0, 0, 1}));
  CDecalManager::AddBulletDecal(collision, false);
  // Three separate counts must agree: the manager's, the set's and the allocator's. A record taken
  // before the type lookup failed would show up in the last one.
  EXPECT_EQ(Manager().GetLiveCount(), 3u);
  EXPECT_EQ(Manager().GetSet(0)->m_count, 3u);
  EXPECT_EQ(CDecalManagerPrivate::m_DecalAllocator.GetCount(), 3);
}

TEST_F(DecalTest, EachDecalTakesOneCellOfTheVariantGrid) {
  AddSets({1});
  DecalSet& set = *Manager().GetSet(0);
  set.m_horizCount = 4.0f;
  set.m_vertCount = 2.0f;
  // A fixed seed makes the 40 draws repeatable. With even draws, about 4 seeds in 100 would miss
  // one of the 8 cells, so another seed could fail the last check.
  MathFunSRandom(99);
  Hit(1, 40);
  bool seen[4][2] = {};
  for (const Decal_t* d = set.m_oldest; d; d = d->m_next) {
    EXPECT_FLOAT_EQ(d->m_s1 - d->m_s0, 0.25f);
    EXPECT_FLOAT_EQ(d->m_t1 - d->m_t0, 0.5f);
    // Turns the left and top edges back into cell numbers: s0 = 0.75 gives column 3. Multiples of
    // 1/4 and 1/2 are exact in a float, so the comparison with floor needs no tolerance.
    const float column = d->m_s0 * 4.0f, row = d->m_t0 * 2.0f;
    ASSERT_EQ(column, std::floor(column));
    ASSERT_EQ(row, std::floor(row));
    ASSERT_TRUE(column >= 0 && column < 4 && row >= 0 && row < 2);
    seen[int(column)][int(row)] = true;
  }
  for (auto& column : seen)
    for (bool cell : column) EXPECT_TRUE(cell) << "40 draws reach every cell";
}

TEST_F(DecalTest, CornersLieAcrossTheNormalJustAboveTheSurface) {
  AddSets({1});
  DecalSet& set = *Manager().GetSet(0);
  // Only the height is changed; the half width of 1, like the lack of rotation, is what AddSet
  // leaves in a new set.
  set.m_height = 0.5f;
  struct Case {
    CVector3 normal;
    bool flip;
    // P's world position for a contact at (1, 2, 3), half sizes 1 and 0.5, no rotation.
    CVector3 p;
  } cases[] = {
      // Up: across (-1, 0, 0) gives front (0, -1, 0), right (-1, 0, 0).
      {{0, 0, 1}, false, {0.0f, 1.5f, 3.017f}},
      {{0, 0, 1}, true, {0.0f, 2.5f, 2.983f}},
      // A wall facing +x: across (0, 0, -1) gives front (0, 1, 0), right (0, 0, -1).
      {{1, 0, 0}, false, {1.017f, 2.5f, 2.0f}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Manager().AddDecal(1, Contact({1, 2, 3}, c.normal), c.flip));
    const float* p = set.m_newest->m_corners[0];
    EXPECT_NEAR(p[0], c.p.x, 1e-5f);
    EXPECT_NEAR(p[1], c.p.y, 1e-5f);
    EXPECT_NEAR(p[2], c.p.z, 1e-5f);
    // R is P mirrored through the contact point within the surface.
    const float* r = set.m_newest->m_corners[3];
    const float lift = c.flip ? -0.017f : 0.017f;
    // The in-plane offsets of opposite corners cancel, leaving twice the contact point and twice
    // the lift: facing up, z adds to 6 + 0.034.
    EXPECT_NEAR(p[0] + r[0], 2.0f + 2.0f * lift * c.normal.x, 1e-5f);
    EXPECT_NEAR(p[2] + r[2], 6.0f + 2.0f * lift * c.normal.z, 1e-5f);
  }
}

TEST_F(DecalTest, ClearingStartsThePoolOverAndResetKeepsTheSets) {
  AddSets({1, 2});
  Hit(1, 5);
  Hit(2, 5);
  CDecalManager::Reset();
  EXPECT_EQ(Manager().GetLiveCount(), 0u);
  EXPECT_EQ(Manager().GetNumSets(), 2);
  EXPECT_EQ(Manager().GetSet(0)->m_count, 0u);
  // The manager is two kinds of scene node at once; the casts choose which base is looked up, and
  // a reset must leave both registered.
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<SceneNode&>(Manager())));
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<IRenderNode&>(Manager())));
  Hit(2);
  // The first record of the pool is handed out again even though the hit goes to the second set,
  // so the pool belongs to no set.
  EXPECT_EQ(Manager().GetSet(1)->m_oldest, &DecalAllocator::s_pool[0]);
}

// Three decals on a grey wall facing the camera, drawn through the decal bin.
TEST_F(DecalTest, ThreeDecalsOnAWallPicture) {
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
      {VariantTexture(),
       Decal(1, 0x51,
             {tools::CRCField(Field("decal"), kVariants), tools::FloatField(Field("width"), 1.2f),
              tools::FloatField(Field("height"), 1.2f), tools::FloatField(Field("minVariance"), 0.7f),
              tools::FloatField(Field("maxVariance"), 1.3f), tools::FloatField(Field("maxRotation"), 40.0f),
              tools::IntField(Field("horizCount"), 2), tools::IntField(Field("vertCount"), 2)})})));
  ASSERT_NE(Manager().GetSet(0)->m_texture, nullptr);
  // Point sampling keeps the texel edges hard in the golden picture.
  Manager().GetSet(0)->m_texture->SetFilterMode(QelGL::FM_POINT);
  // Variant, size and rotation are drawn at random, so the picture depends on this seed and on the
  // number and order of the draws.
  MathFunSRandom(2024);
  // The wall is the plane y = 0, its face towards the camera at -y.
  for (const CVector3& at : {CVector3(-4, 0, 2), CVector3(1, 0, -1), CVector3(4.5f, 0, 2.5f)})
    ASSERT_TRUE(Manager().AddDecal(0x51, Contact(at, {0, -1, 0}), false));

  tools::gxframe::ResetFrame({30, 30, 40, 255}, kW, kH);
  tools::gxframe::Rect(6, 6, float(kW) - 6, float(kH) - 6, GXColor{120, 120, 120, 255});
  float savedView[4][4];
  // The view matrix is a global, so it is saved here and put back at the end for whatever test
  // runs next.
  std::memcpy(savedView, QelGLInternal::gGlobalViewMatrix, sizeof savedView);
  // World x-z onto the frame: 8 pixels a unit, the origin at the centre.
  const float worldToFrame[4][4] = {{8, 0, 0, 0}, {0, 0, 0, 0}, {0, -8, 0, 0}, {48, 36, -0.5f, 1}};
  // Points are row vectors: the contact (1, 0, -1) lands at x = 48 + 8 = 56 and y = 36 + 8 = 44.
  // World y has a zero row, so the lift off the wall does not move anything in the frame.
  std::memcpy(QelGLInternal::gGlobalViewMatrix, worldToFrame, sizeof worldToFrame);
  // Marks the primitive state as not yet set up, since the matrix was replaced behind its back.
  QelGL::GeoPrimStateExtension::gStateInitialized = false;

  CCamera camera;
  CViewport viewport(0, 0, float(kW), float(kH), 0);
  tools::TestDrawContext context(camera, viewport);
  // The command lists must be initialised before Draw, which only queues; nothing reaches the
  // frame until ExecCommands. The three decals share a single command.
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  Manager().Draw(context);
  EXPECT_EQ(context.GetNumCommands(RENDERBIN_DECALS), 1);
  context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  tools::ExpectGolden("decals_on_wall", tools::gxframe::FramePicture());

  std::memcpy(QelGLInternal::gGlobalViewMatrix, savedView, sizeof savedView);
  tools::gxframe::ResetFrame({0, 0, 0, 255});
}

}  // namespace
