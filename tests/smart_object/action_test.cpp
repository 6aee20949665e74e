// The action language: how statements are cut into a name and arguments, and each kind of
// statement reaching its service.

#include "smart_object/action_local.h"

#include <string>
#include <vector>

#include "ai/damageevent.h"
#include "ai_script/gagactor.h"
#include "ai_script/scriptedgag.h"
#include "ai_script/triggerobject.h"
#include "display/animlightmanager.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/billboardmanager.h"
#include "gfx/procparticlesystem.h"
#include "gfx/psmanager.h"
#include "platform/gx/gx_texfmt.h"
#include "scene/scene.h"
#include "smart_object/smartobjectregistry.h"
#include "smart_object/targetable_local.h"
#include "sobtest.h"
#include "sound/soundman.h"
#include "tests/physics/testworld.h"
#include "tools/testing/records/gfx.h"
#include "tools/testing/records/sound.h"
#include "writers/gxtexture.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

namespace {

using namespace sobtest;
using SmartObject::Action;
using SmartObject::Instance;

std::vector<uint8_t> CrateLevel() {
  // A crate of 40 hit points that starts in Whole, where it can be targeted. The message Ring
  // moves it to Rung, and that transition sends Rang to the group grp. Rung has neither flags nor
  // transitions, so the crate stays there and is no longer a target.
  LevelStream s;
  s.State("Whole", {Flag(kStateInitial), Flag(kStateTargetable)}, {"t_ring"});
  s.State("Rung", {});
  s.Transition("t_ring", "Rung", "Ring", {"SendMessages Rang grp"});
  s.Definition("crate", 40, {"Whole", "Rung"});
  return s.Build();
}

class Actions : public SobTest {
 protected:
  void SetUp() override {
    SobTest::SetUp();
    Load(CrateLevel());
    m_crate = Make("crate");
    ASSERT_NE(m_crate, nullptr);
  }
  // Gives 0 for a known name with an accepted number of arguments and -1 for a statement that is
  // refused. A 0 does not mean the service did anything: creating a light from an unknown
  // definition also returns 0, so the tests check the effect separately.
  int Run(const std::string& statement) { return Action::ExecuteStatement(*m_crate, statement.c_str()); }

