// The first-person weapon object: animations only while equipped, the shell queue, reloads in and
// out of hand, the fire origin, and the binding of its behaviour script.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "anim/posemesh.h"
#include "anim/taskfactory.h"
#include "character/state.h"
#include "corelib/crc32.h"
#include "crc.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/firstpersonscripts.h"
#include "gamescripts/grenadescript.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/model.h"
#include "gfxlib/qelglloader.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/typehooks.h"
#include "object/animobjectfactoryprivate.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "system/alloc.h"
#include "testing/low_memory.h"
#include "testing/testplayer.h"
#include "testing/weaponscript.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"
#include "writers/animstate.h"
#include "writers/modelfile.h"

namespace {

// The kind decides the behaviour script: GetScriptClassName answers "WeaponScript" for this one in
// the table further down.
constexpr uint32_t kRifleKind = 0x985ed31c;
// The two shell ids are nonzero and different, so a queue slot shows both that it is taken (0
// means free) and which shell was picked.
constexpr uint32_t kShell = 0x5555;
constexpr uint32_t kLastShell = 0x7777;

// Control names the weapon's animation state has: each is registered with the task factory as
// a sub-state of the folder's state.
class AnimationControls {
 public:
  // The folder's CRC becomes the state id, so the name given here must match the weapon's
  // m_animFolder or the weapon won't find the controls.
  explicit AnimationControls(const char* folder) : m_stateId(Crc(folder)) {
    m_block = tools::WriteAnimationState({{{"any", tools::StateMessage()}}, {}, {}});
    m_state = Dornal::Character::State::Load(m_block.data(), int32_t(m_block.size()), "weapon");
  }
  // The task factory goes first because it was handed a sub-state of m_state. The handle is then
  // let go before the states are unloaded.
  ~AnimationControls() {
    Dornal::Anim::Pose::TaskFactory::Shutdown();
    m_state = nullptr;
    Dornal::Character::State::UnloadAll();
  }
  // Sub-state 0 serves for whatever control is added. The tests ask whether a control of that name
  // exists, not what it plays.
  void Add(const char* control) {
    Dornal::Anim::Pose::TaskFactory::Instance()->RegisterFactory(m_stateId, Crc(control), m_state->GetSubstate(0));
  }

 private:
  uint32_t m_stateId;
  std::vector<uint8_t> m_block;
  Dornal::Character::StateHandle m_state;
};

// A rifle of five rounds a clip held by a player, with a recording script.
class WeaponObjectTest : public ::testing::Test {
 protected:
  // The order matters: InitProperties looks the definition up by its id, so AddDefinition has to
  // come first, and the player is given the weapon once it has its properties and its gun.
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    m_props.m_kindCrc = kRifleKind;
    m_props.m_clipSize = 5;
    m_props.m_maxAmmo = 50;
    m_gun.m_roundsInClip = 5;
    m_gun.m_reserveAmmo = 20;
    m_def.m_defId = Crc("Rifle");
    m_def.m_animFolder = "Rifle";
    m_def.m_shellObjectId = kShell;
    m_def.m_lastShellObjectId = kLastShell;
    // This is a copy. The gun was built on m_props itself, so a test that changes m_props later
    // changes the gun's behaviour but not the definition's block.
    m_def.m_props = m_props;
    // The definition is registered by address. The iron-sight test fills in the mesh and part ids
    // of m_def afterwards and the weapon sees them, so m_def must stay in place until
    // PlayerWeaponObject::Shutdown.
    PlayerWeaponObject::AddDefinition(&m_def);
    ASSERT_TRUE(m_weapon.InitProperties(int(m_def.m_defId)));
    m_weapon.SetWeapon(&m_gun);
    m_player.SetCurrentPlayerWeapon(&m_weapon);
    m_player.GetRallyModeManager().Init(&m_player);
  }
  // m_weapon is declared after m_player and so is destroyed before it. Clearing the current weapon
  // here keeps the player from holding a pointer to a dead object.
  void TearDown() override {
    m_player.GetRallyModeManager().SetState(RallyModeManager::RALLY_INACTIVE);
    m_player.SetCurrentPlayerWeapon(nullptr);
    PlayerWeaponObject::Shutdown();
    OSHostUnmapPersistent();
  }
  // A slot with shell id 0 is free, so this counts the shells still waiting. The comparison adds 1
  // or 0 for each slot.
  int QueuedShells() const {
    int n = 0;
    for (int i = 0; i < PlayerWeaponObject::kNumQueuedShells; ++i) n += m_weapon.GetQueuedShells()[i].shellId != 0;
    return n;
  }

