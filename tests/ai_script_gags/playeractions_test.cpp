// Gag actions that act on the player, its HUD, its pad and the level's end: each kind, made from
// a written "Action" record, reaches its service when a gag plays it.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/gagactions.h"
#include "ai_script/gagactor.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/scriptedgag.h"
#include "corelib/crc32.h"
#include "display/camera.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/bloomfilter.h"
#include "gfx/blurfilter.h"
#include "gfx/motionblur.h"
#include "gfxlib/device.h"
#include "gfxlib/rendercontext.h"
#include "input/inputmanager.h"
#include "input/playercontroller.h"
#include "object/soldierobject.h"
#include "platform/os/persistent.h"
#include "platform/vi/vi_host.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "sound/busslots.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"
#include "system/alloc.h"
#include "testing/camerahooks.h"
#include "testing/playerarms.h"
#include "testing/records/subtitles.h"
#include "testing/testplayer.h"
#include "testing/weaponscript.h"
#include "tests/ai_script/fixture.h"
#include "tests/ai_script_gags/gagfields.h"
#include "tools/testing/records/sound.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudmanager.h"
#include "userinterface/hudobject.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/spriteobject.h"
#include "writers/propertyblock.h"

namespace {

// Plays single-action gags against a real player, camera, weapon and scene and checks the state
// each action leaves behind. The tables kKinds and kRecords are turned into one property block,
// which the fixture loads after setting up the gag system and the screen filters; Play then starts
// a gag by name through PlayerActor. The actions find the player through the scene, so the fixture
// has to add it as an avatar first. Scene, filters, settings, cheats, busses and motion blur are
// global, and TearDown and the next SetUp return them to a known state.
constexpr uint32_t kDialogueAlias = 0x4321, kInterfaceAlias = 0x4444, kInterfaceClickAlias = 0x81e9a5be;
constexpr uint32_t kShellShockType = 1;

// One gag per record, named after the record; every kind's fields follow the gag name and index.
struct KindDef {
  const char* cls;
  std::vector<int32_t> fields;  // integer-typed fields (floats are written as their bits)
  // Laid out after all the integer fields, whatever their place in the action, so a record has to
  // give its texts last as well.
  std::vector<int32_t> strings = {};
};

// The order of the keys decides their offsets in the block: for Action_AttachPlayer the integer
// lands at 8 and the string at 12. Reordering a row means reordering the values of its records in
// kRecords too.
const KindDef kKinds[] = {
    {"Action_EndTheLevel", {int32_t(0xbf0639c6), int32_t(0xab11f11e)}},
    {"Action_AttachPlayer", {int32_t(0xdc5290af)}, {int32_t(0xe842b76e)}},
    {"Action_DetachPlayer", {}},
    {"Action_LockPlayer", {int32_t(0x27bd3430), int32_t(0xcc55d6ad), int32_t(0xb85e069f)}},
    {"Action_KillPlayer", {int32_t(0x3bf57880)}},
    {"Action_ControllerRumble", {int32_t(0x6b433a31), int32_t(0x7f29e296), int32_t(0x2cecf817)}},
    {"Action_StaticCamera", {int32_t(0x695de26c)}},
    {"Action_PlayerInvincible", {int32_t(0x7414fa07), int32_t(0xcfa6377b), int32_t(0x285dcc07)}},
    {"Action_PlayerShellShock", {int32_t(0xbe0cf2bc)}},
    {"Action_PlayDialogue",
     {int32_t(0xe16c6b94), int32_t(0x15f9dacf), int32_t(0x64d20921), int32_t(0x65b3fb76), int32_t(0x48980d64)},
     {int32_t(0x962c25ef)}},
    {"Action_PlaySound", {int32_t(0xe16c6b94), int32_t(0x15f9dacf), int32_t(0x6ccc854d)}, {int32_t(0x962c25ef)}},
    {"Action_PushBloom",
     {int32_t(0xbd78c7a3), int32_t(0x070c521f), int32_t(0x90786e43), int32_t(0xe60b1c40), int32_t(0x0c8e5d1e),
      int32_t(0xe671cb0b), int32_t(0x5b2be317), int32_t(0x43c1ea72)}},
    {"Action_PopBloom", {int32_t(0xbd78c7a3), int32_t(0x43c1ea72)}},
    // strength, then the ramp-in, hold and ramp-out times in seconds
    {"Action_MotionBlur", {int32_t(0x6b433a31), int32_t(0x6061019a), int32_t(0x5ec96c36), int32_t(0x6f1f0f1c)}},
};

struct RecordDef {
  const char* gag;
  const char* cls;
  // Matched to the kind's integer fields by position alone. Nothing checks the count, so one value
  // too few would shift every text after it into the wrong field.
  std::vector<uint32_t> values;
  std::vector<const char*> texts = {};
};

// Gag names must stay unique, since EveryKindIsMade expects exactly one action in each gag. Float
// fields go through F, while whole numbers are written as they are.
const RecordDef kRecords[] = {
    {"won", "Action_EndTheLevel", {1, F(0.0f)}},
    {"lost", "Action_EndTheLevel", {0, F(90.0f)}},
    {"attach", "Action_AttachPlayer", {0}, {"TURRET"}},
    {"attach_nowhere", "Action_AttachPlayer", {0}, {"no_such_node"}},
    {"detach", "Action_DetachPlayer", {}},
    {"lock", "Action_LockPlayer", {1, 1, 1}},
    {"unlock", "Action_LockPlayer", {0, 0, 0}},
    {"kill", "Action_KillPlayer", {1}},
    {"rumble", "Action_ControllerRumble", {F(0.5f), F(2.0f), 0x101}},
    {"static_on", "Action_StaticCamera", {4}},
    {"static_off", "Action_StaticCamera", {0}},
    {"invincible", "Action_PlayerInvincible", {1, F(2.0f), F(50.0f)}},
    {"vulnerable", "Action_PlayerInvincible", {0, 0, 0}},
    {"shellshock", "Action_PlayerShellShock", {kShellShockType}},
    {"dialogue", "Action_PlayDialogue", {kDialogueAlias, 1, 7, 1, 1}, {"line"}},
    {"interface", "Action_PlaySound", {kInterfaceAlias, 0, 1}, {"ui"}},
    {"push_bloom", "Action_PushBloom", {1, F(300.0f), 250, 140, 20, 255, F(2.0f), F(0.0f)}},
    {"base_bloom", "Action_PushBloom", {0, F(60.0f), 255, 255, 255, 255, F(1.0f), F(30.0f)}},
    {"pop_bloom", "Action_PopBloom", {1, F(30.0f)}},
    {"motion_blur", "Action_MotionBlur", {F(0.5f), F(0.5f), F(2.0f), F(0.25f)}},
};

std::vector<uint8_t> PlayerActionsLevel() {
  tools::PropertyBlockWriter w;
  w.AddClass({"ActionBase", "", {{kGagName, kTypeString, 0}, {kGagIndex, kTypeInt, 4}}});
  for (const KindDef& k : kKinds) {
    std::vector<tools::PropFieldDef> fields;
    uint32_t offset = 8;
    // Every field takes one 4-byte word, and the first 8 bytes belong to ActionBase.
    // Action_PlaySound therefore has its integers at 8, 12 and 16 and its string at 20.
    for (int32_t key : k.fields) fields.push_back({key, kTypeInt, offset}), offset += 4;
    for (int32_t key : k.strings) fields.push_back({key, kTypeString, offset}), offset += 4;
    w.AddClass({k.cls, "ActionBase", fields});
  }
  for (const RecordDef& r : kRecords) {
    tools::PropRecordDef rec{"a", r.cls};
    // Index 0 for every record, which is where Play starts. The record "attach" becomes the words
    // name, 0, 0 and the text "TURRET".
    rec.words = {w.String(r.gag), 0};
    rec.words.insert(rec.words.end(), r.values.begin(), r.values.end());
    for (const char* text : r.texts) rec.words.push_back(w.String(text));
    w.AddRecord(rec);
  }
  return w.Build();
}

// A named node of the scene the player can be attached to.
class NamedNode : public SceneNode {
 public:
  explicit NamedNode(const char* name) : m_name(name) {}
  const char* GetName() const override { return m_name.c_str(); }
  std::string m_name;
};

// Answers dialogue queries for speaker 7 with its soldier.
class Speaker : public IEventReceiver {
 public:
  void HandleEventOrMessage(IEvent& e) override {
    if (e.GetUID() != DialogueQueryEvent::kId) return;
    // The event hands out its data as const, but the answer travels back inside the query itself,
    // so the const is cast away to write it.
    auto* query = static_cast<DialogueQueryEvent*>(const_cast<void*>(e.GetData()));
    // With no answer set the query is left as it came, which is how a test gets a dialogue line
    // that nobody speaks.
    if (query->m_speaker == 7 && answer) query->m_pAnswer = answer;
  }
  SceneNode* answer = nullptr;
};

class PlayerActor : public IGagActor {
 public:
  void StopGag() override {
    EndGag();
    KillAllRegistered();
  }
  // Gives the actor a receiver, so that a dialogue action's speaker query can reach the Speaker
  // and its answer.
  IEventReceiver* GetEventReceiver() override { return &speaker; }
  void GetPosition(CVector3& out) override { out = CVector3(0.0f, 0.0f, 0.0f); }
  void GetMatrix(CMatrix& out) override { out = CMatrix(); }
  void NextActionDelayed(float) override {}
  Speaker speaker;
};

class PlayerActions : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    // Zeroed for each test, so the game flags start without kMultiplayer; the level-end test sets
    // that flag and leaves it for this line to clear.
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    PropertyCreationCallbackObject::InitClass();
    CScriptedGag::InitGagActions();
    CBloomFilter::Init();
    CBlurFilter::Init();
    ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, false));
    CScene::Reset();
    // Attaching looks for a node by name in the scene, so the turret has to be in it before a gag
    // plays.
    CScene::Add(m_turret);
    ASSERT_NE(testing_support::ArmsWorld::Give(m_player), nullptr);
    m_player.SetCamera(&m_camera);
    m_player.SetCurrentPlayerWeapon(&m_weapon);
    m_player.GetRallyModeManager().Init(&m_player);
    m_player.GetShellShockManager().Init(&m_player);
    m_player.AddController(new CPlayerController(2));
    // Makes the player visible to the actions; WithoutAPlayerNothingHappens undoes just this by
    // resetting the scene.
    CScene::AddAvatar(&m_player);
    Game::s_Game.GetGameFlow().ResetGameFlow();
    g_cheats.Reset();
    // Sounds that start and keep playing: their start notices come with the manager's update.
    records::sound::LoadAliases({kDialogueAlias, kInterfaceAlias, kInterfaceClickAlias},
                                records::sound::Rows::LoopingBank);
  }
  void TearDown() override {
    // The scene refers to the turret and the player, which are members of the fixture and are
    // destroyed after TearDown, so it is emptied first.
    CScene::Reset();
    CBloomFilter::Shutdown();
    CBlurFilter::Shutdown();
    CScriptedGag::ShutdownGagActions();
    // Comes after the gags are shut down, as their actions were made from this property data.
    FreePropertyMemory();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    g_cheats.Reset();
    // What a shell shock started and left running.
    MotionBlur::StopFrameBlur();
    ResetBusses();
    OSHostUnmapPersistent();
  }
  void Play(const char* gag) { m_actor.StartGag(gag, 0); }

  ArenaBlock m_block{PlayerActionsLevel()};
  NamedNode m_turret{"turret"};
  CCamera m_camera;
  testing_support::ArmsWorld m_arms;
  // Spine_ReviveToStand is among these states because the lock case expects the arms to switch to
  // it.
  testing_support::ArmsStates m_spine{"Spine", {"Spine_Idle_Standing", "Spine_ReviveToStand"}};
  PlayerWeaponObject m_weapon;
  testing_support::WeaponScriptFor m_weaponScript{m_weapon};
  // Declared after the camera and the weapon whose addresses it is given. Members are destroyed in
  // reverse order, so the player goes before the things it points to.
  tools::TestPlayer m_player;
  PlayerActor m_actor;
};

