// Character shadows: the "npcshadow" projector a shadow makes for its caster, where it places it
// and how strong it makes it by the camera's distance and the caster's fade.
#include "gfx/charactershadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corelib/crc32.h"
#include "display/camera.h"
#include "display/projector.h"
#include "display/viewport.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "scene/scene.h"
#include "scene/skinnedrendernodehost.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/draw_context.h"
#include "testing/resourcestream.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

class PlayerWeaponObject;
class PlayerArms;

namespace {

using Velmora::ResourceManager;

constexpr uint32_t kShadowAssetType = 0x5A5A0501;
// Ties the two records of the stream together: the texture blob is written under this id, and the
// projector type names it as its texture.
constexpr uint32_t kBlob = 0xB10B;

// A caster at a position; it may stand for the player's weapon or arms.
class TestCaster : public ISkinnedRenderNodeHost {
 public:
  enum Kind { CHARACTER, WEAPON, ARMS };
  explicit TestCaster(Kind kind = CHARACTER) : m_kind(kind) {
    CMatrix m;
    m.GetSlot(0);
    m_TMLocalToWorld = m;
  }
  float FadeValue() const override { return m_fade; }
  // The type is only declared in this file, so the cast pointer is just a non-null answer to the
  // question of what the caster is. Nothing may be read through it.
  PlayerWeaponObject* AsPlayerWeaponObject() override {
    return m_kind == WEAPON ? reinterpret_cast<PlayerWeaponObject*>(this) : nullptr;
  }
  PlayerArms* AsPlayerArms() override { return m_kind == ARMS ? reinterpret_cast<PlayerArms*>(this) : nullptr; }
  void EnableDynamicLighting(bool) override {}
  bool IsDynamicLightingEnabled() const override { return false; }
  void EnableIrradianceLighting(bool) override {}
  bool IsIrradianceLightingEnabled() const override { return false; }

  Kind m_kind;
  float m_fade = 1.0f;
};

class CharacterShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CScene::Reset();
    mallocinit();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    // The default type has to be initialised first, as its singleton is dereferenced here.
    ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    CProjector::InitClass();
    CProjector::FixupData();
    Level::InitClass();
    // Level data exists only after InitClass. This 0.6 is the level's factor in the strengths the
    // tests expect.
    Level::GetLevelData()->m_shadowAlpha = 0.6f;
  }
  void TearDown() override {
    // The shadows go first, so that none of them outlives the projector class it took its
    // projector from.
    m_shadows.clear();
    CProjector::Shutdown();
    Level::ShutdownClass();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    CScene::Reset();
  }
  // The level's "npcshadow" projector type.
  static void LoadShadowType() {
    tools::ShpgImage image;
    image.id = 0x16;  // RGBA8
    image.width = image.height = 4;
    // 4 x 4 pixels of 4 bytes, all zero. The content does not matter, because the tests read the
    // projector's state and not a picture.
    image.pixels.assign(4 * 4 * 4, 0);
    const uint32_t type = ResourceManager::Id("ProjectorType").GetValue();
    // The blob comes ahead of the type that refers to it. The type is recognised by the CRC of its
    // name, stored as a signed integer because the field is one.
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
        {{kBlob, kShadowAssetType, {tools::AssetField(1, tools::WriteShpg({image}))}},
         {1,
          type,
          {tools::IntField(tools::RendererFieldId("ProjectorType", "ObjectType"),
                           int32_t(Qel::CRC32::CalcString("npcshadow"))),
           tools::CRCField(tools::RendererFieldId("ProjectorType", "TextureName"), kBlob)}}})));
  }
  CCharacterShadow& NewShadow(TestCaster* caster) {
    // Held by pointer, so a reference returned earlier stays valid when the vector grows.
    m_shadows.push_back(std::make_unique<CCharacterShadow>());
    if (caster) m_shadows.back()->SetShadowCaster(caster);
    return *m_shadows.back();
  }
  // Draws the shadow for a camera `distance` along +x from the origin.
  void DrawFrom(CCharacterShadow& shadow, float distance) {
    CCamera camera;
    CMatrix at;
    at.GetSlot(0);
    at.SetPos(CVector3(distance, 0.0f, 0.0f));
    camera.SetTMLocalToWorld(at);
    CViewport viewport(0, 0, 64, 48, 0);
    tools::TestDrawContext context(camera, viewport);
    shadow.Draw(context);
  }
  std::vector<std::unique_ptr<CCharacterShadow>> m_shadows;
};