  // The order of these members is part of the setup: m_init takes the address of m_props, m_gun is
  // built from m_init, and m_script attaches to m_weapon.
  WeaponProperties m_props;
  CWeapon::InitStruct m_init{0, &m_props, nullptr, 0};
  CWeapon m_gun{m_init};
  ResourceManager::PlayerWeaponDefStruct m_def;
  tools::TestPlayer m_player;
  PlayerWeaponObject m_weapon;
  testing_support::WeaponScriptFor m_script{m_weapon};
};

TEST_F(WeaponObjectTest, AnimationsPlayOnlyWhileEquipped) {
  // Out of hand, both calls answer 1 although no animation state exists. That sets this case apart
  // from the 0 an equipped weapon gives when its state is missing.
  EXPECT_EQ(m_weapon.PlayAnimation("Fire", -1, 0.0f), 1);
  EXPECT_EQ(m_weapon.PlayAnimationOnPartition("Fire", -1, PlayerWeaponObject::PARTITION_MMG, 0.0f), 1);
  m_weapon.SetEquipped(true);
  // No model is loaded: the state is missing and nothing plays.
  EXPECT_EQ(m_weapon.PlayAnimation("Fire", -1, 0.0f), 0);
  // SetEquipped also marks the gun, so the weapon object and its CWeapon agree on who holds it.
  EXPECT_TRUE(m_gun.HasFlag(CWeapon::kFlagEquippedByPlayer));
}

TEST_F(WeaponObjectTest, TheFolderNamesTheWeaponsAndTheHandsAnimationStates) {
  // The name has 45 characters and is cut to 31, not refused.
  m_weapon.SetAnimFolder("ThisFolderNameIsLongerThanThirtyOneCharacters");
  EXPECT_EQ(std::strlen(m_weapon.GetAnimFolder()), 31u);
  m_weapon.SetAnimFolder("Garand");
  EXPECT_EQ(m_weapon.GetWeaponAnimStateId(), Crc("Garand"));
  // The hands have a state of their own, whose id is the CRC of the folder name with "Hands"
  // added.
  EXPECT_EQ(m_weapon.GetHandsAnimStateId(), Crc("GarandHands"));
}