TEST_F(PlayerActions, EveryKindIsMade) {
  for (const RecordDef& r : kRecords) {
    CScriptedGag* gag = CScriptedGag::FindGag(Qel::CRC32::CalcString(r.gag));
    ASSERT_NE(gag, nullptr) << r.gag;
    ASSERT_EQ(gag->GetActions().size(), 1u) << r.gag;
    EXPECT_NE(gag->GetActions()[0].second, nullptr) << r.gag;
  }
}

// The records ask for 0 and 90 seconds but the flow is expected to hold 5 and 60, so both a too
// short and a too long delay are covered. The mission text stays up for the same corrected time as
// the end timer.
TEST_F(PlayerActions, EndTheLevelStartsTheDelayedEndWithTheMissionText) {
  struct Case {
    const char* gag;
    bool success;
    float seconds;
    const char* text;
  } cases[] = {{"won", true, 5.0f, "zzzMission Complete!"}, {"lost", false, 60.0f, "zzzMission Failed!"}};
  const GameFlow& flow = Game::s_Game.GetGameFlow();
  // The view's layout holds the mission text.
  auto* special = new hud::HudSpecialTextObject(1);
  m_camera.GetHUD()->AddHudObject(special, HudManager::HUD_MODE_NORMAL);
  // The display object is both added to the HUD and named as its special text object; the checks
  // below then read title and time straight from it.
  m_camera.GetHUD()->SetSpecialTextObject(special);
  for (const Case& c : cases) {
    // A message sent while another shows would hurry both: each case starts from a quiet display.
    special->SetDisplayMsg(nullptr, nullptr, 0, -1.0f, hud::ICON_NONE, nullptr);
    Play(c.gag);
    EXPECT_FLOAT_EQ(flow.m_endTimer, c.seconds) << c.gag;
    EXPECT_EQ(flow.m_delayedEndSuccess != 0, c.success) << c.gag;
    EXPECT_TRUE(m_player.IsInvincible());
    EXPECT_STREQ(special->GetTitle(), c.text);
    EXPECT_FLOAT_EQ(special->GetTime(), c.seconds);
  }
  // A multiplayer round ends otherwise.
  Game::s_Game.GetGameFlow().ResetGameFlow();
  // The flow was reset just before, as the timer would otherwise still hold the 60 seconds of the
  // last case and hide whether this gag set it.
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer;
  Play("won");
  EXPECT_FLOAT_EQ(flow.m_endTimer, 0.0f);
}