  Instance* m_crate = nullptr;
};

TEST_F(Actions, AreFiledOncePerNameInOrder) {
  EXPECT_EQ(SmartObject::g_sobActions.size(), 30u);
  // Strictly rising keys prove two things at once: the table is sorted and no name is filed twice.
  for (size_t i = 1; i < SmartObject::g_sobActions.size(); ++i)
    EXPECT_LT(SmartObject::g_sobActions[i - 1].first, SmartObject::g_sobActions[i].first);
  EXPECT_NE(Action::FindByNameCrc(Crc("MaterialAnimation_AdvanceFrame")), nullptr);
  // The key is a checksum of the exact spelling, so the lower-case name finds nothing.
  EXPECT_EQ(Action::FindByNameCrc(Crc("materialanimation_advanceframe")), nullptr);
}

TEST_F(Actions, StatementsAreCutIntoANameAndItsArguments) {
  // The first two rows hold no name at all. The later rows test the argument count against the
  // limits of each action, and the last one shows that blanks around a name are skipped.
  const struct {
    const char* statement;
    int result;
  } cases[] = {
      {"", -1},
      {" \t ", -1},
      {"NoSuchAction x", -1},
      {"stopsound door", -1},                       // names are case-sensitive
      {"StopSound", -1},                            // below the minimum of 1
      {"DestroySelf now", -1},                      // above the maximum of 0
      {"Start,Particles a b", -1},                  // a name ends at a blank only
      {"AttachMMG 1 2 3 4 5 6 7 8 9 10 11 12", 0},  // the first eleven are taken
      {"DetachMMG", 0},
      {"  MarkAsDestroyed  ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.statement), c.result) << '"' << c.statement << '"';
  // Still not queued: "DestroySelf now" was refused before its action ran, and MarkAsDestroyed
  // does not queue the crate either.
  EXPECT_FALSE(CDestructorQueue::IsQueued(m_crate));

  // Commas separate arguments as blanks do.
  EXPECT_EQ(Run("StartParticles fx/sparks.pfx,sparks,hinge"), 0);
  // The key matches only if the first comma ended the file name; otherwise the other two arguments
  // would be part of it.
  EXPECT_EQ(records::gfx::LastParticleEffectKey(), GetBaseNameCRC("fx/sparks.pfx"));

  // A statement is cut at 511 characters: so is the last group name here.
  const std::string head = "SendMessages Ping ";
  const std::string group(600, 'g');
  // The head takes 18 characters, which leaves 493 of the 600 letters. The listener is therefore
  // filed under the name of 493 letters and hears Ping only if the cut falls exactly there.
  GroupListener cut(Crc(group.substr(0, 511 - head.size()).c_str()));
  EXPECT_EQ(Run(head + group), 0);
  EXPECT_EQ(cut.heard, (std::vector<uint32_t>{Crc("Ping")}));
}

TEST_F(Actions, AnAnimLightOfAFiledDefinitionIsMadeFiledAndGivenUp) {
  Level::InitClass();
  // Set before the manager's Init and put back to 0 at the end, since the level data is reached
  // through a static call and is not the test's own.
  Level::GetLevelData()->m_field116 = 2;
  CAnimLightManager::Init();
  const CColor4f c = {1.0f, 2.0f, 3.0f, 0.0f};
  // The definition is filed under the checksum of "flicker", the name that the statement below
  // gives as its first argument. The second argument, lamp, is the name the new light gets in the
  // registry of this instance.
  CAnimLightManager::_AddAnimLightDef(
      CAnimLightDef(CAnimLightDef::Constant, 0, 4.0f, 10.0f, 20.0f, CAnimLightDef::Linear, 1.0f, 1.0f, 0.0f, 1, c, c, c,
                    c, c, c, c, c, c, c),
      Crc("flicker"));
  EXPECT_EQ(Run("CreateAnimLight flicker lamp"), 0);
  ASSERT_TRUE(SmartObject::Registry::AnimLightExists(Crc("lamp"), *m_crate));
  CAnimLight* light = SmartObject::Registry::AnimLight(Crc("lamp"), *m_crate);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetParent(), m_crate);  // hung below the instance
  EXPECT_EQ(Run("DestroyAnimLight lamp"), 0);
  EXPECT_FALSE(SmartObject::Registry::AnimLightExists(Crc("lamp"), *m_crate));
  // Destroying takes the light out of the registry at once, but the object itself waits in the
  // destructor queue. The pointer is therefore still good for this check, and must not be used
  // after Clear. The light count is taken only after the queue has been emptied.
  EXPECT_TRUE(CDestructorQueue::IsQueued(light));
  CDestructorQueue::Clear();
  EXPECT_EQ(CAnimLightManager::GetSingleton().GetNumAnimLights(), 0);
  CAnimLightManager::Shutdown();
  Level::GetLevelData()->m_field116 = 0;
}

// Takes damage and records it.
class DamageTaker : public SceneNode {
 public:
  bool CanHandleDamage() const override { return true; }
  // Keeps a copy of the event, so the test can read it after the blast is over.
  void HandleDamage(const DamageEvent& event) override { events.push_back(event); }
  std::vector<DamageEvent> events;
};

// A billboard type of the level stream, drawing a small texture of the same stream.
std::vector<uint8_t> GlowBillboardLevel() {
  tools::ShpgImage image;
  image.id = 0x16;  // RGBA8
  image.width = image.height = 4;
  // 4 x 4 pixels of 4 bytes each make 64 bytes, encoded to the texture format before they go into
  // the image.
  image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, std::vector<uint8_t>(4 * 4 * 4, 0xC0), 4, 4);
  const uint32_t texture = Crc("glow_texture");
  const uint32_t type = Velmora::ResourceManager::CreateID("BillboardType").GetValue();
  // The stream holds the texture first and then the billboard type, which refers to the texture by
  // checksum through its TextureName field. The type is filed under the checksum of its file's
  // base name, so the statement can name it as fx/glow.bb.
  return tools::WriteResourceStream(
      {{texture, Crc("TestSobAssetType"), {tools::AssetField(1, tools::WriteShpg({image}))}},
       {GetBaseNameCRC("fx/glow.bb"),
        type,
        {tools::CRCField(tools::RendererFieldId("BillboardType", "TextureName"), texture)}}});
}

TEST_F(Actions, ABillboardActionMakesOneThatItsDestroyActionEnds) {
  CParticleSystem::InitClass(nullptr);
  CBillboardManager::InitClass();
  CBillboardManager::Init();
  // This second load brings in the billboard type. The crate made in SetUp stays the instance that
  // the statements run on.
  Load(GlowBillboardLevel());
  EXPECT_EQ(Run("CreateBillboard fx/glow.bb halo"), 0);
  ASSERT_TRUE(SmartObject::Registry::BillboardExists(Crc("halo"), *m_crate));
  CBillboard* billboard = SmartObject::Registry::Billboard(Crc("halo"), *m_crate);
  ASSERT_NE(billboard, nullptr);
  ASSERT_NE(billboard->GetSceneNode(), nullptr);
  EXPECT_EQ(billboard->GetSceneNode()->GetParent(), m_crate) << "it hangs on the instance";
  EXPECT_EQ(CBillboardManager::GetSingleton().GetNumBillboards(), 1);
  EXPECT_EQ(Run("DestroyBillboard halo"), 0);
  EXPECT_FALSE(SmartObject::Registry::BillboardExists(Crc("halo"), *m_crate));
  // Unlike the light above, the billboard is off the manager's count at once, before the
  // destructor queue is cleared.
  EXPECT_EQ(CBillboardManager::GetSingleton().GetNumBillboards(), 0);
  CBillboardManager::Shutdown();
  CDestructorQueue::Clear();
  CParticleSystem::ResetSystem();
}

TEST_F(Actions, ReachTheirServices) {
  {
    // A type-5 blast (radius 50, damage 1000) at the instance, with the instance as its source.
    PhysicsTestWorld physics;
    DamageTaker near;
    CMatrix at;
    at.BuildTrans(CVector3(21.0f, 2.0f, 3.0f));
    near.SetTMLocalToWorld(at);
    // The body carries the node as a SceneNode pointer, which links a hit on the box to the node
    // that takes the damage.
    physics.AddFixedBox(hkVector4(0.1f, 0.1f, 0.1f), hkVector4(21.0f, 2.0f, 3.0f), 2,
                        static_cast<const SceneNode*>(&near));
    m_crate->SetPosition(CVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Run("CreateExplosion 5"), 0);
    ASSERT_EQ(near.events.size(), 1u);
    // The damage falls off linearly with distance. The crate is at x = 1 and the node at x = 21,
    // so 20 of the radius of 50 is used up and 1000 * (1 - 0.4) = 600 remains.
    EXPECT_FLOAT_EQ(near.events[0].GetDamage(), 1000.0f * (1.0f - 20.0f / 50.0f));
    EXPECT_EQ(near.events[0].GetSource(), m_crate);
    EXPECT_EQ(near.events[0].m_vPosition.z, 3.0f);
  }

  // The same statements as in the two tests above, but without their definitions. They still
  // return 0, so only the registry shows that nothing was made.
  EXPECT_EQ(Run("CreateAnimLight flicker lamp"), 0);
  EXPECT_EQ(Run("CreateBillboard fx/glow.bb halo"), 0);
  // Neither type is loaded: nothing is filed, so nothing can be destroyed.
  EXPECT_FALSE(SmartObject::Registry::AnimLightExists(Crc("lamp"), *m_crate));
  EXPECT_FALSE(SmartObject::Registry::BillboardExists(Crc("halo"), *m_crate));

  EXPECT_EQ(Run("StartSound 91 hum"), 0);
  // The registry turns the name into the handle of the playing sound. The handle is kept here
  // because the name is gone once the sound has stopped.
  const uint32_t hum = SmartObject::Registry::Sound(Crc("hum"), *m_crate);
  EXPECT_EQ(records::sound::Aliases(hum), (std::vector<uint32_t>{91}));
  EXPECT_EQ(Run("StartSound 92 hum"), 0);  // a duplicate name starts nothing
  // Still 91: the second start returned 0 but never reached the sound system.
  EXPECT_EQ(records::sound::LastAlias(), 91u);
  EXPECT_EQ(Run("StopSound hum"), 0);
  EXPECT_TRUE(records::sound::Aliases(hum).empty());
  EXPECT_FALSE(SmartObject::Registry::SoundExists(Crc("hum"), *m_crate));

  m_crate->TakeDamage(15.0f);
  EXPECT_EQ(Run("ResetHitpoints"), 0);
  // The damage left 25 of the 40 hit points; the reset brings back the definition's full value.
  EXPECT_EQ(m_crate->GetHitPoints(), 40.0f);

  // The message timer: half a second later the crate hears its message.
  GroupListener listener(Crc("grp"));
  EXPECT_EQ(Run("MessageOnTimer 0.5 Ring"), 0);
  // Half a second is 30 timer units, so the message must still be waiting after 29 and arrive with
  // the next one.
  ESM::Timer::UpdateTimers(29.0f);
  EXPECT_EQ(StateId(*m_crate), Crc("Whole"));
  ESM::Timer::UpdateTimers(1.0f);
  EXPECT_EQ(StateId(*m_crate), Crc("Rung"));
  // Shows the whole chain: the timer sends Ring, Ring takes the transition, and the transition's
  // own statement sends Rang to the group.
  EXPECT_EQ(listener.heard, (std::vector<uint32_t>{Crc("Rang")}));

  // Kept for last because it ends the crate. The crate is only queued, not deleted on the spot, so
  // the pointer can still be checked.
  EXPECT_EQ(Run("DestroySelf"), 0);
  EXPECT_TRUE(CDestructorQueue::IsQueued(m_crate));
}

// A scene node found by its name.
class NamedNode : public SceneNode {
 public:
  // Keeps the pointer without copying the text, so the name must outlive the node; the string
  // literals used below do.
  explicit NamedNode(const char* name) : m_name(name) {}
  const char* GetName() const override { return m_name; }