// Event 50 ejects a shell: the last shot's own shell when one round is left and the weapon's
// state has "FireLast", the ordinary one in rally mode, none through a scope.
TEST_F(WeaponObjectTest, AShotQueuesItsShellForTheNextPostUpdate) {
  // "Rifle" is the folder set in SetUp, so "FireLast" registers under the state this weapon asks
  // for.
  AnimationControls controls("Rifle");
  controls.Add("FireLast");
  // Shell and tag are chosen separately. With one round left in rally mode the shell is the
  // ordinary kShell, yet the tag is still kLastShotTag. With three rounds left the tag is 0.
  struct Case {
    const char* what;
    int16_t clip;
    bool rally, scoped;
    uint32_t shell, tag;
  } const cases[] = {
      {"an ordinary shot", 3, false, false, kShell, 0},
      {"the last round", 1, false, false, kLastShell, PlayerWeaponObject::kLastShotTag},
      {"the last round in rally mode", 1, true, false, kShell, PlayerWeaponObject::kLastShotTag},
      {"through a scope", 1, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_gun.m_roundsInClip = c.clip;
    RallyModeManager& rally = m_player.GetRallyModeManager();
    // The state is set again for each case, so a case outside rally mode doesn't inherit it from
    // the one before. Rally mode itself is entered through READY and then ACTIVE.
    rally.SetState(c.rally ? RallyModeManager::RALLY_READY : RallyModeManager::RALLY_INACTIVE);
    if (c.rally) rally.SetState(RallyModeManager::RALLY_ACTIVE);
    // Looking through a scope takes two things: a telescopic sight on the weapon and raised sights
    // on the player. The flag is taken down at the end of the pass.
    m_weapon.m_sightType = c.scoped ? PlayerWeaponObject::kTelescopicSight : 0;
    if (c.scoped) m_player.Enable(Player::AVATAR_IRON_SIGHTS);
    // The recorded events pile up over the cases, so the check compares with the count before the
    // shot. Through a scope the count must not move, as the script isn't told either.
    const size_t heard = m_script.Events().size();
    m_weapon.TriggerScriptEvent(50, nullptr);
    EXPECT_EQ(m_weapon.GetQueuedShells()[0].shellId, c.shell);
    // With no shell queued, slot 0 is free and its tag is not checked.
    if (c.shell != 0) {
      EXPECT_EQ(m_weapon.GetQueuedShells()[0].tag, c.tag);
    }
    EXPECT_EQ(m_script.Events().size(), heard + (c.scoped ? 0 : 1)) << "the script hears the shell";
    // Emptying the queue here also lets the next case look for its shell in slot 0.
    m_weapon.PostUpdate(1.0f);
    EXPECT_EQ(QueuedShells(), 0) << "spawned and freed";
    m_player.Disable(Player::AVATAR_IRON_SIGHTS);
  }
}

TEST_F(WeaponObjectTest, AFullShellQueueDropsTheNextShell) {
  // No PostUpdate runs between the events, so nothing leaves the queue and the last event finds it
  // full.
  for (int i = 0; i < PlayerWeaponObject::kNumQueuedShells + 1; ++i) m_weapon.TriggerScriptEvent(50, nullptr);
  EXPECT_EQ(QueuedShells(), PlayerWeaponObject::kNumQueuedShells);
  // The gun reads its name through the pointer to m_props, so changing it after construction is
  // enough to make this rifle count as a main gun.
  m_props.m_nameCrc = CWeapon::kMainGunCrc;  // a tank's main gun keeps its shells
  m_weapon.PostUpdate(1.0f);
  EXPECT_EQ(QueuedShells(), PlayerWeaponObject::kNumQueuedShells);
}

// Out of hand for more than 6 s a weapon that may reload comes back loaded.
TEST_F(WeaponObjectTest, AHolsteredWeaponReloadsAfterSixSeconds) {
  struct Case {
    const char* what;
    int16_t clip, reserve;
    int32_t onlyWhenEmpty;
    bool reloads;
  } const cases[] = {
      {"part-empty clip and reserve", 2, 20, 0, true},
      {"full clip", 5, 20, 0, false},
      {"no reserve", 2, 0, 0, false},
      {"reloads only empty, part-full clip", 2, 20, 1, false},
  };
  // The clock counts frames of 0.016683351 s, so six seconds are about 359.6 of them. The first
  // step below stops at 358.6, and two more frames bring it to 360.6, past the limit.
  const float sixSeconds = 6.0f / 0.016683351f;  // frames
  // The cases share one weapon and one timer, so each has to leave the timer at 0 for the next.
  // The third update does that, whether or not the case reloaded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_props.m_reloadOnlyWhenEmpty = c.onlyWhenEmpty;
    m_gun.m_roundsInClip = c.clip;
    m_gun.m_reserveAmmo = c.reserve;
    m_weapon.UpdateAutoReload(sixSeconds - 1.0f);
    EXPECT_EQ(m_gun.m_roundsInClip, c.clip) << "not yet";
    m_weapon.UpdateAutoReload(2.0f);
    // A weapon that may not reload keeps its clip even after the limit has passed: 2 stays 2 with
    // no reserve, or with part of a clip when it reloads only empty.
    EXPECT_EQ(m_gun.m_roundsInClip, c.reloads ? 5 : c.clip);
    m_weapon.UpdateAutoReload(1.0f);
    EXPECT_EQ(m_weapon.GetHolsteredReloadTimer(), 0.0f) << "the next frame starts again";
  }
  // In hand the clock stands still.
  m_gun.m_roundsInClip = 2;
  m_gun.m_reserveAmmo = 20;
  m_props.m_reloadOnlyWhenEmpty = 0;
  m_weapon.SetEquipped(true);
  // Twice the limit in one step, with a clip and reserve that did reload in the first case, so
  // being equipped is what prevents it here.
  m_weapon.UpdateAutoReload(sixSeconds * 2.0f);
  EXPECT_EQ(m_gun.m_roundsInClip, 2);
}

