// Projector types read from resource streams, projectors made from them, their ease in and out
// and the engine variables their pass sets up.
#include "display/projector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/sysprint_host.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/defaulttype.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/resourcestream.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

namespace {

using Velmora::ResourceManager;
using H = ProjectorTypeHandler;

constexpr uint32_t kAssetType = 0x5A5A0301;  // a type of its own: the default handler keeps it
constexpr uint32_t kImageA = 0xA1;
constexpr uint32_t kImageB = 0xA2;
constexpr uint32_t kShadowType = 0x5EED;
const uint32_t kProjectorType = ResourceManager::Id("ProjectorType").GetValue();

// Builds the id of a field from the type's and the field's names, for the fields that the tests do
// not take from a constant of the handler.
uint32_t Field(const char* name) { return tools::RendererFieldId("ProjectorType", name); }

tools::StreamResource Image(uint32_t id, int width) {
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  // The width is what tells the images apart in the tests: image A is 4 wide and image B is 8.
  image.width = width;
  image.height = 4;
  // Four rows of four bytes per pixel: a width of 4 needs 64 bytes.
  image.pixels.assign(size_t(width) * 4 * 4, 0x40);
  return {id, kAssetType, {tools::AssetField(1, tools::WriteShpg({image}))}};
}

// A type of the id over the image, with the fields given.
tools::StreamResource Type(uint32_t resource, uint32_t id, uint32_t image,
                           std::vector<tools::StreamField> fields = {}) {
  // Both inserts go to the front, so the stream carries ObjectType first, then TextureName, then
  // the caller's fields in their given order.
  fields.insert(fields.begin(), tools::CRCField(Field("TextureName"), image));
  fields.insert(fields.begin(), tools::IntField(Field("ObjectType"), int32_t(id)));
  return {resource, kProjectorType, std::move(fields)};
}

class ProjectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();  // texture objects come from the graphics library's allocator over the arena
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    // The projector class starts after the asset table and the default handler, because its types
    // look for their textures among the assets which that handler keeps.
    CProjector::InitClass();
    CProjector::FixupData();
  }
  void TearDown() override {
    // Projectors go before the class shuts down, since each refers to a type definition that the
    // handler owns.
    for (CProjector* p : m_made) CProjector::Destroy(p);
    CProjector::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
  }
  // Each call reads a complete stream with its own announcement. Reading another projector stream
  // replaces the array of types, so definition pointers taken earlier must not be used afterwards.
  static void Read(const std::vector<tools::StreamResource>& resources) {
    EXPECT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(resources)));
  }
  // Made without entering the scene; destroyed with the test.
  CProjector* Make(uint32_t id) {
    CProjector* p = CProjector::Create(id, false);
    // A failed creation is not recorded, so TearDown destroys real projectors only, while the null
    // still reaches the test that expects it.
    if (p) m_made.push_back(p);
    return p;
  }
  std::vector<CProjector*> m_made;
};

TEST_F(ProjectorTest, ATypeIsReadWithItsSizesEasesAndClampedTexture) {
  Read(
      {Image(kImageA, 4), Type(1, kShadowType, kImageA,
                               {tools::IntField(Field("Type"), 3), tools::FloatField(Field("Width"), 0.6f),
                                tools::FloatField(Field("Height"), 0.5f), tools::FloatField(Field("Near"), 4.0f),
                                tools::FloatField(Field("Far"), 8.0f), tools::FloatField(H::kFieldIntensity, 2.0f),
                                tools::FloatField(H::kFieldEaseIn, 1.5f), tools::FloatField(H::kFieldEaseOut, 2.0f)})});
  ASSERT_EQ(CProjector::GetHandler()->GetNumDefs(), 1);
  const CProjectorSystemDef& def = *CProjector::GetHandler()->GetDef(0);
  EXPECT_EQ(def.m_id, kShadowType);
  EXPECT_EQ(def.m_type, 3);
  EXPECT_FLOAT_EQ(def.m_width, 0.6f);
  EXPECT_FLOAT_EQ(def.m_far, 8.0f);
  EXPECT_FLOAT_EQ(def.m_intensity, 2.0f);
  ASSERT_NE(def.m_texture, nullptr);
  EXPECT_EQ(def.m_texture->ClampModeU(), GX_CLAMP);
  // The width of 4 shows that the texture found is image A.
  EXPECT_EQ(def.m_texture->GetShape()->width, 4);

  CProjector* p = Make(kShadowType);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetDef(), &def);
  EXPECT_EQ(p->GetType(), 3);
  EXPECT_FALSE(p->IsActive()) << "only its user turns a projector on";
  // The frustum the placement builds covers twice the width of the projection's.
  EXPECT_FLOAT_EQ(p->GetFrustum().m_fWidth, 0.3f);
  p->SetTMLocalToWorld(p->GetTMLocalToWorld());
  // Setting the matrix rebuilds the frustum even when the matrix is unchanged. Before the first
  // placement it has half the type's width, 0.6 / 2 = 0.3, and afterwards the full 0.6.
  EXPECT_FLOAT_EQ(p->GetFrustum().m_fWidth, 0.6f);
}