 private:
  const char* m_name;
};

TEST_F(Actions, AttachToTheLastNodeOfTheNameIgnoringCase) {
  NamedNode first("Turret"), second("TURRET"), other("Tower");
  CScene::Add(first);
  CScene::Add(second);
  CScene::Add(other);
  CScene::Add(*m_crate);
  EXPECT_EQ(Run("AttachTo turret"), 0);
  // Both match; the scan does not stop at the first, so the later one in the tree wins.
  SceneNode* later = nullptr;
  // The test does not assume that nodes are visited in the order they were added. It walks the
  // tree itself and takes the last match as the expected parent.
  for (CSceneTreeNodeIter it; !it.IsDone(); ++it) {
    if (it.Get() == &first || it.Get() == &second) later = it.Get();
  }
  EXPECT_EQ(m_crate->GetParent(), later);
  EXPECT_EQ(Run("DetachFromParent x"), 0);
  // A detached instance hangs below the scene root again; it is not left without a parent.
  EXPECT_EQ(m_crate->GetParent(), CScene::GetRoot());
  // An unknown name is not an error: the statement returns 0 and the parent stays as it was.
  EXPECT_EQ(Run("AttachTo nowhere"), 0);
  EXPECT_EQ(m_crate->GetParent(), CScene::GetRoot());
  // The named nodes are locals of this test, so the scene is reset before they go out of scope.
  CScene::Reset();
}

TEST_F(Actions, PropertyReferencesOfAnInstanceWithoutASpawnerReadAsAbsent) {
  GroupListener listener(Crc("grp"));
  // Remembered because earlier tests may have started sounds; what matters is that the value does
  // not change.
  const uint32_t alias = records::sound::LastAlias();
  EXPECT_EQ(Run("StartSound @Alias snd"), 0);  // alias 0: nothing starts
  EXPECT_EQ(records::sound::LastAlias(), alias);
  EXPECT_FALSE(SmartObject::Registry::SoundExists(Crc("snd"), *m_crate));
  EXPECT_EQ(Run("SendMessages @Messages grp"), 0);  // no list: nothing is sent
  EXPECT_EQ(Run("ResetPosition"), 0);
  EXPECT_TRUE(listener.heard.empty());
  // A leading @ makes the argument a property reference, looked up in the script object passed
  // second. With a null object each type has its own empty answer: an empty string, 0, 0.0 or a
  // null list.
  EXPECT_EQ(SmartObject::ActionArgumentToString("@Name", nullptr), std::string());
  EXPECT_EQ(SmartObject::ActionArgumentToInt("@Count", nullptr), 0);
  EXPECT_EQ(SmartObject::ActionArgumentToFloat("@Speed", nullptr), 0.0f);
  EXPECT_EQ(SmartObject::ActionArgumentToList("@Groups", nullptr), nullptr);
  // A plain word gives no list either, whereas the two lines below show plain numbers being read
  // directly.
  EXPECT_EQ(SmartObject::ActionArgumentToList("Groups", nullptr), nullptr);
  EXPECT_EQ(SmartObject::ActionArgumentToInt("12", nullptr), 12);
  EXPECT_EQ(SmartObject::ActionArgumentToFloat("0.25", nullptr), 0.25f);
}

// Gag actions that count their runs; the waiting one has the actor go on 12 frames later.
class Step : public CScriptedGagAction {
 public:
  // The counters belong to the test and are reached by pointer, so they must live until the last
  // run of the step.
  Step(int* runs, bool waits) : m_runs(runs), m_waits(waits) {}
  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    ++*m_runs;
    if (m_waits) {
      // The actor is told when to go on, and doContinue is cleared so that the next step does not
      // follow at once.
      actor.NextActionDelayed(12.0f);
      doContinue = false;
    }
  }