// Event 53 is a reload step: one round when the state adds bullets one by one, else the whole clip.
TEST_F(WeaponObjectTest, AReloadStepAddsOneRoundOrCompletesTheReload) {
  m_gun.m_roundsInClip = 1;
  // Starting a reload adds no rounds. It marks the reload as unfinished until a step completes it.
  m_weapon.StartReloading();
  EXPECT_FALSE(m_weapon.IsReloadDone());
  m_weapon.TriggerScriptEvent(53, nullptr);
  EXPECT_EQ(m_gun.m_roundsInClip, 5);
  EXPECT_TRUE(m_weapon.IsReloadDone());

  // The controls are made halfway through the test on purpose: the steps above ran without
  // "ReloadAddBullet" and filled the clip from 1 to 5, while the same event now takes it from 1 to
  // 2.
  AnimationControls controls("Rifle");
  controls.Add("ReloadAddBullet");
  m_gun.m_roundsInClip = 1;
  m_weapon.StartReloading();
  m_weapon.TriggerScriptEvent(53, nullptr);
  EXPECT_EQ(m_gun.m_roundsInClip, 2);
  // The script gets the reload event too, after the weapon has dealt with the round.
  EXPECT_EQ(m_script.Events().back(), 53);
}

TEST_F(WeaponObjectTest, TheRefireWindowAndTheEndOfFiring) {
  m_gun.m_cooldown = 10.0f;
  int any = 1;
  // Event 56 has two meanings, told apart by its data. With data it opens the early refire window
  // and leaves the cooldown at 10; with null it ends firing and the cooldown drops to 0.
  m_weapon.TriggerScriptEvent(56, &any);
  EXPECT_TRUE(m_gun.HasFlag(CWeapon::kFlagEarlyRefire));
  EXPECT_EQ(m_gun.m_cooldown, 10.0f);
  m_weapon.TriggerScriptEvent(56, nullptr);
  EXPECT_EQ(m_gun.m_cooldown, 0.0f);
}

// The mounted gun fires from its muzzle along the muzzle's up axis; every other weapon from the
// camera along the view, its tracers starting at the muzzle.
TEST_F(WeaponObjectTest, TheMountedGunFiresFromItsMuzzleAndEveryOtherWeaponFromTheCamera) {
  CCamera camera;
  CMatrix view;
  view.GetSlot(0);
  view.SetPos(CVector3(0.0f, 0.0f, 1.6f));
  // The view has a position but no turn, and its direction is then +y, which is the direction the
  // rifle case expects.
  camera.SetTMLocalToWorld(view);
  CMatrix muzzle;
  muzzle.GetSlot(0);
  // The muzzle is a quarter turn about z from the camera. Its up axis is +z, its front is -x and
  // the view is +y, so a shot taken along the wrong axis can't pass.
  muzzle.SetRight(CVector3(0.0f, 1.0f, 0.0f));
  muzzle.SetFront(CVector3(-1.0f, 0.0f, 0.0f));
  muzzle.SetUp(CVector3(0.0f, 0.0f, 1.0f));
  muzzle.SetPos(CVector3(0.5f, 0.8f, 1.2f));
  // Both weapons expect the tracer at the muzzle. They differ in origin and direction: the rifle
  // starts at the camera's height of 1.6, the mounted gun at the muzzle's 1.2.
  struct Case {
    uint32_t definition;
    CVector3 origin, direction, tracer;
  } const cases[] = {
      {Crc("Rifle"), {0.0f, 0.0f, 1.6f}, {0.0f, 1.0f, 0.0f}, {0.5f, 0.8f, 1.2f}},
      {0x31053dc7, {0.5f, 0.8f, 1.2f}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.8f, 1.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    // The mounted gun is recognised by its definition id, so setting that one field turns the
    // rifle into it.
    m_weapon.m_weaponCrc = c.definition;
    // Putting 9 back for each pass gives the check on m_vPrevFirePos a known value: AimFromMuzzle
    // has to save the old origin before it writes the new one.
    m_gun.m_vFirePos = CVector3(9.0f, 9.0f, 9.0f);
    m_weapon.AimFromMuzzle(&muzzle, camera);
    const CVector3* got[] = {&m_gun.m_vFirePos, &m_gun.m_vAimDir, &m_gun.m_vPlayerTracerEmitter};
    const CVector3* want[] = {&c.origin, &c.direction, &c.tracer};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got[i]->x, want[i]->x, 1e-6f) << i;
      EXPECT_NEAR(got[i]->y, want[i]->y, 1e-6f) << i;
      EXPECT_NEAR(got[i]->z, want[i]->z, 1e-6f) << i;
    }
    EXPECT_EQ(m_gun.m_vPrevFirePos.x, 9.0f) << "the previous origin is kept";
  }
  // Without a muzzle joint every weapon fires from the camera.
  m_weapon.AimFromMuzzle(nullptr, camera);
  // The weapon still has the mounted gun's id from the last case, so 1.6 in place of 1.2 shows
  // that even that gun falls back to the camera.
  EXPECT_NEAR(m_gun.m_vFirePos.z, 1.6f, 1e-6f);
}

