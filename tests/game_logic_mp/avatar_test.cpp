// The multiplayer utilities that reach the players: avatar set-up with split-screen viewports,
// the objective timer on every HUD, friendly fire felt in pads and cameras, the ground under a
// point, global sounds; which level objects take part in a map variation; the level's soldier
// names read from a resource stream.

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/math_matrix.h"
#include "display/camera.h"
#include "fixture.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/mpscoring.h"
#include "game_logic/mputilities.h"
#include "game_logic/multiplayerlevelender.h"
#include "game_logic/multiplayernarrator.h"
#include "input/inputmanager.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "physics/collisionfilter.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkbase.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"
#include "testing/camerahooks.h"
#include "testing/memorystreamfile.h"
#include "testing/testplayer.h"
#include "tests/ai_script/fixture.h"
#include "tests/physics/testworld.h"
#include "tools/testing/records/sound.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudbombtimer.h"
#include "userinterface/hudranking.h"
#include "userinterface/textmessagehandler.h"
#include "writers/propertyblock.h"
#include "writers/resourcestream.h"

using namespace mp_test;

namespace {

// Players in the scene, each with the camera and HUD its set-up gives it.
class Avatars : public MPTest {
 protected:
  // The base fixture is set up before the scene is reset. The two aliases loaded last are the ones
  // the sound tests play: 0x1234 through PlayGlobalSound, and the narrator's general alias 9.
  void SetUp() override {
    MPTest::SetUp();
    CScene::Reset();
    records::sound::LoadAliases({0x1234, MultiPlayerNarrator::GeneralAlias(9)});
  }
  // Mirrors SetUp in reverse, so the avatars are deleted while what the base fixture set up still
  // stands.
  void TearDown() override {
    CScene::Shutdown();  // deletes the avatars and their cameras
    MPTest::TearDown();
  }
  // Appends n avatars to the scene and returns the scene's avatar 0, which is a new one only if
  // the scene was empty. A test that calls this twice has to shut the scene down in between, or
  // the indices used by P no longer match the new players.
  Player* AddPlayers(int n) {
    // The count goes in before the loop because InitializeAvatar is handed just the player and its
    // index, while the viewport it assigns depends on how many players share the screen.
    Core()->m_numPlayers = uint8_t(n);
    for (int i = 0; i < n; ++i) {
      auto* player = new tools::TestPlayer;
      MPUtilities::InitializeAvatar(player, i);
      CScene::AddAvatar(player);
    }
    return CScene::GetAvatarPlayer(0);
  }
  static Player* P(int i) { return CScene::GetAvatarPlayer(i); }
  // The newest text message on player i's HUD, or null when none is on screen.
  static const char* Newest(int i) {
    // Messages are counted from 1 here, so 1 asks for the newest. Player i needs a camera and a
    // HUD, which InitializeAvatar provides; neither is checked for null.
    const TextMessageHandler::Message* m = P(i)->GetCamera()->GetHUD()->GetTextMessageHandler().GetNthCurrentMessage(1);
    // A message can be returned and yet be inactive, so both conditions are tested. The result
    // points at the message's own text and is not a copy, so compare it before adding further
    // messages.
    return m && m->active ? m->text : nullptr;
  }
  // What the players' layouts register: the objective timer and the ranking.
  static void GiveHudElements(int n) {
    // Call this after AddPlayers with no more than the number of players added, since the camera
    // and HUD are dereferenced unchecked. Both elements are added to the HUD and also registered
    // by role, because the tests find them again through GetBombTimer(1) and GetRankingDisplay.
    for (int i = 0; i < n; ++i) {
      CHeadsUpDisplay& hud = *P(i)->GetCamera()->GetHUD();
      auto* timer = new hud::HudBombTimer(1);
      auto* ranking = new hud::HudRanking(2);
      hud.AddHudObject(timer, HudManager::HUD_MODE_NORMAL);
      hud.AddHudObject(ranking, HudManager::HUD_MODE_NORMAL);
      hud.SetBombTimer(1, timer);
      hud.SetRankingDisplay(ranking);
    }
  }
};

// Checks the viewport table on its own first, then that avatar set-up stores the same ids in the
// camera's HUD and in the player's settings slot.
TEST_F(Avatars, SetUpGivesEachPlayerItsPadViewportAndCamera) {
  struct Case {
    int players;
    bool vertical;
    int index, viewport;
  } cases[] = {{1, false, 0, 0}, {2, false, 1, 2}, {2, true, 0, 3}, {3, false, 2, 7}, {4, false, 3, 11}};
  // The expected ids fit one run of numbers per layout, with the player index added to the first:
  // 0 for the full screen, from 1 for two players split horizontally (index 1 gives 2), from 3 for
  // a vertical split, from 5 for three players (index 2 gives 7) and from 8 for four (index 3
  // gives 11).
  for (const Case& c : cases) {
    EXPECT_EQ(MPUtilities::GetViewportId(c.players, c.vertical, c.index), c.viewport)
        << c.players << " players, index " << c.index;
  }
  SetTeamGame(true);
  // The split flag must be on before AddPlayers, since the viewport is settled during set-up. It
  // is ORed in so that the other game flags keep their values.
  Core()->m_gameFlags = Core()->m_gameFlags | SCoreGameSettings::kVerticalSplit;
  AddPlayers(2);
  for (int i = 0; i < 2; ++i) {
    Player* p = P(i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetPlayerIndex(), i);
    EXPECT_EQ(p->GetPad(), i);
    ASSERT_NE(p->GetCamera(), nullptr);
    EXPECT_EQ(CScene::GetCamera(i), p->GetCamera());
    EXPECT_EQ(p->GetCamera()->GetHUD()->GetViewIndex(), 3 + i);
    EXPECT_EQ(Core()->m_slots[i].m_viewport, 3 + i);
  }
}

// The setters take no player, so one call must reach three HUDs. The colour is passed as a team
// number and looked up, which is why team 2's colour is stored before the timer is told to use it.
TEST_F(Avatars, TheObjectiveTimerChangesOnEveryPlayersHud) {
  AddPlayers(3);
  GiveHudElements(3);
  MPUtilities::SetTeamColor(TEAM_2, SMPColor{10, 20, 30, 255});
  MPUtilities::SetObjectiveTimerVisibilityForAllPlayers(true);
  MPUtilities::SetObjectiveTimerTicksForAllPlayers(900.0f);
  MPUtilities::SetObjectiveTimerTeamColorForAllPlayers(TEAM_2);
  for (int i = 0; i < 3; ++i) {
    const hud::HudBombTimer& timer = *P(i)->GetCamera()->GetHUD()->GetBombTimer(1);
    EXPECT_TRUE(timer.IsVisible());
    EXPECT_FLOAT_EQ(timer.GetNumTicks(), 900.0f);
    EXPECT_EQ(timer.GetColor().r, 10);
    EXPECT_EQ(timer.GetColor().a, 255);
  }
  MPUtilities::SetObjectiveTimerVisibilityForAllPlayers(false);
  EXPECT_FALSE(P(2)->GetCamera()->GetHUD()->GetBombTimer(1)->IsVisible());
}

// Three team entries (team 0 included) and four players; an index outside is never stored and
// reads as opaque white.
TEST(Colors, TeamsZeroToTwoAndPlayersZeroToThreeAreKeptOthersReadWhite) {
  // Puts the colour tables into their initial state, so that team 1, which this test never sets,
  // can be expected to read as a default SMPColor.
  MPUtilities::InitClass();
  const SMPColor none{40, 50, 60, 70};
  MPUtilities::SetTeamColor(0, none);
  MPUtilities::SetTeamColor(TEAM_2, SMPColor{1, 2, 3, 4});
  MPUtilities::SetPlayerColor(3, SMPColor{5, 6, 7, 8});
  // The bad writes come after the good ones and before the reads, so a write that spilled into a
  // neighbouring entry would show up as 9s. Index 3 is outside for teams but is the last valid
  // player.
  for (int bad : {-1, 3, 4}) MPUtilities::SetTeamColor(bad, SMPColor{9, 9, 9, 9});
  for (int bad : {-1, 4}) MPUtilities::SetPlayerColor(bad, SMPColor{9, 9, 9, 9});

  auto bytes = [](SMPColor c) { return std::vector<int>{c.r, c.g, c.b, c.a}; };
  EXPECT_EQ(bytes(MPUtilities::GetTeamColor(0)), bytes(none));
  EXPECT_EQ(bytes(MPUtilities::GetTeamColor(TEAM_1)), bytes(SMPColor{}));
  EXPECT_EQ(bytes(MPUtilities::GetTeamColor(TEAM_2)), bytes(SMPColor{1, 2, 3, 4}));
  EXPECT_EQ(bytes(MPUtilities::GetPlayerColor(3)), bytes(SMPColor{5, 6, 7, 8}));
  const std::vector<int> white{255, 255, 255, 255};
  for (int bad : {-1, 3, 4}) EXPECT_EQ(bytes(MPUtilities::GetTeamColor(bad)), white) << "team " << bad;
  for (int bad : {-1, 4}) EXPECT_EQ(bytes(MPUtilities::GetPlayerColor(bad)), white) << "player " << bad;
  // The colours are static and outlive the test, so they are put back to their initial state for
  // whichever test runs next.
  MPUtilities::InitClass();
}

TEST_F(Avatars, FriendlyFireIsFeltByThosePlayersWhoTakeTheDamage) {
  AddPlayers(2);
  // The type decides who bears the 40 points: 0 the victim, 1 both with half each, 2 the attacker,
  // 3 nobody. The expected rumble grows with the share at 0.003 seconds a point, so 40 gives 0.12
  // and 20 gives 0.06. A shake of -1 means that none is started.
  struct Case {
    uint32_t type;
    float victim, attacker;
    float victimRumble, attackerRumble;  // seconds of the request
    int victimShake, attackerShake;
  } cases[] = {
      {0, 40, 0, 0.12f, 0.0f, 3, -1},
      {1, 20, 20, 0.06f, 0.06f, 0, 0},
      {2, 0, 40, 0.0f, 0.12f, -1, 3},
      {3, 0, 0, 0.0f, 0.0f, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (int i = 0; i < 2; ++i) {
      // Rumble and shake left by the previous case are cleared first. Otherwise type 3, which
      // expects none, would still see the attacker's 0.12 seconds from type 2.
      g_inputMgr.SetFeedback(i, 0, 0, 0.0f, 0.0f);
      P(i)->GetCamera()->m_shaker = CCameraShaker();
    }
    // Shifts the type into its bit field and masks it to that field. This replaces the whole flags
    // word, so any other game flag is off during the case.
    Core()->m_gameFlags = (c.type << SCoreGameSettings::kFriendlyFireShift) & SCoreGameSettings::kFriendlyFire;
    // Both outputs start at -1, a value no case expects, so a result of 0 shows that the function
    // really wrote it.
    float v = -1, a = -1;
    MPUtilities::ProcessFriendlyFire(40.0f, P(0), P(1), v, a);
    EXPECT_FLOAT_EQ(v, c.victim);
    EXPECT_FLOAT_EQ(a, c.attacker);
    // The requests go to the players' device indices.
    EXPECT_FLOAT_EQ(g_inputMgr.GetDevice(0).GetActuator(0).duration, c.victimRumble);
    EXPECT_FLOAT_EQ(g_inputMgr.GetDevice(1).GetActuator(0).duration, c.attackerRumble);
    // Friendly-fire shakes last 10 frames (type 0) or 30 (type 3).
    const auto frames = [](int type) { return type < 0 ? 0.0f : type == 3 ? 30.0f : 10.0f; };
    // The lambda turns a shake type into its length: -1 gives 0 frames, 3 gives 30, and type 0
    // gives 10.
    EXPECT_EQ(P(0)->GetCamera()->m_shaker.m_timeLeft, frames(c.victimShake));
    EXPECT_EQ(P(1)->GetCamera()->m_shaker.m_timeLeft, frames(c.attackerShake));
  }
  // Avatars that are not players feel nothing, and none is needed.
  float v = 0, a = 0;
  // Friendly-fire type 3 is still set from the last case, and under it the victim's share is 0.
  MPUtilities::ProcessFriendlyFire(40.0f, nullptr, nullptr, v, a);
  EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST_F(Avatars, GlobalSoundsPlayWithoutAPositionUntilStopped) {
  const uint32_t handle = MPUtilities::PlayGlobalSound(0x1234);
  ASSERT_NE(handle, 0u);
  const Velmora::SoundEntry* entry = records::sound::FirstEntry(handle);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(records::sound::Aliases(handle), (std::vector<uint32_t>{0x1234}));
  // A sound without a position is recognised by two things together: it is marked as being on the
  // player, and it has no emitter to follow.
  EXPECT_TRUE(entry->IsOnPlayer());
  EXPECT_EQ(entry->GetEmitterPointer(), nullptr);
  MPUtilities::StopGlobalSound(handle);
  EXPECT_TRUE(records::sound::Aliases(handle).empty());
  // Alias 0 stands for no sound and yields handle 0, the value the first assertion of this test
  // treats as failure.
  EXPECT_EQ(MPUtilities::PlayGlobalSound(0), 0u);
}

TEST_F(Avatars, KillLinesReachThePlayersHuds) {
  AddPlayers(3);
  // Passing the same player as both parties is what makes this a suicide. Player 1 gets the
  // personal line, while players 0 and 2 are just checked for having some line on screen.
  MPUtilities::UpdateKillStats(P(1), P(1));  // a suicide, without string tables
  EXPECT_STREQ(Newest(1), "You killed yourself");
  EXPECT_TRUE(Newest(0) && Newest(2));  // everyone read the line for all players
  // A null player is accepted, and the line goes to nobody's HUD.
  TextMessageHandler::AddPlayerMessage(nullptr, TextMessageHandler::MH_GENERAL, "nobody");
  // The last argument names the player to leave out, so player 2 keeps an older line as its newest
  // while player 0 reads "hurry".
  TextMessageHandler::AddAllPlayersMessage(TextMessageHandler::MH_CLOCK_WARNING, "hurry", P(2));
  EXPECT_STREQ(Newest(0), "hurry");
  EXPECT_STRNE(Newest(2), "hurry");
}

TEST_F(Avatars, EveryPlayersHudShowsItsRank) {
  AddPlayers(3);
  GiveHudElements(3);
  SetTeamGame(false);
  // Equal points share a rank and the next rank follows without a gap: 7 and 7 are both first, and
  // 3 is second, not third.
  const int points[3] = {3, 7, 7};
  for (int i = 0; i < 3; ++i) Core()->m_roundRecords[i][MPScoring::POINTS] = points[i];
  // The HUD elements have to be registered by now, because this call is what brings the new ranks
  // to the ranking displays read below.
  MPScoring::UpdateRankings();
  const unsigned ranks[3] = {2, 1, 1};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(P(i)->GetCamera()->GetHUD()->GetRankingDisplay()->GetRanking(), ranks[i]) << i;
}

// Two players' halves give way to one full-screen view at 35 degrees; more players keep their
// quarters behind the static camera.
TEST_F(Avatars, TheRoundEndShowsTwoPlayersOneFullScreenView) {
  const float halfFov = 0.6108653f;
  // A reference camera with the same viewport and half angle. It supplies the expected vertical
  // extent, so the test does not need to know the screen's aspect ratio.
  CCamera fullScreen;
  fullScreen.m_viewportIndex = 0;
  fullScreen.CalculateAndSetPerspective(halfFov);
  for (int players : {2, 3}) {
    SCOPED_TRACE(players);
    SetTeamGame(true);
    // Removes the previous pass's avatars and cameras; otherwise AddPlayers would append to them
    // and camera 0 would still be the old one.
    CScene::Shutdown();
    AddPlayers(players);
    // Taken before the level ender runs, so that the three-player case can show its vertical
    // extent was left alone.
    const float extentY = P(0)->GetCamera()->m_extentY;
    MultiPlayerLevelEnder::InitClass();
    MultiPlayerLevelEnder::AddToSceneGraph(TEAM_1, -1, 299.7f, false, true);
    MultiPlayerLevelEnder::Get().BeginUpdate(1.0f);
    const CCamera* camera = CScene::GetCamera(0);
    ASSERT_NE(camera, nullptr);
    if (players == 2) {
      EXPECT_EQ(camera->m_viewportIndex, 0);
      EXPECT_FLOAT_EQ(camera->m_extentX, std::tan(halfFov));
      EXPECT_FLOAT_EQ(camera->m_extentY, fullScreen.m_extentY);
    } else {
      EXPECT_EQ(camera->m_viewportIndex, 5);
      EXPECT_FLOAT_EQ(camera->m_extentY, extentY);
    }
    // The second camera keeps its split-screen viewport in both cases: 2 is the second half for
    // two players, 6 the second of three.
    EXPECT_EQ(CScene::GetCamera(1)->m_viewportIndex, players == 2 ? 2 : 6);
    MultiPlayerLevelEnder::Reset();
  }
}

TEST_F(Avatars, TheAnnouncerSpeaksThroughAGlobalSound) {
  // With no hook installed, the announcement goes through the sound system, where LastAlias can
  // see it.
  MultiPlayerNarrator::SetSoundHook(nullptr);
  ASSERT_TRUE(MultiPlayerNarrator::BroadcastGeneralMessage(9));
  EXPECT_EQ(records::sound::LastAlias(), MultiPlayerNarrator::GeneralAlias(9));
}

// --- The ground under a point ---

class Ground : public ::testing::Test {
 protected:
  void SetUp() override { m_physics = std::make_unique<PhysicsTestWorld>(); }
  void TearDown() override { m_physics.reset(); }
  // A floor slab whose top is at height z.
  void AddFloor(float z, hkUint32 filterInfo = 0) {
    // The box reaches 0.5 above and below its centre, hence the centre at z - 0.5: for z = -4 the
    // centre is at -4.5 and the top at -4. It extends 5 units from the origin along X and Y, which
    // covers the points the test uses.
    m_physics->AddFixedBox(hkVector4(5.0f, 5.0f, 0.5f), hkVector4(0.0f, 0.0f, z - 0.5f), filterInfo);
  }

  std::unique_ptr<PhysicsTestWorld> m_physics;
};

TEST_F(Ground, APointIsDroppedOntoTheGroundBelowItOrStaysAtTheRayStart) {
  CMatrix m;
  // Nothing below: the ray's start, 0.2 above the point.
  EXPECT_FALSE(MPUtilities::RayCastToGround(CVector3(1.0f, 2.0f, 3.0f), m));
  EXPECT_NEAR(m.GetRow(3).z, 3.2f, 1e-4f);

  AddFloor(-4.0f);
  ASSERT_TRUE(MPUtilities::RayCastToGround(CVector3(1.0f, 2.0f, 3.0f), m));
  EXPECT_NEAR(m.GetRow(3).x, 1.0f, 1e-4f);
  EXPECT_NEAR(m.GetRow(3).y, 2.0f, 1e-4f);
  EXPECT_NEAR(m.GetRow(3).z, -4.0f, 1e-3f);
  EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);  // no rotation
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
  EXPECT_FLOAT_EQ(m.m[0][1], 0.0f);

  // A point just under the floor's top still finds it (the ray starts 0.2 higher); ground
  // more than 20 below is out of reach.
  ASSERT_TRUE(MPUtilities::RayCastToGround(CVector3(0.0f, 0.0f, -4.1f), m));
  // The ray starts at -4.1 + 0.2 = -3.9, just above the floor's top at -4, so the point is lifted
  // onto the floor.
  EXPECT_NEAR(m.GetRow(3).z, -4.0f, 1e-3f);
  // From 17 the floor's top at -4 lies 21 below, past the reach of 20.
  EXPECT_FALSE(MPUtilities::RayCastToGround(CVector3(0.0f, 0.0f, 17.0f), m));

  Physics::g_phkWorld = nullptr;  // no level loaded
  EXPECT_FALSE(MPUtilities::RayCastToGround(CVector3(0.0f, 0.0f, 0.0f), m));
  // Without a world the matrix is still filled in, with the same fallback as a miss: the ray's
  // start at 0 + 0.2.
  EXPECT_NEAR(m.GetRow(3).z, 0.2f, 1e-4f);
}

// --- Map variations ---

constexpr int32_t kVariationList = int32_t(0x4f64f13b);
constexpr int32_t kEnumA = int32_t(0x642b7628), kEnumB = int32_t(0xc3cd7a18), kEnumC = int32_t(0x64d20921);
constexpr uint32_t kTypeEnum = 0, kTypeList = 6;

class Variations : public ::testing::Test {
 protected:
  void SetUp() override {
    PropertyCreationCallbackObject::InitClass();
    // The block is a member, so it is built before SetUp and destroyed after TearDown; the
    // property data is therefore freed while the block it was loaded from still exists.
    ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, false));
  }
  void TearDown() override {
    FreePropertyMemory();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
  }
  static std::vector<uint8_t> Level() {
    tools::PropertyBlockWriter w;
    // The last number of a field is its byte offset in the record, so offset 4 is the second word:
    // in {0, 2} below, the 2 is the value of kEnumA and the first word belongs to the list.
    w.AddClass({"Listed", "", {{kVariationList, kTypeList, 0}, {kEnumA, kTypeEnum, 4}}});
    w.AddClass({"ByEnumA", "", {{kEnumA, kTypeEnum, 0}, {kEnumC, kTypeEnum, 4}}});
    w.AddClass({"ByEnumB", "", {{kEnumB, kTypeEnum, 0}}});
    w.AddClass({"ByEnumC", "", {{kEnumC, kTypeEnum, 0}}});
    w.AddClass({"Plain", "", {}});
    // The records all carry the same name, so the test tells them apart by the order of the add
    // calls, which gives trigger numbers 0 to 5. Insert new records at the end or renumber the
    // cases.
    auto add = [&](const char* cls, std::vector<uint32_t> words, std::vector<tools::PropRecordDef::List> lists = {}) {
      tools::PropRecordDef r{"o", cls};
      r.words = std::move(words);
      r.lists = std::move(lists);
      w.AddRecord(r);
    };
    add("Listed", {0, 2}, {{0, {1, 3}}});  // the list wins over the enum
    add("Listed", {0, 2}, {{0, {}}});      // an empty list: the enum decides
    add("ByEnumA", {4, 9});                // the first present enum field decides
    add("ByEnumB", {5});
    add("ByEnumC", {6});
    // Without a list or a variation field the object belongs to no variation, not even 0.
    add("Plain", {});
    return w.Build();
  }
  ArenaBlock m_block{Level()};
};