 private:
  int* m_runs;
  bool m_waits;
};

TEST_F(Actions, EffectsPackagesPlayAsGagsThatWaitOnTheInstancesTimer) {
  CScriptedGag::InitGagActions();
  int waits = 0, after = 0;
  // Both steps are filed under pkg, the waiting one first. Their numbers, 0 and 2, leave a gap,
  // and the second step still follows the first.
  CScriptedGag::RegisterGagAction(new Step(&waits, true), "pkg", 0);
  CScriptedGag::RegisterGagAction(new Step(&after, false), "pkg", 2);

  EXPECT_EQ(Run("StartEffectsPackage fx/pkg.gag"), 0);  // the gag of the file's base name
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(after, 0);
  // 11 of the 12 units have passed, so the second step is still waiting; the next unit starts it.
  ESM::Timer::UpdateTimers(11.0f);
  EXPECT_EQ(after, 0);
  ESM::Timer::UpdateTimers(1.0f);
  EXPECT_EQ(after, 1);

  // Stopped while it waits, the gag never goes on.
  EXPECT_EQ(Run("StartActionScript pkg"), 0);
  // StartActionScript finds the same gag by its bare name, so the first step runs a second time.
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(Run("StopEffectsPackage"), 0);
  EXPECT_EQ(m_crate->GetCurrentGag(), nullptr);
  // 20 units are well past the delay of 12. A timer that had survived the stop would have raised
  // the count to 2.
  ESM::Timer::UpdateTimers(20.0f);
  EXPECT_EQ(after, 1);
  CScriptedGag::ShutdownGagActions();
}