// A rifle model with a hip part and an iron-sight part, the second hidden as the definition
// handler leaves it: around each draw the sights replace the hip part while they are on.
void DrawNothing(QelGL::GeoPrim* /*prim*/) {}
// The list of field names ends with null. The one field takes 16 bytes, the same size as the data
// each primitive of the test model carries.
const char* const kMethodFields[] = {"Parameters", nullptr};
const int32_t kMethodFieldSizes[] = {16};
QelGL::RenderMethod gWeaponMeshMethod(DrawNothing, kMethodFields, kMethodFieldSizes, "Test_WeaponMesh");

TEST_F(WeaponObjectTest, TheIronSightPartReplacesTheHipPartAroundEachDrawWhileTheSightsAreOn) {
  mallocinit();
  // The render method and the "Model" type must be known to the loader before Mesh::Alloc, because
  // the model file refers to them by name.
  QelGL::DynamicLoader::RegisterVar("Test_WeaponMesh", &gWeaponMeshMethod);
  QelGL::DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
  tools::ModelRecordsDesc desc;
  desc.prims = {{"Test_WeaponMesh", {}, {{1, std::vector<uint8_t>(16, 0)}}},
                {"Test_WeaponMesh", {}, {{1, std::vector<uint8_t>(16, 0)}}}};
  tools::ModelRecordDesc model;
  model.parted = true;
  // Each part owns one primitive, so hiding a part hides its own geometry and leaves the other's
  // alone.
  model.parts = {{0}, {1}};
  model.partNames = {"hip", "ironsight"};
  desc.models = {model};
  tools::ModelRecordsLayout layout;
  const std::span<u8> file = tools::LowCopy(tools::WriteModelFile(tools::DescribeModelRecords(desc, &layout)));
  m_def.m_skinnedMesh = Dornal::Anim::Pose::Mesh::Alloc(file.data(), int(file.size()));
  ASSERT_NE(m_def.m_skinnedMesh, nullptr);
  const Dornal::Anim::Pose::Mesh& mesh = *m_def.m_skinnedMesh;
  // Part ids are the CRCs of the names written into the model file. A different name here would
  // find no geometry.
  m_def.m_hipPartId = Crc("hip");
  m_def.m_ironSightPartId = Crc("ironsight");
  m_def.m_skinnedMesh->Hide(m_def.m_ironSightPartId);
  // The flag is read from the mesh on every call, so each check sees what the last draw hook left
  // there.
  auto hidden = [&](const char* part) { return mesh.FindGeometry(Crc(part))->hidden != 0; };

  m_weapon.PreMeshDraw();  // sights off: the hip part shows
  EXPECT_FALSE(hidden("hip"));
  EXPECT_TRUE(hidden("ironsight"));
  m_weapon.SetIronSights(true);
  m_weapon.PreMeshDraw();
  EXPECT_TRUE(hidden("hip"));
  EXPECT_FALSE(hidden("ironsight"));
  m_weapon.PostMeshDraw();
  EXPECT_FALSE(hidden("hip")) << "the shared mesh shows the hip part outside the draw";
  EXPECT_TRUE(hidden("ironsight"));

  // The mesh goes before the loaders, the type and the render method it was built with. The
  // reference taken above is dead from here on.
  m_def.m_skinnedMesh.reset();
  Dornal::QelGLLoader::ReleaseDynamicLoaders();
  QelGL::DynamicLoader::gConsPool.RemoveType("Model");
  QelGL::DynamicLoader::UnRegisterVar("Test_WeaponMesh");
}