TEST_F(CharacterShadowTest, StrengthFadesWithTheCameraDistance) {
  LoadShadowType();
  TestCaster caster;
  caster.m_fade = 0.8f;
  CCharacterShadow& shadow = NewShadow(&caster);
  ASSERT_NE(shadow.GetProjector(), nullptr) << "made when the caster is set";
  // Up to 10 units the shadow is at full strength, then it falls with the squared distance and is
  // gone at 17: 189 is 17² - 10². At 13.5 the fade is 1 - 82.25 / 189 = 0.565, and the alpha 0.565
  // x 0.6 x 0.8 = 0.271.
  struct Case {
    float distance;
    float fade;  // 0: off
  } cases[] = {{9.0f, 1.0f}, {13.5f, 1.0f - (182.25f - 100.0f) / 189.0f}, {17.0f, 0.0f}, {25.0f, 0.0f}};
  for (const Case& c : cases) {
    DrawFrom(shadow, c.distance);
    const CProjector& projector = *shadow.GetProjector();
    EXPECT_EQ(projector.IsActive(), c.fade > 0.0f) << c.distance;
    if (c.fade <= 0.0f) continue;
    EXPECT_NEAR(shadow.GetAlpha(), c.fade * 0.6f * 0.8f, 1e-5f) << c.distance;
    EXPECT_NEAR(projector.GetAlphaScale(), shadow.GetAlpha(), 1e-6f);
  }
  // Pins the worked value itself, so a slip in the table's formula would show.
  EXPECT_NEAR(1.0f - (182.25f - 100.0f) / 189.0f, 0.565f, 0.001f);
}

TEST_F(CharacterShadowTest, AFadingCasterLosesItsShadowAtAStrengthOf003) {
  LoadShadowType();
  TestCaster caster;
  CCharacterShadow& shadow = NewShadow(&caster);
  // At 5 units distance takes nothing away, so the strength is 0.6 times the fade: 0.06 gives
  // 0.036 and stays on, 0.049 gives 0.0294 and goes off.
  for (float fade : {1.0f, 0.06f, 0.049f, 0.0f}) {
    caster.m_fade = fade;
    DrawFrom(shadow, 5.0f);
    EXPECT_EQ(shadow.GetProjector()->IsActive(), fade > 0.05f) << fade;
  }
}

TEST_F(CharacterShadowTest, TheProjectorSitsAboveAndBehindLookingAtTheCaster) {
  LoadShadowType();
  TestCaster caster;
  CMatrix at;
  at.GetSlot(0);
  at.SetPos(CVector3(3.0f, 4.0f, 1.0f));
  caster.SetTMLocalToWorld(at);
  CCharacterShadow& shadow = NewShadow(&caster);
  // The camera at the origin is about 5.1 units from the caster, near enough for the shadow to be
  // drawn.
  DrawFrom(shadow, 0.0f);
  const CMatrix& m = shadow.GetProjector()->GetTMLocalToWorld();
  // Row 3 holds the position: the caster's (3, 4, 1) plus an offset of (0, 2, 6).
  EXPECT_NEAR(m.m[3][0], 3.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][1], 6.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][2], 7.0f, 1e-5f);
  // Front towards the caster: (0, -2, -6) normalised.
  const float length = std::sqrt(40.0f);
  EXPECT_NEAR(m.m[1][1], -2.0f / length, 1e-5f);
  EXPECT_NEAR(m.m[1][2], -6.0f / length, 1e-5f);
  // Right = front x (0, 0, -1) lies along +x.
  EXPECT_NEAR(m.m[0][0], 1.0f, 1e-5f);
}

TEST_F(CharacterShadowTest, SomeShadowsHaveNoProjector) {
  TestCaster soldier;
  // Made while no projector type is loaded, and kept for the end of the test.
  CCharacterShadow& noType = NewShadow(&soldier);
  DrawFrom(noType, 5.0f);
  EXPECT_EQ(noType.GetProjector(), nullptr) << "no npcshadow type in the level";

  LoadShadowType();
  TestCaster weapon(TestCaster::WEAPON), arms(TestCaster::ARMS);
  // The type is loaded by now, so a missing projector can only come from the kind of caster. Such
  // a shadow also switches its own drawing off.
  for (TestCaster* own : {&weapon, &arms}) {
    CCharacterShadow& shadow = NewShadow(own);
    DrawFrom(shadow, 5.0f);
    EXPECT_EQ(shadow.GetProjector(), nullptr) << own->m_kind;
    EXPECT_EQ(shadow.m_bDrawEnabled, 0);
  }
  // Drawn before it has a caster, a shadow does nothing.
  CCharacterShadow& orphan = NewShadow(nullptr);
  DrawFrom(orphan, 5.0f);
  EXPECT_EQ(orphan.GetProjector(), nullptr);
  // The shadow made late gets its projector at its first draw in range.
  DrawFrom(noType, 5.0f);
  // The caster was not set again: the draw alone made the projector, now that the type exists.
  ASSERT_NE(noType.GetProjector(), nullptr);
  EXPECT_TRUE(noType.GetProjector()->IsActive());
}

}  // namespace