TEST_F(ProjectorTest, EasesRiseAndFallOverTheirTicksAndNoEaseInHoldsFullAlpha) {
  Read({Image(kImageA, 4),
        Type(1, 1, kImageA, {tools::FloatField(H::kFieldEaseIn, 1.0f), tools::FloatField(H::kFieldEaseOut, 2.0f)}),
        Type(2, 2, kImageA, {tools::FloatField(H::kFieldEaseOut, 2.0f)})});
  CProjector* eased = Make(1);
  CProjector* held = Make(2);
  ASSERT_TRUE(eased && held);
  // The ease times are in seconds and the updates in ticks, 60 to the second, so an ease-in of 1 s
  // adds 1/60 per update.
  for (int tick = 1; tick <= 60; ++tick) {
    eased->UpdateEaseInOutAlpha(1.0f);
    ASSERT_NEAR(eased->GetEaseAlpha(), tick / 60.0f, 1e-5f) << tick;
  }
  // The state changes with the update that reaches full alpha; there is no hold between the two
  // eases.
  EXPECT_EQ(eased->GetEaseState(), CProjector::EASE_OUT);
  // The ease-out of 2 s takes 120 ticks, half the speed of the rise.
  for (int tick = 1; tick <= 120; ++tick) {
    eased->UpdateEaseInOutAlpha(1.0f);
    ASSERT_NEAR(eased->GetEaseAlpha(), 1.0f - tick / 120.0f, 1e-5f) << tick;
  }
  EXPECT_EQ(eased->GetEaseState(), CProjector::EASE_FINISHED);
  // One update beyond the end must neither push the alpha below zero nor start the cycle again.
  eased->UpdateEaseInOutAlpha(1.0f);
  EXPECT_NEAR(eased->GetEaseAlpha(), 0.0f, 1e-5f) << "stays";

  // 300 ticks are 5 s, well past the 2 s ease-out of this type. Without an ease-in the cycle never
  // begins, so the ease-out does not run either.
  for (int tick = 0; tick < 300; ++tick) held->UpdateEaseInOutAlpha(1.0f);
  EXPECT_EQ(held->GetEaseAlpha(), 1.0f);
  EXPECT_EQ(held->GetEaseState(), CProjector::EASE_NOT_STARTED);
}

TEST_F(ProjectorTest, CreateTakesTheFirstTypeOfAnIdThatHasATexture) {
  Read({Image(kImageA, 4), Type(1, 7, 0xBAD), Type(2, 7, kImageA, {tools::FloatField(Field("Width"), 1.0f)}),
        Type(3, 7, kImageA, {tools::FloatField(Field("Width"), 2.0f)}), Type(4, 9, 0xBAD)});
  // The id 0xBAD names no image in the stream, but types that refer to it are still stored and
  // counted. Leaving them out is the task of Create.
  ASSERT_EQ(CProjector::GetHandler()->GetNumDefs(), 4);
  EXPECT_EQ(CProjector::GetHandler()->GetDef(0)->m_texture, nullptr) << "its texture is not in the level";
  CProjector* p = Make(7);
  ASSERT_NE(p, nullptr);
  // Definitions 1 and 2 both have the id and a texture, so stream order decides and the one with
  // width 1 wins.
  EXPECT_EQ(p->GetDef(), CProjector::GetHandler()->GetDef(1));
  EXPECT_EQ(Make(9), nullptr) << "a type without a texture makes no projector";
  EXPECT_EQ(Make(8), nullptr) << "no such type";
}

