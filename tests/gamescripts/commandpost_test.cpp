// Command posts with fake avatars, real weapons and real HUD icons: the clip rounding, health for
// everyone listed while one is hurt, the dying dropped first, the class-change action, an avatar
// listed twice served once; and multiplayer objects made only in their map variation.
#include "gamescripts/commandpost_local.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "ai_script/bsgo.h"
#include "ai_script/bsmessage.h"
#include "ai_script/objectcreation.h"
#include "ai_script/triggerobject.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamescripts/objectiveelimination.h"
#include "gamescripts/scriptids.h"
#include "object/staticobjectfactory.h"
#include "objectivefakes.h"
#include "scene/scene.h"
#include "scriptlevel.h"
#include "testing/staticobjects.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/spriteobject.h"
#include "weapons/weapon.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace gamescripts_test::objectives {
namespace {

using namespace ScriptEvent;

// Dividing a per-second rate by this gives what one update adds: 60 health per second is 60 /
// 59.94, about 1.001 per update.
constexpr float kCpSecond = 59.94f;

// An avatar at the post: its level object carries it in zone messages; health changes, the
// class-change offers and the dying state are its own.
class CpAvatar : public FakePlayer {
 public:
  CpAvatar(int index, int team, float health) : FakePlayer(index, team, {}) {
    SetHealth(health);
    // The level object's owner leads back to this avatar through GetSceneNode. Both pointers point
    // into the avatar itself, so it must stay where it was built and not be copied.
    m_owner.node = this;
    m_object.m_pOwner = &m_owner;
    CHeadsUpDisplay* hud = m_camera.GetHUD();
    for (int id : {CommandPost::kHealthIcon, CommandPost::kAmmoIcon}) {
      auto* icon = new SpriteObject(id);
      hud->AddSprite(icon, HudManager::HUD_MODE_NORMAL);
    }
    camera = &m_camera;
  }
  // Adds no cap of its own: a healthy avatar at 100 can go above it, which is how the healing test
  // sees that he was served as well.
  bool ModifyHealth(float delta) override { return SetHealth(GetHealth() + delta); }
  // Independent of health: a test can have an avatar dying at 40 health, or at 0 health and not
  // dying.
  bool IsDying() const override { return dying; }
  CWeapon* GetCurrentWeapon() const override { return primary; }
  CWeapon* GetPrimaryWeapon() const override { return primary; }
  CWeapon* GetSecondaryWeapon() const override { return secondary; }
  CWeapon* GetGrenadeWeapon() const override { return grenades; }
  void AddNextClassChangeCSA() override { ++offers; }
  void RemoveNextClassChangeCSA() override { ++withdrawals; }

  BSObject* Object() { return &m_object; }
  HudObject* Icon(int id) { return m_camera.GetHUD()->GetHudManager().GetObject(id); }
  // The view's HUD runs its frame: requested fades start and run.
  void HudFrame() { m_camera.GetHUD()->GetHudManager().Update(1.0f, this); }

  bool dying = false;
  CWeapon* primary = nullptr;
  CWeapon* secondary = nullptr;
  CWeapon* grenades = nullptr;
  int offers = 0;
  int withdrawals = 0;

 private:
  struct Owner : BSGO_Basic {
    SceneNode* GetSceneNode() const override { return node; }
    SceneNode* node = nullptr;
  };
  Owner m_owner;
  BSObject m_object;
  CCamera m_camera;
};

class CommandPostTest : public ObjectiveTest {
 protected:
  CommandPost* post = nullptr;