TEST_F(PlayerActions, AttachAndDetachMoveThePlayerAndSwitchItsControls) {
  // Gives the player a control bit that attaching takes away, so that detaching has something to
  // restore.
  m_player.Enable(IAvatarContext::kControlMove);
  // No node has this name, so the player must stay under the scene's root.
  Play("attach_nowhere");
  EXPECT_EQ(m_player.GetParent(), CScene::GetRoot());
  Play("attach");  // names match ignoring case
  EXPECT_EQ(m_player.GetParent(), &m_turret);
  // The player's own state flags (standing still) are not the gag's business.
  EXPECT_EQ(m_player.GetControlBits() & ~Player::AVATAR_STILL,
            IAvatarContext::kControlAttached | IAvatarContext::kControlLocked);
  Play("detach");
  EXPECT_EQ(m_player.GetParent(), CScene::GetRoot());
  EXPECT_EQ(m_player.GetControlBits() & ~Player::AVATAR_STILL, IAvatarContext::kControlMove);
  Play("detach");  // not attached: nothing changes
  EXPECT_EQ(m_player.GetParent(), CScene::GetRoot());
}

// The request goes out as (strength, ramp-in, ramp-out, hold) in frames and its amount reaches
// the screen's render context, one update at a time.
TEST_F(PlayerActions, TheMotionBlurRequestReachesTheRenderContext) {
  mallocinit();
  VIHostSetTvFormat(VI_NTSC);
  auto* device = new QelGL::Device();
  device->Init();
  QelGL::RenderContext* screen = device->NewRenderContext();
  ASSERT_TRUE(screen->SetupFrameBuffers());
  MotionBlur::StopFrameBlur();
  Play("motion_blur");
  EXPECT_FLOAT_EQ(MotionBlur::GetTargetAmount(), 0.5f);
  // The record holds strength, ramp-in, hold and ramp-out, so the hold is its third value, 2
  // seconds or 119.88 frames. Had hold and ramp-out been swapped, this would read 0.25 seconds,
  // 14.985 frames.
  EXPECT_FLOAT_EQ(MotionBlur::GetDuration(), 2.0f * 59.94f);
  EXPECT_EQ(MotionBlur::GetState(), MotionBlur::STATE_RAMP_IN);
  const float rampIn = 0.5f * 59.94f;
  for (int i = 0; i < 16; ++i) MotionBlur::Update(1.0f);
  // After 16 updates only 15 frames of the ramp count, because the first update still shows the
  // start of it. With a ramp of 29.97 frames that is 0.5 * 15 / 29.97, about 0.25.
  EXPECT_NEAR(screen->GetScreenPrivate().GetMotionBlurAmount(), 0.5f * 15.0f / rampIn, 1e-4f);
  // 36 updates in all, past the 29.97 frames of the ramp but well short of the end of the hold.
  for (int i = 0; i < 20; ++i) MotionBlur::Update(1.0f);
  EXPECT_FLOAT_EQ(screen->GetScreenPrivate().GetMotionBlurAmount(), 0.5f);
  EXPECT_EQ(MotionBlur::GetState(), MotionBlur::STATE_HOLD);
  MotionBlur::StopFrameBlur();
  // Stopping clears the amount at once, without playing the ramp-out.
  EXPECT_EQ(screen->GetScreenPrivate().GetMotionBlurAmount(), 0.0f);
  delete device;
}