// The behaviour script by weapon kind: the tank gun's belongs to one definition, the medkit's to
// single player.
TEST(WeaponScriptBinding, EachKindGetsItsScriptClass) {
  // The definition matters for kind 0xcbc2a7b8 alone: with 0xb290d783 it gets a script, with
  // 0x12345678 none. Multiplayer takes the script from 0xb85c561c, while 0x8f243751 and 0xefd23667
  // keep theirs. An unknown kind gets null.
  struct Case {
    uint32_t kind, definition;
    bool multiplayer;
    const char* script;
  } const cases[] = {
      {0x985ed31c, 1, false, "WeaponScript"},   {0x03eaa50a, 1, false, "WeaponScript"},
      {0x51ce3554, 1, false, "WeaponScript"},   {0x8f243751, 1, true, "WeaponScript"},
      {0x902bb5de, 1, false, "WeaponScript"},   {0xed497bea, 1, false, "GrenadeScript"},
      {0xefd23667, 1, true, "GrenadeScript"},   {0x8ee65d66, 1, false, "MMGScript"},
      {0xa18097ad, 1, false, "MapScript"},      {0xb85c561c, 1, false, "InventoryScript"},
      {0xb85c561c, 1, true, nullptr},           {0xcbc2a7b8, 0xb290d783, false, "TankMainGunScript"},
      {0xcbc2a7b8, 0x12345678, false, nullptr}, {0x11111111, 1, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const char* script = PlayerWeaponObject::GetScriptClassName(c.kind, c.definition, c.multiplayer);
    if (!c.script) {
      EXPECT_EQ(script, nullptr);
    } else {
      ASSERT_NE(script, nullptr);
      EXPECT_STREQ(script, c.script);
    }
  }
}

// What the binding gave the script of any kind.
template <class Script>
const Script* WoAs(const IEventReceiver& machine) {
  // The pointer form of dynamic_cast gives null for a script of another class, which lets the two
  // lookups below try one class after another.
  return dynamic_cast<const Script*>(&machine);
}
// The script classes are asked in turn and the first that fits answers. A new script class needs a
// line here and in WoBoundArms, or the lookup returns null and the binding test fails.
PlayerWeaponObject* WoBoundWeaponObject(const IEventReceiver& machine) {
  if (const auto* s = WoAs<WeaponScript>(machine)) return s->GetWeaponObject();
  if (const auto* s = WoAs<GrenadeScript>(machine)) return s->GetWeaponObject();
  if (const auto* s = WoAs<MMGScript>(machine)) return s->GetWeaponObject();
  if (const auto* s = WoAs<MapScript>(machine)) return s->GetWeaponObject();
  if (const auto* s = WoAs<InventoryScript>(machine)) return s->GetWeaponObject();
  if (const auto* s = WoAs<TankMainGunScript>(machine)) return s->GetWeaponObject();
  return nullptr;
}
// This must list the same classes as WoBoundWeaponObject.
PlayerArms* WoBoundArms(const IEventReceiver& machine) {
  if (const auto* s = WoAs<WeaponScript>(machine)) return s->GetArms();
  if (const auto* s = WoAs<GrenadeScript>(machine)) return s->GetArms();
  if (const auto* s = WoAs<MMGScript>(machine)) return s->GetArms();
  if (const auto* s = WoAs<MapScript>(machine)) return s->GetArms();
  if (const auto* s = WoAs<InventoryScript>(machine)) return s->GetArms();
  if (const auto* s = WoAs<TankMainGunScript>(machine)) return s->GetArms();
  return nullptr;
}

// A weapon made through the pool gets the script of its kind as a level object without a placed
// record, bound to the weapon object and the player's arms.
class WeaponObjectLifeTest : public ::testing::Test {
 protected:
  // Scripting comes up before the factories because making a weapon also creates its script
  // object.
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
    CWeaponFactory::Init();
    AnimObjectFactoryPrivate::Init();
  }
  void TearDown() override {
    // Objects still waiting to be destroyed are cleared while their pools and the scripting system
    // exist. The shutdowns then run in the reverse order of SetUp.
    CDestructorQueue::Clear();
    AnimObjectFactoryPrivate::Shutdown();
    CWeaponFactory::Shutdown();
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    PlayerWeaponObject::Shutdown();
    // The settings are global, and a failed ASSERT leaves a test before its own clean-up, so the
    // flags are cleared here too.
    g_GameSettings.Core()->m_gameFlags = 0;
    OSHostUnmapPersistent();
  }
  // The reference points into m_defs and its address is what gets registered. Another Define can
  // move the vector's elements, so a test that defines several must reserve room first.
  ResourceManager::PlayerWeaponDefStruct& Define(const char* name, uint32_t kind) {
    ResourceManager::PlayerWeaponDefStruct& def = m_defs.emplace_back();
    def.m_defId = Crc(name);
    def.m_props.m_kindCrc = kind;
    def.m_props.m_clipSize = 5;
    def.m_props.m_maxAmmo = 50;
    return def;
  }

  std::vector<ResourceManager::PlayerWeaponDefStruct> m_defs = std::vector<ResourceManager::PlayerWeaponDefStruct>();
  tools::TestPlayer m_player;
};