// Another target somewhere along the x axis.
class Marker : public TargetableFakeObject {
 public:
  // Gives the marker a neutral team; x is its only coordinate that varies.
  explicit Marker(float x) { Init(CVector3(x, 0.0f, 0.0f), kTeamNeutral); }
};

TEST_F(Actions, TargetsScoreByDistanceWhileTargetable) {
  ASSERT_NE(m_crate->GetTargetable(), nullptr);
  SmartObject::Targetable& target = *m_crate->GetTargetable();
  Marker near(10.0f), edge(40.0f), far(55.0f);
  // The scores fit 40 less the distance, never below zero: 10 away gives 30, 40 away gives 0, and
  // 55 away gives 0 rather than -15.
  EXPECT_FLOAT_EQ(target.EvaluateScore(&near), 30.0f);
  EXPECT_FLOAT_EQ(target.EvaluateScore(&edge), 0.0f);
  EXPECT_FLOAT_EQ(target.EvaluateScore(&far), 0.0f);
  EXPECT_EQ(target.GetHealth(), 40.0f);
  EXPECT_EQ(target.GetTargetTeam(), 0);
  EXPECT_EQ(target.GetGroupList(), nullptr);  // no script object without a spawner

  // Out of its targetable state the crate scores nothing and shows no health.
  SmartObject::Targetable stale;
  // A separate targetable with the crate as owner takes the place of a pointer kept too long. The
  // reference `target` is not used after the transition, since the crate then no longer has a
  // targetable to give out.
  stale.SetOwner(m_crate);
  // Moves the crate from Whole to Rung, which lacks the targetable flag.
  Send(*m_crate, "Ring");
  EXPECT_EQ(m_crate->GetTargetable(), nullptr);
  EXPECT_EQ(stale.EvaluateScore(&near), 0.0f);
  // Health reads 0 because of the state alone: the crate has taken no damage in this test.
  EXPECT_EQ(stale.GetHealth(), 0.0f);
}

}  // namespace