// The cases share one player and run in order, each building on what the last one left: unlock
// needs lock, static_off needs static_on. The kill comes last because a dead player no longer
// answers the other view actions, as the final check shows.
TEST_F(PlayerActions, PlayerStateActionsReachThePlayer) {
  struct Case {
    const char* gag;
    std::function<void(PlayerActions&)> check;
  };
  // Gives the kill something to take away: it has to bring the revives from 3 to 0 as well as
  // empty the health.
  m_player.GetReviveManager().SetRevives(3);
  // Rally mode is triggered from a full meter, its own rumble held back: the pad is the rumble gag's.
  m_player.GetRallyModeManager().SetState(RallyModeManager::RALLY_READY);
  g_inputMgr.SetBlockVibrations(true, 0);
  m_player.ActivateRallyMode();
  g_inputMgr.SetBlockVibrations(false, 0);
  ASSERT_EQ(m_player.GetRallyModeManager().GetState(), RallyModeManager::RALLY_ACTIVE);
  // Set only so that static_on can be seen to clear it, just as the rally mode started above is
  // there for it to end.
  MotionBlur::SetFrameBlur(1.0f, 1.0f, 1.0f, 1.0f);
  const Case cases[] = {
      {"lock",
       [](PlayerActions& t) {
         EXPECT_TRUE(t.m_player.GetControlBits() & IAvatarContext::kControlLocked);
         EXPECT_EQ(t.m_weaponScript.Events().back(), int(0xcc55d6ad));
         EXPECT_EQ(testing_support::SpineAnimation(*t.m_player.GetArms()),
                   Qel::CRC32::CalcString("Spine_ReviveToStand"));
         EXPECT_TRUE(testing_support::SpineCutIn(*t.m_player.GetArms())) << "blend time 0";
       }},
      {"unlock",
       [](PlayerActions& t) {
         EXPECT_FALSE(t.m_player.GetControlBits() & IAvatarContext::kControlLocked);
         EXPECT_EQ(t.m_weaponScript.Events().back(), int(0xa94b2940));
       }},
      {"rumble",
       [](PlayerActions&) {
         // The request goes to the player's device (index 0), as motor set 0 on actuator 1:
         // the input manager drops effect 0 for the second actuator.
         EXPECT_EQ(g_inputMgr.GetDevice(0).GetActuator(1).active, 0);
         EXPECT_EQ(g_inputMgr.GetDevice(0).GetActuator(0).active, 0);
       }},
      {"static_on",
       [](PlayerActions& t) {
         EXPECT_TRUE(t.m_player.IsStaticCameraInUse());
         EXPECT_EQ(t.m_player.GetStaticCamera(), 4);
         // Both filters are silenced for player 0 while the static camera is in use and must come
         // back when it is released.
         EXPECT_TRUE(CBloomFilter::GetSingleton()->IsSuppressed(0));
         EXPECT_TRUE(CBlurFilter::GetSingleton()->IsSuppressed(0));
         EXPECT_EQ(t.m_player.GetRallyModeManager().GetState(), 0);
         EXPECT_FALSE(MotionBlur::IsFrameBlurSet());
       }},
      {"static_off",
       [](PlayerActions& t) {
         EXPECT_FALSE(t.m_player.IsStaticCameraInUse());
         // The record's value 0 means release, not camera 0, and the player then reports -1.
         EXPECT_EQ(t.m_player.GetStaticCamera(), -1);
         EXPECT_FALSE(CBloomFilter::GetSingleton()->IsSuppressed(0));
         EXPECT_FALSE(CBlurFilter::GetSingleton()->IsSuppressed(0));
       }},
      {"invincible",
       [](PlayerActions& t) {
         EXPECT_TRUE(t.m_player.IsInvincible());
         EXPECT_FLOAT_EQ(t.m_player.GetInvincibilityFrames(), 2.0f * 59.94f);
         // The record gives the floor as a percentage: 50 becomes half of the player's full
         // health.
         EXPECT_FLOAT_EQ(t.m_player.GetInvincibleFloor(), 0.5f * t.m_player.GetHealthMax());
       }},
      {"vulnerable", [](PlayerActions& t) { EXPECT_FALSE(t.m_player.IsInvincible()); }},
      {"shellshock",
       [](PlayerActions& t) {
         const ShellShockManager& shock = t.m_player.GetShellShockManager();
         EXPECT_EQ(shock.GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
         EXPECT_EQ(uint32_t(shock.GetType()), kShellShockType);
       }},
      {"kill",
       [](PlayerActions& t) {
         EXPECT_EQ(t.m_player.GetReviveManager().GetRevives(), 0);
         EXPECT_FLOAT_EQ(t.m_player.GetHealth(), 0.0f);
       }},
  };
  // Keep new cases ahead of the kill unless they are meant for a dead player.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gag);
    Play(c.gag);
    c.check(*this);
  }
  // A dead player's view stays as it is.
  Play("static_on");
  EXPECT_FALSE(m_player.IsStaticCameraInUse());
}