TEST_F(ProjectorTest, ExtraResourcesAreIgnoredAndUnexpectedFieldsPrinted) {
  constexpr uint32_t kUnknown = 0x12345678;
  // The handler prints the name registered for an unexpected field id after the number, so the
  // test registers one to have both in the message.
  System::StringTable::AddCopy(int32_t(kUnknown), "Wobble", System::StringTable::GAME_GLOBAL_TABLE);
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  const std::vector<tools::StreamResource> resources = {
      Image(kImageA, 4), Type(1, 1, kImageA, {tools::IntField(kUnknown, 1)}), Type(2, 2, kImageA), Type(3, 3, kImageA)};
  // The announcement promises two projector types but three follow. The third exceeds the
  // announced count and must be dropped, not written past the array.
  EXPECT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({{kAssetType, 1}, {kProjectorType, 2}}, resources)));
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find("ProjectorTypeHandler::ProcessField() - Unexpected field 0x12345678 (Wobble)"),
            std::string::npos)
      << printed;
  // The type with the unexpected field is one of the two: an unknown field is reported and
  // skipped, and its type stays.
  EXPECT_EQ(CProjector::GetHandler()->GetNumDefs(), 2);
  EXPECT_EQ(Make(3), nullptr);
  // The next stream's announcement frees the first array (the leak check would see it).
  Read({Image(kImageB, 8), Type(1, 4, kImageB)});
  EXPECT_EQ(CProjector::GetHandler()->GetNumDefs(), 1);
  EXPECT_NE(Make(4), nullptr);
}

TEST_F(ProjectorTest, StrengthIsAlphaScaleTimesEaseTimesIntensity) {
  Read({Image(kImageA, 4), Type(1, 1, kImageA), Type(2, 2, kImageA, {tools::FloatField(H::kFieldIntensity, 0.5f)})});
  struct Case {
    uint32_t type;
    float alphaScale;
    float strength;
  } cases[] = {{1, 0.5f, 127.5f}, {1, 1.0f, 255.0f}, {2, 0.8f, 102.0f}};
  for (const Case& c : cases) {
    CProjector* p = Make(c.type);
    ASSERT_NE(p, nullptr);
    p->SetAlphaScale(c.alphaScale);
    // StateSetup writes the strength to g_ProjInfo[3], scaled to 255. The ease alpha is 1 because
    // these types have no ease-in, so the third case gives 0.8 × 1 × 0.5 × 255 = 102. A type
    // without an intensity field counts as 1.
    p->StateSetup();
    EXPECT_FLOAT_EQ(g_ProjInfo[3], c.strength) << c.type << " " << c.alphaScale;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_ProjInfo[i], 1.0f);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(g_ProjInfo[i], 0.0f);
  }
}

TEST_F(ProjectorTest, SetUpPointsTheSharedTextureAtTheImageOnlyWhenItDiffers) {
  Read({Image(kImageA, 4), Image(kImageB, 8), Type(1, 1, kImageA), Type(2, 2, kImageB)});
  CProjector* a = Make(1);
  CProjector* b = Make(2);
  ASSERT_TRUE(a && b);
  // All projectors draw through this one texture object, so its shape and clamp mode carry over
  // from one set-up to the next.
  QelGL::TAR& shared = *CProjector::g_QRV3ProjectionTexture;
  a->StateSetup();
  EXPECT_EQ(shared.GetShape(), a->GetDef()->m_texture->GetShape());
  EXPECT_EQ(shared.ClampModeU(), GX_CLAMP);
  // A swap would set the clamp again.
  shared.SetClampMode(QelGL::CM_WRAP);
  a->StateSetup();
  // The wrap mode put in by hand survives, which proves that the second set-up with the same image
  // left the shared texture alone.
  EXPECT_EQ(shared.ClampModeU(), GX_REPEAT);
  b->StateSetup();
  EXPECT_EQ(shared.GetShape(), b->GetDef()->m_texture->GetShape());
  // Projector b has another image, so the swap takes place and sets the clamp mode again.
  EXPECT_EQ(shared.ClampModeU(), GX_CLAMP);
}