  void TearDown() override {
    // The instance may be a local of the test body, which is already destroyed when this runs, so
    // the pointer must not carry over to the next test.
    ObjectiveElimination::m_pInstance = nullptr;
    weapons.clear();
    ObjectiveTest::TearDown();
  }
  // Loads a level with a single post and starts it. Call Unload before a second Start in the same
  // test. Team 0 lets in avatars of teams 1 and 2 alike, while team 2 keeps team 1 out.
  void Start(int healthPerSecond, int rate, int team = 0) {
    Load({Placed("Post", "CommandPost")
              .Int(CommandPost::kHealthPerSecond, healthPerSecond)
              .Int(CommandPost::kResupplyRate, rate)
              .Int(CommandPost::kTeamKey, team)});
    post = Objective<CommandPost>();
    ASSERT_NE(post, nullptr);
    LevelStart();
  }
  // Hands the message straight to the post, with no trigger volume involved. In these tests
  // kActivate adds one record for the avatar and kDeactivate takes one away.
  void Zone(uint32_t message, CpAvatar& avatar) {
    BSMessageEvent event(message, 0, nullptr, nullptr, avatar.Object(), nullptr);
    post->HandleEventOrMessage(event);
  }
  // A weapon with the clip size and maximum; the reserve holds max - clip at most.
  CWeapon* Weapon(int clip, int max, int reserve, int loaded = 0) {
    // Held by pointer because the weapon keeps using these properties: the vector may move its
    // elements as it grows, but the properties themselves stay put.
    properties.push_back(std::make_unique<WeaponProperties>());
    properties.back()->m_clipSize = int16_t(clip);
    properties.back()->m_maxAmmo = int16_t(max);
    CWeapon::InitStruct init;
    init.properties = properties.back().get();
    init.ammo = int16_t(max);
    weapons.push_back(std::make_unique<CWeapon>(init));
    // Written after construction so that the test's figures replace whatever the weapon set up
    // from its full ammo.
    weapons.back()->m_reserveAmmo = int16_t(reserve);
    weapons.back()->m_roundsInClip = int16_t(loaded);
    return weapons.back().get();
  }
  // A frame of the post, then of the avatars' HUDs.
  void Frame(float dt, std::initializer_list<CpAvatar*> avatars) {
    // The post goes first because it only requests a fade; the HUD frame after it starts the fade,
    // so IsFading can be checked as soon as Frame returns.
    post->BeginUpdate(dt);
    for (CpAvatar* a : avatars) a->HudFrame();
  }
  // Keeps the list's order and its duplicates, since the tests check who was moved to the end.
  std::vector<IAvatarContext*> Listed() const {
    std::vector<IAvatarContext*> out;
    for (const CommandPost::Record& r : post->GetRecords()) out.push_back(r.avatar);
    return out;
  }