// With the cheat switch on, the gags change nothing in either direction: they cannot make the
// player invincible, and they cannot take it away once it was set directly.
TEST_F(PlayerActions, TheInvincibilityCheatWins) {
  g_cheats.m_switch[0] = 1;
  Play("vulnerable");
  Play("invincible");
  EXPECT_FALSE(m_player.IsInvincible());
  m_player.SetInvincibility(true, 0.0f, 0.0f);
  Play("vulnerable");
  EXPECT_TRUE(m_player.IsInvincible());
}

TEST_F(PlayerActions, BloomRequestsReachThePlayersStack) {
  const CBloomFilter& bloom = *CBloomFilter::GetSingleton();
  Play("push_bloom");
  EXPECT_EQ(bloom.GetStackDepth(0), 1);
  // The record asks for an intensity of 300, which is held to 255. Entry 0 is the level's base, so
  // the first pushed request is entry 1.
  EXPECT_EQ(bloom.GetEntry(0, 1).intensity, 255.0f);
  EXPECT_EQ(bloom.GetEntry(0, 1).green, 140.0f);
  EXPECT_EQ(bloom.GetCurrent(0).intensity, 255.0f) << "no fade time: at once";
  EXPECT_EQ(bloom.GetCurrent(0).blurPasses, 2);
  Play("base_bloom");  // without the enable flag: the level's base under the pushed entry
  EXPECT_EQ(bloom.GetEntry(0, 0).intensity, 60.0f);
  EXPECT_EQ(bloom.GetStackDepth(0), 1);
  Play("pop_bloom");
  EXPECT_EQ(bloom.GetStackDepth(0), 0);
  // Taken from the base entry, whose record gives 1, as soon as the pop happens, even though the
  // fade is still under way.
  EXPECT_EQ(bloom.GetCurrent(0).blurPasses, 1);
  EXPECT_GT(bloom.GetFadeTime(0), 0.0f) << "fading to the base over the pop's time";
  EXPECT_EQ(bloom.GetStackDepth(1), 0) << "other players' stacks are left alone";
}

