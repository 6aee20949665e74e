// Billboards: types read from the level stream (the first of an id wins), the pool of 128 in a
// level, restart and level end, systems destroyed elsewhere, types without a texture, placed
// "BillboardObject" objects, and the picture of a billboard with a 2 x 2 frame grid.
#include <gtest/gtest.h>

#include <vector>

#include "ai_script/propertycreationcallbackobject.h"
#include "gfx/billboardmanager.h"
#include "gfx/procparticlesystem.h"
#include "levelobjects_fixture.h"
#include "particle_fixture.h"
#include "scene/destructorqueue.h"

namespace {

using particletest::kSmokeTexture;
using Handler = CBillboardTypeHandler;

// Type and field ids are computed from their names, so the test streams must spell them as the
// type handler does.
uint32_t BillboardType() { return Velmora::ResourceManager::CreateID("BillboardType").GetValue(); }
uint32_t BillboardField(const char* name) { return tools::RendererFieldId("BillboardType", name); }

// A billboard type drawing the smoke atlas, with the fields given.
tools::StreamResource BillboardOf(uint32_t id, std::vector<tools::StreamField> fields) {
  // A type without a texture makes no billboard, so the helper puts the texture in front of the
  // given fields. Tests of untextured types build their resource by hand.
  fields.insert(fields.begin(), tools::CRCField(BillboardField("TextureName"), kSmokeTexture));
  return {id, BillboardType(), std::move(fields)};
}

class Billboards : public particletest::ParticleSystemTest {
 protected:
  void SetUp() override {
    // The particle system comes up first and goes down last, because the billboards own particle
    // systems and the manager has to give them up while that system still exists.
    ParticleSystemTest::SetUp();
    CBillboardManager::InitClass();
    CBillboardManager::Init();
  }
  void TearDown() override {
    CBillboardManager::Shutdown();
    ParticleSystemTest::TearDown();
  }
  static void Load(const std::vector<tools::StreamResource>& types) {
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(types)));
  }
  static const CBillboardDef& Def(unsigned id) {
    // Gives the function something to refer to when an id is not found, so the test reports a
    // failure instead of reading through null.
    static const CBillboardDef none;
    const CBillboardDef* def = CBillboardManager::GetHandler()->FindDef(id);
    EXPECT_NE(def, nullptr) << id;
    return def ? *def : none;
  }
  static CParticleSystem* System(CBillboard* billboard) {
    // Null stands for a missing billboard, a missing scene node or a node of another kind, so
    // callers need only one check.
    return billboard && billboard->GetSceneNode() ? billboard->GetSceneNode()->AsProceduralParticleSystem() : nullptr;
  }
  CBillboardManager& m_manager = CBillboardManager::GetSingleton();
};

TEST_F(Billboards, TypesTakeTheirFieldsOverTheStillParticlePreset) {
  // Field 0x1234 belongs to no known name. It must be skipped without spoiling the fields read
  // before it.
  Load({BillboardOf(1, {tools::IntField(BillboardField("ColorR"), 255), tools::IntField(BillboardField("Alpha"), 128),
                        tools::FloatField(BillboardField("SizeWidth"), 3.0f), tools::IntField(0x1234, 7)}),
        BillboardOf(2, {tools::IntField(BillboardField("AxisType"), 1), tools::IntField(Handler::kFieldAxis, 2)}),
        BillboardOf(3, {tools::IntField(BillboardField("AxisType"), 1), tools::IntField(Handler::kFieldAxis, 0),
                        tools::IntField(Handler::kFieldAxis, 3)}),
        // The same id again: the first stays and the second's fields are not applied.
        BillboardOf(1, {tools::IntField(BillboardField("ColorR"), 7), tools::IntField(BillboardField("Alpha"), 9)})});
  // Four resources carry three different ids, and the repeated id 1 adds no entry.
  EXPECT_EQ(CBillboardManager::GetHandler()->GetNumDefs(), 3);

  const CProcParticleDef::Values& red = Def(1).Get();
  // The single ColorR field fills the start and end colours and the upper limits of both, so the
  // colour neither varies at random nor changes with age. Alpha and the width are spread over
  // their values in the same way.
  for (const int32_t* colour : {red.colorStart, red.colorStartMax, red.colorEnd, red.colorEndMax})
    EXPECT_EQ(colour[0], 255);
  EXPECT_EQ(red.alphaStart, 128);
  EXPECT_EQ(red.alphaStartMax, 128);
  EXPECT_EQ(red.alphaEnd, 128);
  EXPECT_EQ(red.sizeMinWidth, 3.0f);
  EXPECT_EQ(red.sizeMaxWidth, 3.0f);
  // No field in the stream set this or the end scales, the lifetime ratio and the system lifetime
  // below; they come from the preset.
  EXPECT_EQ(red.emitDelay, 59);
  EXPECT_EQ(red.endScaleX, 1.0f);
  EXPECT_EQ(red.endScaleY, 1.0f);
  EXPECT_EQ(red.partLifetimeMinRatio, 1.0f);
  EXPECT_EQ(red.sysLifetime, 0.0f);
  EXPECT_NE(Def(1).GetTexture(), nullptr) << "initialised at the resource's end";
  EXPECT_EQ(Def(1).GetId(), 1u);

  // Axis 2 is z with the type kept; 3 leaves the x that 0 set.
  EXPECT_EQ(Def(2).Get().axisType, AXIS_TYPE_1);
  EXPECT_EQ(Def(2).Get().axis.z, 1.0f);
  EXPECT_EQ(Def(2).Get().axis.x, 0.0f);
  EXPECT_EQ(Def(3).Get().axisType, AXIS_TYPE_1);
  EXPECT_EQ(Def(3).Get().axis.x, 1.0f);
  EXPECT_EQ(Def(3).Get().axis.z, 0.0f);
}