TEST_F(ProjectorTest, TheTextureMatrixMapsThePointBelowToTheTextureCentre) {
  Read({Image(kImageA, 4), Type(1, 1, kImageA,
                                {tools::FloatField(Field("Width"), 2.0f), tools::FloatField(Field("Height"), 2.0f),
                                 tools::FloatField(Field("Near"), 1.0f), tools::FloatField(Field("Far"), 10.0f)})});
  CProjector* p = Make(1);
  ASSERT_NE(p, nullptr);
  // 6 above (3, 4, 1), looking down: front -Z, right +X, up +Y.
  CMatrix world;
  world.GetSlot(0);
  world.SetRight(CVector3(1, 0, 0));
  world.SetFront(CVector3(0, 0, -1));
  world.SetUp(CVector3(0, 1, 0));
  world.SetPos(CVector3(3, 4, 7));
  // The matrix must be set before StateSetup, which builds the texture matrix from the projector's
  // placement and frustum.
  p->SetTMLocalToWorld(world);
  p->StateSetup();
  auto project = [](const CVector3& v, float& s, float& t) {
    const CMatrix& m = g_texture_projection_matrix;
    float out[4];
    // Points are row vectors: they multiply the matrix from the left, and row 3 adds the
    // translation. Dividing by out[3] then makes the shift shrink with depth.
    for (int c = 0; c < 4; ++c) out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + m.m[3][c];
    s = out[0] / out[3];
    t = out[1] / out[3];
  };
  float s = 0, t = 0;
  project(CVector3(3, 4, 1), s, t);
  EXPECT_NEAR(s, 0.5f, 1e-5f);
  EXPECT_NEAR(t, 0.5f, 1e-5f);
  // One unit to the right at depth 6, half width 1: a sixth further along s.
  project(CVector3(4, 4, 1), s, t);
  // One unit moves s by a sixth, so at this depth the picture spans six units from edge to edge.
  EXPECT_NEAR(s, 0.5f + 1.0f / 6.0f, 1e-5f);
  EXPECT_NEAR(t, 0.5f, 1e-5f);
  project(CVector3(3, 5, 1), s, t);
  // A step along the projector's up direction raises t, just as a step to its right raises s.
  EXPECT_NEAR(t, 0.5f + 1.0f / 6.0f, 1e-5f);
}

}  // namespace

namespace {

// Destroyed while the scene is locked, a projector outlives the queued removal and goes through
// the destructor queue.
TEST_F(ProjectorTest, DestroyedInALockedSceneItGoesOnceTheQueueRuns) {
  CDestructorQueue::InitClass();
  Read({Image(kImageA, 4), Type(1, 1, kImageA)});
  // The projector is created directly and not through Make, since it is destroyed within the test
  // and TearDown would otherwise destroy it a second time. Passing true enters it in the scene.
  CProjector* p = CProjector::Create(1, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(CScene::GetNumProjectors(), 1);
  CScene::Lock();
  EXPECT_EQ(CProjector::Destroy(p), nullptr);
  CScene::Unlock();
  // The removal waits while the scene is locked and is carried out by Unlock, so the count is
  // checked only now.
  EXPECT_EQ(CScene::GetNumProjectors(), 0);
  // The object itself still exists at this point; it leaves the queue only when Execute runs.
  EXPECT_TRUE(CDestructorQueue::IsQueued(p));
  CDestructorQueue::Execute();
  EXPECT_FALSE(CDestructorQueue::IsQueued(p));
  CDestructorQueue::Clear();
}

}  // namespace