TEST_F(PlayerActions, WithoutAPlayerNothingHappens) {
  CScene::Reset();  // the avatar leaves the scene
  for (const char* gag : {"attach", "lock", "kill", "static_on", "invincible", "shellshock"}) Play(gag);
  // Resetting the scene also took the player off its root, so null here shows that the attach gag
  // did not put it back under any node.
  EXPECT_EQ(m_player.GetParent(), nullptr);
  EXPECT_EQ(m_player.GetControlBits(), Player::kInitialFlags);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), Player::kDefaultHealth);
  EXPECT_FALSE(m_player.IsInvincible());
  EXPECT_EQ(m_player.GetShellShockManager().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);
  // The level still ends.
  Play("won");
  EXPECT_FLOAT_EQ(Game::s_Game.GetGameFlow().m_endTimer, 5.0f);
}

TEST_F(PlayerActions, ADialogueLinePlaysFromTheAnsweringSpeakerAndHoldsTheGag) {
  Play("dialogue");  // no one answers: nothing plays, the gag goes on
  EXPECT_EQ(m_actor.GetWaitSound(), 0u);

  CSoldierObject soldier(nullptr);
  // An open jaw, so that the reset to 0 when the line is started can be seen.
  soldier.GetAnimationController().SetJawValue(0.7f);
  m_actor.speaker.answer = &soldier;
  CMatrix at;
  at.BuildTrans(CVector3(3.0f, 4.0f, 5.0f));
  // Puts the player away from the origin: the soldier's head target must then have y = 4, the
  // height of the player.
  m_player.SetTMLocalToWorld(at);
  ASSERT_TRUE(records::subtitles::GiveText(kDialogueAlias));
  Play("dialogue");
  const uint32_t handle = m_actor.GetWaitSound();
  ASSERT_NE(handle, 0u);
  const Velmora::SoundEntry* entry = records::sound::FirstEntry(handle);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(records::sound::Aliases(handle), (std::vector<uint32_t>{kDialogueAlias}));
  ASSERT_NE(entry->GetEmitterPointer(), nullptr);
  // The sound comes from the soldier that answered the query, not from the actor that plays the
  // gag.
  EXPECT_EQ(entry->GetEmitterPointer()->GetObjRef(), &soldier);
  EXPECT_TRUE(entry->IsVocal());
  EXPECT_FLOAT_EQ(soldier.GetAnimationController().GetJawValue(), 0.0f);
  EXPECT_TRUE(soldier.m_headTracking);
  EXPECT_FLOAT_EQ(soldier.m_headTarget.y, 4.0f);
  // The subtitle is queued by the start notice, which comes with this update and not with the gag
  // itself.
  Velmora::SoundMan::Instance().Update(1.0f);  // it starts
  EXPECT_EQ(records::subtitles::Waiting(), records::subtitles::TextOf(kDialogueAlias));
  // Starting the sound does not release the gag; only its end does. The aliases loop, so that end
  // has to be brought about by hand.
  EXPECT_EQ(m_actor.GetWaitSound(), handle);
  Velmora::SoundMan::Instance().RemoveSoundWithCallback(handle);  // it ends
  EXPECT_EQ(m_actor.GetWaitSound(), 0u);
  EXPECT_EQ(m_actor.GetCurrentIndex(), -1);
}