TEST_F(Billboards, AreFrozenSingleParticleSystemsAtTheirPlacement) {
  Load({BillboardOf(1, {})});
  CBillboard* billboard = m_manager.CreateBillboard(1, particletest::Placed(4.0f, 5.0f, 6.0f));
  CParticleSystem* system = System(billboard);
  ASSERT_NE(system, nullptr);
  // The system's age is frozen, so its one particle does not grow old and vanish while the
  // billboard lives.
  EXPECT_TRUE(system->GetFlags() & CParticleSystem::kFreezeAge);
  EXPECT_EQ(system->GetTMLocalToWorld().m[3][2], 6.0f);
  EXPECT_TRUE(CScene::IsNodeInScene(static_cast<const SceneNode&>(*system)));
  // 200 ticks is well past the preset's emit delay of 59. A system that went on emitting would
  // have more than one group to draw by then.
  Run(*system, 200);
  EXPECT_EQ(CountBegins(RecordStream(*system)), 1) << "one group, drawn long after its delay";
  // Destroying the billboard gives the system up.
  m_manager.DestroyBillboard(*billboard);
  EXPECT_EQ(m_manager.GetNumBillboards(), 0);
  // The system is queued for destruction and not deleted on the spot, so the pointer can still be
  // compared here.
  EXPECT_TRUE(CDestructorQueue::IsQueued(system));
}

TEST_F(Billboards, TheHundredTwentyNinthIsRefusedAndTheOthersStay) {
  Load({BillboardOf(1, {})});
  std::vector<CBillboard*> made;
  for (int i = 0; i < CBillboardManager::kMaxBillboards; ++i) {
    // Each billboard gets its own index as its x position. The loop after the refused one reads
    // these back to show that no live billboard was moved or reused.
    made.push_back(m_manager.CreateBillboard(1, particletest::Placed(float(i), 0.0f, 0.0f)));
    ASSERT_NE(made.back(), nullptr) << i;
  }
  // All 128 places are taken, so the request returns null and both counts stay at 128.
  EXPECT_EQ(m_manager.CreateBillboard(1, particletest::Placed(0.0f, 0.0f, 0.0f)), nullptr);
  EXPECT_EQ(m_manager.GetNumBillboards(), 128);
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 128);
  for (int i = 0; i < CBillboardManager::kMaxBillboards; ++i)
    EXPECT_EQ(made[size_t(i)]->GetSceneNode()->GetTMLocalToWorld().m[3][0], float(i));
  // One goes: its place is free again.
  m_manager.DestroyBillboard(*made[7]);
  EXPECT_NE(m_manager.CreateBillboard(1, particletest::Placed(0.0f, 0.0f, 0.0f)), nullptr);
}

TEST_F(Billboards, UnknownAndUntexturedTypesMakeNone) {
  // Type 5 has no texture field, type 6 names a texture that does not resolve, and id 4 is not in
  // the stream at all. Each of the three must give null.
  Load({{5, BillboardType(), {tools::IntField(BillboardField("ColorR"), 255)}},
        {6, BillboardType(), {tools::CRCField(BillboardField("TextureName"), 0x999)}}});
  EXPECT_EQ(m_manager.CreateBillboard(4, particletest::Placed(0.0f, 0.0f, 0.0f)), nullptr);
  EXPECT_EQ(m_manager.CreateBillboard(5, particletest::Placed(0.0f, 0.0f, 0.0f)), nullptr);
  EXPECT_EQ(m_manager.CreateBillboard(6, particletest::Placed(0.0f, 0.0f, 0.0f)), nullptr);
  EXPECT_EQ(m_manager.GetNumBillboards(), 0);
  // A refused billboard must not leave a particle system behind either.
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 0);
}