TEST_F(WeaponObjectLifeTest, TheBindingCreatesTheScriptOfTheKindWithItsOwners) {
  // Room for the eight definitions below. With a ninth the vector could grow and leave the
  // registered addresses pointing at freed memory.
  m_defs.reserve(8);
  // Medkit and MPMedkit share a kind and differ in the game mode. Cannon has the tank gun's kind
  // under another definition id, so it gets no script.
  struct Case {
    const char* name;
    uint32_t kind;
    bool multiplayer;
    const char* script;  // null: none
  } const cases[] = {
      {"Rifle", 0x985ed31c, false, "WeaponScript"},     {"Grenade", 0xed497bea, false, "GrenadeScript"},
      {"MG42", 0x8ee65d66, false, "MMGScript"},         {"Map", 0xa18097ad, false, "MapScript"},
      {"Medkit", 0xb85c561c, false, "InventoryScript"}, {"MPMedkit", 0xb85c561c, true, nullptr},
      {"Cannon", 0xcbc2a7b8, false, nullptr},           {"Shovel", 0x11111111, false, nullptr},
  };
  for (const Case& c : cases) PlayerWeaponObject::AddDefinition(&Define(c.name, c.kind));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode is set before the weapon is made, since the choice of script depends on it.
    g_GameSettings.SetMultiplayer(c.multiplayer);
    PlayerWeaponObject* weapon = AnimObjectFactoryPrivate::CreateObjectPlayerWeapon(Crc(c.name));
    ASSERT_NE(weapon, nullptr);
    ASSERT_TRUE(weapon->Init(Crc(c.name), 10, &m_player));
    BSObject* object = weapon->GetScriptObject();
    // Having no script is not a failure: the weapon was still created and its Init succeeded.
    if (!c.script) {
      EXPECT_EQ(object, nullptr);
    } else {
      ASSERT_NE(object, nullptr);
      ASSERT_NE(object->m_pStateMachines, nullptr);
      EXPECT_STREQ(object->m_pStateMachines->GetGameClassName(), c.script);
      IEventReceiver* machine = object->m_pStateMachines->GetStateMachine(0);
      ASSERT_NE(machine, nullptr);
      EXPECT_EQ(WoBoundWeaponObject(*machine), weapon);
      EXPECT_EQ(WoBoundArms(*machine), m_player.GetArms());
      EXPECT_EQ(object->m_pOwner, nullptr);
      EXPECT_EQ(object->m_pTrigger, nullptr);
    }
    // The pool has six slots and there are eight cases, so each weapon has to give its slot back
    // before the next one is made.
    weapon->Destroy();
    g_GameSettings.SetMultiplayer(false);
  }
}

TEST_F(WeaponObjectLifeTest, UnknownDefinitionsAndAFullPoolGiveNoObject) {
  EXPECT_EQ(AnimObjectFactoryPrivate::CreateObjectPlayerWeapon(Crc("Nothing")), nullptr);
  PlayerWeaponObject::AddDefinition(&Define("Rifle", kRifleKind));
  std::vector<PlayerWeaponObject*> made;
  // The loop ends when the pool answers null. Creating a weapon is enough to take a slot, and Init
  // is never called here.
  while (PlayerWeaponObject* weapon = AnimObjectFactoryPrivate::CreateObjectPlayerWeapon(Crc("Rifle"))) {
    made.push_back(weapon);
    // This stops the test at the seventh weapon, so a pool that never ran out couldn't keep the
    // loop going forever.
    ASSERT_LE(made.size(), 6u);
  }
  EXPECT_EQ(made.size(), size_t(AnimObjectFactoryPrivate::kDefaultPlayerWeapons));
  for (PlayerWeaponObject* weapon : made) weapon->Destroy();
  // Destroy frees the slot at once, without waiting for the destructor queue. This last weapon is
  // left for TearDown.
  EXPECT_NE(AnimObjectFactoryPrivate::CreateObjectPlayerWeapon(Crc("Rifle")), nullptr) << "slots came back";
}

}  // namespace