TEST_F(Variations, AnObjectTakesPartByItsListElseByItsFirstVariationField) {
  // The out values include the tempting wrong answers: 2 for trigger 0 is the enum that its list
  // overrides, and 9 for trigger 2 is kEnumC, which loses to kEnumA.
  struct Case {
    int trigger;
    std::vector<int> in, out;
  } cases[] = {
      {0, {1, 3}, {2, 0}}, {1, {2}, {1, 3}}, {2, {4}, {9, 0}}, {3, {5}, {0}}, {4, {6}, {0}}, {5, {}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const TriggerObject* object = GetTrigger(c.trigger);
    ASSERT_NE(object, nullptr) << c.trigger;
    for (int v : c.in) EXPECT_TRUE(MPUtilities::IsObjectInMapVariation(object, v)) << c.trigger << " in " << v;
    for (int v : c.out) EXPECT_FALSE(MPUtilities::IsObjectInMapVariation(object, v)) << c.trigger << " out " << v;
  }
  EXPECT_FALSE(MPUtilities::IsObjectInMapVariation(nullptr, 0));
}

// --- The level's soldier names ---

using Velmora::ResourceManager;

TEST(NameTable, NamesComeFromTheLevelsResourceStreamSortedByName) {
  GameplayStatManager::InitClass();
  NameManager* names = GameplayStatManager::GetNameManager();
  ASSERT_NE(names, nullptr);
  // The name manager is shared static state, so names left from elsewhere would upset the count of
  // 3.
  names->Clear();
  const uint32_t type = Qel::CRC32::CalcString("NameTableType");
  std::vector<tools::StreamField> fields;
  // Each field: the rank id, then the name id.
  const uint32_t pairs[][2] = {{0x70, 0x300}, {0x71, 0x100}, {0x72, 0x200}};
  for (const auto& p : pairs) fields.push_back(tools::WordsField(NameManager::kNameField, tools::kStreamCRCArray, p));
  fields.push_back(tools::IntField(0x1234, 5));  // not a name: ignored
  const std::vector<uint8_t> image = tools::WriteResourceStream({{1, type, fields}});
  MemoryStreamFile file(image);
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  ASSERT_NE(s, nullptr);
  // Each call may advance the stream by just a part, so it is polled until complete. The bound
  // makes a stuck stream end in failed checks instead of a hang.
  for (int i = 0; i < 100000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
  EXPECT_FALSE(ResourceManager::HasFailed(*s));
  // The names are read after the stream is gone, so the manager must not depend on it for its
  // entries.
  ResourceManager::Terminate(*s);

  ASSERT_EQ(names->GetCount(), 3);
  // Entries hold the name id first and the rank id second, the reverse of the stream's order, and
  // are sorted by name id: the pair {0x70, 0x300} comes first in the stream and ends up last.
  const uint32_t sorted[][2] = {{0x100, 0x71}, {0x200, 0x72}, {0x300, 0x70}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(uint32_t(names->GetEntry(i).m_first), sorted[i][0]);
    EXPECT_EQ(uint32_t(names->GetEntry(i).m_second), sorted[i][1]);
    EXPECT_EQ(uint32_t(names->GetEntry(i).m_available), 1u);
  }
  EXPECT_EQ(names->GetStartIndex(), 0);  // outside a campaign
  names->Clear();
}

}  // namespace