TEST_F(Billboards, ResetEndsEveryBillboardAndKeepsTheTypesShutdownDropsBoth) {
  Load({BillboardOf(1, {})});
  CParticleSystem* first = System(m_manager.CreateBillboard(1, particletest::Placed(0.0f, 0.0f, 0.0f)));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(m_manager.CreateBillboard(1, particletest::Placed(1.0f, 0.0f, 0.0f)), nullptr);
  // A reset, as on a level restart, ends the billboards but keeps the loaded types, so new ones
  // can be made without reading the stream again.
  CBillboardManager::Reset();
  EXPECT_EQ(m_manager.GetNumBillboards(), 0);
  EXPECT_TRUE(CDestructorQueue::IsQueued(first));
  EXPECT_NE(m_manager.CreateBillboard(1, particletest::Placed(0.0f, 0.0f, 0.0f)), nullptr) << "the type still resolves";

  CBillboardManager::Shutdown();
  EXPECT_EQ(m_manager.GetNumBillboards(), 0);
  EXPECT_EQ(CBillboardManager::GetHandler()->FindDef(1), nullptr);
  // TearDown shuts the manager down once more, so it is set up again first.
  CBillboardManager::Init();
}

// The particle manager's reset destroys systems under their billboards: the billboards forget
// them and are destroyed without touching them.
TEST_F(Billboards, OneWhoseSystemWasDestroyedElsewhereGoesWithoutTouchingIt) {
  Load({BillboardOf(1, {})});
  CBillboard* billboard = m_manager.CreateBillboard(1, particletest::Placed(0.0f, 0.0f, 0.0f));
  ASSERT_NE(billboard, nullptr);
  CParticleSystem::ResetSystem();
  EXPECT_EQ(CParticleSystem::GetNumSystems(), 0);
  // The billboard itself is still live and counted; only its link to the system has been cleared.
  // Destroying it must therefore cope with a null node.
  EXPECT_EQ(billboard->GetSceneNode(), nullptr);
  m_manager.DestroyBillboard(*billboard);
  EXPECT_EQ(m_manager.GetNumBillboards(), 0);
  // A billboard no longer live is refused, not freed twice.
  m_manager.DestroyBillboard(*billboard);
  EXPECT_EQ(m_manager.GetNumBillboards(), 0);
}

TEST_F(Billboards, APlacedBillboardObjectMakesOneOfItsFilesType) {
  // The type's id is the CRC of the base name alone. That is why "levels/fx/glow.bb" here and
  // "fx/glow.bb" in the object's property lead to the same type despite their different folders.
  Load({BillboardOf(GetBaseNameCRC("levels/fx/glow.bb"), {})});
  // The callback class is set up before the objects load, because it is during the loading that
  // the billboard gets made.
  PropertyCreationCallbackObject::InitClass();
  gfxtest::LevelObjects objects(
      {tools::PropFieldRecord("glow", "BillboardObject").At(2.0f, 3.0f, 4.0f).String(0xCFB731D7u, "fx/glow.bb")});
  ASSERT_EQ(objects.size(), 1u);
  // Loading the level's objects ran the class's callback.
  ASSERT_EQ(m_manager.GetNumBillboards(), 1);
  // The billboard's system is expected as the first child of the scene root, which lets the test
  // reach it without a pointer to the billboard.
  const SceneNode* system = CScene::GetRoot()->GetFirstChild();
  ASSERT_NE(system, nullptr);
  EXPECT_NE(dynamic_cast<const IParticleSystem*>(system), nullptr);
  EXPECT_EQ(system->GetTMLocalToWorld().m[3][2], 4.0f) << "at the object";
}

// A 2 x 2 atlas cycling a frame every 10 ticks, 27 ticks in: the third frame (blue tint).
TEST_F(Billboards, FrameGridPicture) {
  Load({BillboardOf(
      1, {tools::IntField(BillboardField("RenderType"), 2), tools::IntField(BillboardField("ColorR"), 128),
          tools::IntField(BillboardField("ColorG"), 128), tools::IntField(BillboardField("ColorB"), 128),
          tools::IntField(BillboardField("Alpha"), 128), tools::FloatField(BillboardField("SizeWidth"), 8.0f),
          tools::FloatField(BillboardField("SizeHeight"), 8.0f), tools::IntField(Handler::kFieldIndexUVType, 1),
          tools::IntField(Handler::kFieldHorizCount, 2), tools::IntField(Handler::kFieldVertCount, 2),
          tools::FloatField(Handler::kFieldUVAnimRate, 10.0f)})});
  CParticleSystem* system = System(m_manager.CreateBillboard(1, particletest::Placed(0.0f, 0.0f, 0.0f)));
  ASSERT_NE(system, nullptr);
  // At 10 ticks a frame, ticks 0 to 9 show frame 0, 10 to 19 frame 1 and 20 to 29 frame 2. Tick 27
  // lies well inside the third frame, so a tick more or less would not change the picture.
  Run(*system, 27);
  EXPECT_EQ(DrawIn(*system, system->m_eRenderBin), 1);
  tools::ExpectGolden("billboard_frame_grid", tools::gxframe::FramePicture());
}

}  // namespace