  // Declared before the weapons so that it is destroyed after them, as they point into it.
  std::vector<std::unique_ptr<WeaponProperties>> properties;
  std::vector<std::unique_ptr<CWeapon>> weapons;
};

TEST_F(CommandPostTest, ClipsComeWhenRateTimesTimeRoundsToOneAndGrenadesKeepPace) {
  struct Case {
    int rate;
    float dt;
    int firstUpdate;  // 0: never within 200 updates
    int clips;
  };
  // The clip count is rate times elapsed time over 59.94, rounded. At rate 1, 29 frames give 0.48
  // and so nothing, while 30 give 0.5005 and so one clip; steps of 10 reach that on the third
  // update and steps of 20 on the second, at 0.67. Rate 3 with a step of 20 gives 1.001, one clip
  // at once, and rate 2 with a step of 60 gives 2.002, two clips.
  const Case cases[] = {{1, 1.0f, 30, 1}, {1, 10.0f, 3, 1}, {1, 20.0f, 2, 1},
                        {3, 20.0f, 1, 1}, {2, 60.0f, 1, 2}, {0, 60.0f, 0, 0}};
  for (const Case& c : cases) {
    Start(0, c.rate);
    CpAvatar avatar(0, 1, 100.0f);
    avatar.primary = Weapon(10, 100, 0);
    avatar.grenades = Weapon(1, 4, 0);
    Zone(kActivate, avatar);
    int served = 0;
    // Stops at the first update that adds a round, so served holds that update's number, or stays
    // 0 if 200 pass without one. The amounts checked below are thus those of a single delivery.
    for (int update = 1; update <= 200 && !served; ++update) {
      post->BeginUpdate(c.dt);
      avatar.HudFrame();
      if (avatar.primary->m_reserveAmmo != 0) served = update;
    }
    EXPECT_EQ(served, c.firstUpdate) << "rate " << c.rate << " dt " << c.dt;
    EXPECT_EQ(avatar.primary->m_reserveAmmo, 10 * c.clips) << "rate " << c.rate << " dt " << c.dt;
    // A grenade clip is one round, so the same clip count adds a tenth of what the primary gets.
    EXPECT_EQ(avatar.grenades->m_reserveAmmo, c.clips) << "rate " << c.rate << " dt " << c.dt;
    // Shown while served; faded out after 150 frames without.
    EXPECT_EQ(avatar.Icon(CommandPost::kAmmoIcon)->IsVisible(), c.clips > 0) << "rate " << c.rate;
    Unload();
  }
}

TEST_F(CommandPostTest, AShortfallBelowAClipIsFilledExactlyAndTheSecondaryWhenThePrimaryIsFull) {
  Start(0, 2);
  CpAvatar avatar(0, 1, 100.0f);
  avatar.primary = Weapon(10, 100, 85);
  avatar.secondary = Weapon(8, 40, 0);
  Zone(kActivate, avatar);
  post->BeginUpdate(60.0f);
  // The reserve can hold 100 - 10 = 90. Rate 2 over 60 frames is worth two clips, or 20 rounds,
  // but only 5 are lacking. What is left over does not pass to the secondary in the same update;
  // its turn comes with the next one, at two clips of 8.
  EXPECT_EQ(avatar.primary->m_reserveAmmo, 90);
  EXPECT_EQ(avatar.secondary->m_reserveAmmo, 0);
  post->BeginUpdate(60.0f);
  EXPECT_EQ(avatar.secondary->m_reserveAmmo, 16);
  // A rate far beyond the weapon fills it without the count wrapping.
  Unload();
  Start(0, 100000);
  // The avatar and his weapons outlive the unloaded post, but the new post starts with an empty
  // list, so he has to enter again. The rate is worth about 100,100 clips, or a million rounds,
  // far more than a 16-bit ammo count can hold.
  avatar.primary->m_reserveAmmo = 0;
  Zone(kActivate, avatar);
  post->BeginUpdate(60.0f);
  EXPECT_EQ(avatar.primary->m_reserveAmmo, 90);
}

TEST_F(CommandPostTest, OneWoundedPlayerHealsEveryLivingListedPlayer) {
  Start(60, 0);
  CpAvatar wounded(0, 1, 50.0f), healthy(1, 2, 100.0f), dead(2, 1, 0.0f);
  Zone(kActivate, wounded);
  Zone(kActivate, healthy);
  Zone(kActivate, dead);
  // Those lacking something are called to the post.
  EXPECT_EQ(Rec().sounds, (std::vector<int>(2, CommandPost::kNeedSound)));
  // Made visible beforehand so that there is something to fade: the dead avatar stays listed but
  // is not served, and his icon has to go.
  dead.Icon(CommandPost::kHealthIcon)->SetVisibility(true);
  Frame(1.0f, {&wounded, &healthy, &dead});
  const float perFrame = 60.0f / kCpSecond;
  EXPECT_FLOAT_EQ(wounded.GetHealth(), 50.0f + perFrame);
  EXPECT_FLOAT_EQ(healthy.GetHealth(), 100.0f + perFrame);
  EXPECT_FLOAT_EQ(dead.GetHealth(), 0.0f);
  EXPECT_TRUE(wounded.Icon(CommandPost::kHealthIcon)->IsVisible());
  EXPECT_TRUE(healthy.Icon(CommandPost::kHealthIcon)->IsVisible());
  EXPECT_FALSE(healthy.Icon(CommandPost::kHealthIcon)->IsFading());
  EXPECT_TRUE(dead.Icon(CommandPost::kHealthIcon)->IsFading());
  // The served go to the end of the list.
  EXPECT_EQ(Listed(), (std::vector<IAvatarContext*>{&dead, &wounded, &healthy}));

  // Nobody hurt: nobody served, and the icons fade out once.
  wounded.SetHealth(100.0f);
  // He has to be raised from 0 as well, so that nobody on the list lacks health.
  dead.SetHealth(100.0f);
  Frame(1.0f, {&wounded, &healthy, &dead});
  // The same value as after the first frame: he got his share only because someone else was hurt.
  EXPECT_FLOAT_EQ(healthy.GetHealth(), 100.0f + perFrame);
  EXPECT_TRUE(wounded.Icon(CommandPost::kHealthIcon)->IsFading());
}

TEST_F(CommandPostTest, ADyingPlayerIsDroppedBeforeServingAndKeepsHisIcons) {
  Start(60, 0);
  CpAvatar dying(0, 1, 40.0f), other(1, 1, 40.0f);
  Zone(kActivate, dying);
  Zone(kActivate, other);
  dying.Icon(CommandPost::kHealthIcon)->SetVisibility(true);
  // Set after he entered, so he is already listed and the post has to find out during its update.
  dying.dying = true;
  Frame(1.0f, {&dying, &other});
  EXPECT_EQ(Listed(), (std::vector<IAvatarContext*>{&other}));
  EXPECT_FLOAT_EQ(dying.GetHealth(), 40.0f);
  EXPECT_GT(other.GetHealth(), 40.0f);
  // A dropped avatar differs from one listed but unserved, whose icon would fade: the post no
  // longer touches his HUD at all.
  EXPECT_TRUE(dying.Icon(CommandPost::kHealthIcon)->IsVisible());
  EXPECT_FALSE(dying.Icon(CommandPost::kHealthIcon)->IsFading());
}

TEST_F(CommandPostTest, TheGeneralGetsNoClassChangeButLeavingWithdrawsItAndOtherTeamsAreIgnored) {
  ObjectiveElimination elimination(nullptr);
  // Points at a local object; TearDown clears it again.
  ObjectiveElimination::m_pInstance = &elimination;
  g_GameSettings.SetMPLevelObjectiveType(11);
  Start(0, 0, 2);
  CpAvatar general(0, 2, 100.0f), soldier(1, 2, 100.0f), enemy(2, 1, 100.0f);
  elimination.SetGeneralAvatar(&general);
  Zone(kActivate, general);
  Zone(kActivate, soldier);
  Zone(kActivate, enemy);
  EXPECT_EQ(general.offers, 0);
  EXPECT_EQ(soldier.offers, 1);
  EXPECT_EQ(enemy.offers, 0);
  EXPECT_EQ(Listed(), (std::vector<IAvatarContext*>{&general, &soldier}));
  Zone(kDeactivate, general);
  Zone(kDeactivate, enemy);
  // Leaving withdraws the offer without asking whether one was made: the general has one
  // withdrawal and no offers. The enemy never got onto the list, so his leaving changes nothing.
  EXPECT_EQ(general.withdrawals, 1);
  EXPECT_EQ(enemy.withdrawals, 0);
  EXPECT_EQ(Listed(), (std::vector<IAvatarContext*>{&soldier}));
}

TEST_F(CommandPostTest, AnAvatarEnteredTwiceIsServedOncePerFrame) {
  Start(60, 3);
  CpAvatar twice(0, 1, 50.0f);
  twice.primary = Weapon(10, 100, 0);
  Zone(kActivate, twice);
  Zone(kActivate, twice);
  ASSERT_EQ(post->GetRecords().size(), 2u);
  // Rate 3 over 20 frames is worth one clip, so serving both records would show as 20 rounds
  // instead of 10. Health goes up by one update's share even though the step is 20.
  Frame(20.0f, {&twice});
  EXPECT_FLOAT_EQ(twice.GetHealth(), 50.0f + 60.0f / kCpSecond);
  EXPECT_EQ(twice.primary->m_reserveAmmo, 10);
  EXPECT_TRUE(twice.Icon(CommandPost::kHealthIcon)->IsVisible());
  // The second record goes unserved in this frame, yet it must not fade the icon that the first
  // one has just shown.
  EXPECT_FALSE(twice.Icon(CommandPost::kHealthIcon)->IsFading());
  // One leave removes one record: still in the other zone, still served.
  Zone(kDeactivate, twice);
  Frame(1.0f, {&twice});
  EXPECT_FLOAT_EQ(twice.GetHealth(), 50.0f + 2.0f * 60.0f / kCpSecond);
  Zone(kDeactivate, twice);
  EXPECT_TRUE(post->GetRecords().empty());
}

// ---- Multiplayer objects ----

constexpr const char* kCpModel = "Crate";

class MPObjectTest : public ObjectiveTest {
 protected:
  void SetUp() override {
    ObjectiveTest::SetUp();
    Level::InitClass();
    ASSERT_TRUE(InitObjectCreators(1));
    tools::StreamResource model = tools::StaticObjectResource({.name = kCpModel});
    // The id is the checksum of the model's name, which links the child type written in the
    // records to this resource.
    model.id = int(GetBaseNameCRC(kCpModel));
    ASSERT_TRUE(tools::LoadStaticObjects({model}));
  }
  // The models leave the scene and go while their carriers, which observe them, still exist.
  void TearDown() override {
    CScene::Reset();
    StaticObjectFactory::Shutdown();
    m_level.reset();
    ShutdownObjectCreators();
    ObjectiveTest::TearDown();
  }
};

TEST_F(MPObjectTest, AnObjectOutsideTheVariationMakesNothingNotEvenItsModel) {
  tools::PropFieldRecord elsewhere("Elsewhere", "MPObject");
  elsewhere.Int(kVariationField, 1).String(CommandPostKey::kChildType, kCpModel);
  // Three cases by position: one object with a model, one restricted to another variation, and one
  // with no child type.
  Load({Placed("Here", "MPObject").String(CommandPostKey::kChildType, kCpModel), std::move(elsewhere),
        Placed("Bare", "MPObject")});
  // Only the first object's model exists, so the excluded record did not create one before it was
  // turned away.
  EXPECT_EQ(tools::LiveStaticObjects(), 1);
  auto* here = dynamic_cast<MPObject*>(Behaviour(0));
  ASSERT_NE(here, nullptr);
  EXPECT_TRUE(CScene::IsNodeInScene(*here));
  // The excluded record keeps its place with no behaviour, so the third object is still found at
  // index 2.
  EXPECT_EQ(Behaviour(1), nullptr);
  EXPECT_NE(Behaviour(2), nullptr);
  LevelStart();
  EXPECT_STREQ(here->GetStateName(), "Active");
}

}  // namespace
}  // namespace gamescripts_test::objectives