TEST_F(PlayerActions, AnInterfaceSoundBlinksItsHudElementAndUsesTheInterfaceBus) {
  CHeadsUpDisplay hud;
  // The action finds its element through the active HUD, so this local one is made active here and
  // must be unset before it goes out of scope.
  CHeadsUpDisplay::ms_pActiveHUD = &hud;
  auto* element = new SpriteObject(int(0x3defdf56));
  // Starts hidden, so being visible afterwards is the work of the blink.
  element->SetVisibility(false);
  hud.GetHudManager().Add(element, HudManager::HUD_MODE_NORMAL);
  ASSERT_TRUE(records::subtitles::GiveText(kInterfaceAlias));
  Play("interface");
  EXPECT_TRUE(element->IsVisible());
  EXPECT_FLOAT_EQ(element->GetFadePeriod(), 30.0f);
  EXPECT_EQ(element->GetBlinkCount(), 3);
  Velmora::SoundMan::Instance().Update(1.0f);  // the sound and its click start
  EXPECT_TRUE(IsBusActive(0xec412304));
  EXPECT_EQ(records::subtitles::Waiting(), records::subtitles::TextOf(kInterfaceAlias));
  CHeadsUpDisplay::ms_pActiveHUD = nullptr;
  // The sound loops and would not end by itself, so the gag is stopped, and the bus it switched on
  // is released after it.
  m_actor.StopGag();
  DeactivateBus(0xec412304, 5);
}

}  // namespace
