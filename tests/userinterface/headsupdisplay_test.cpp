/*
 * Drives a CHeadsUpDisplay through real Initialize, Update and Draw calls and checks what ends up
 * visible, written or drawn. The XML files on the test disc hold only bare <HUD> tags; their
 * handler counts the reads and calls g_buildLayout on the active display, which adds the
 * crosshair, texts and sprites in code. SetUp must therefore install the handler, files, counters
 * and builder before it calls Initialize. Each test then changes the player, weapon, target or
 * settings, usually runs one Update, and inspects the result. Much of that state is global, so
 * TearDown, or the test itself, has to put it back.
 */
#include "userinterface/headsupdisplay.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "hud_fixture.h"
#include "loading/xml/gameparser.h"
#include "object/soldierobject.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "testing/testplayer.h"
#include "userinterface/commandicon_local.h"
#include "userinterface/fontobject.h"
#include "userinterface/hitindicator.h"
#include "userinterface/hudelements.h"
#include "userinterface/pausemenu.h"
#include "userinterface/spriteobject.h"
#include "userinterface/tutorialtextmanager.h"
#include "weapons/weapon.h"

namespace {

using hudtest::HudTest;

// Sprites and elements are looked up by the CRC-32 of their name, so tests can spell the name out.
unsigned HudCrc(const char* s) { return Qel::CRC32::CalcString(s); }

// ---- The layout the test's <HUD> handler builds, standing for the layout reader.

constexpr int kCrosshairId = int(0x51a0c0de);

// SetUp zeroes both counts just before its Initialize, so a test begins with the reads of exactly
// one initialisation.
struct LayoutReads {
  int art = 0;
  int layout = 0;
};
LayoutReads g_reads;
// What the layout files make in the active display.
std::function<void(CHeadsUpDisplay&)> g_buildLayout;

// Attributes come as a flat list of name, value, name, value, ended by null, hence the step of
// two. A tag without a part, such as the one in data/hud/SP/hud2.xml, counts nothing and builds
// nothing.
int HudStart(const Xml::GameParser&, unsigned, const char*, const char** attributes) {
  const char* part = nullptr;
  for (int i = 0; attributes && attributes[i]; i += 2)
    if (std::strcmp(attributes[i], "part") == 0) part = attributes[i + 1];
  if (part && std::strcmp(part, "art") == 0) ++g_reads.art;
  if (part && std::strcmp(part, "layout") == 0) {
    ++g_reads.layout;
    // The callback is not handed a display, so it builds into the active one. Initialize has to
    // make its display active before it reads the layout, or the objects would land elsewhere or
    // nowhere.
    if (g_buildLayout && CHeadsUpDisplay::ms_pActiveHUD) g_buildLayout(*CHeadsUpDisplay::ms_pActiveHUD);
  }
  return 0;
}
int HudEnd(const Xml::GameParser&, unsigned, const char*) { return 0; }

const Xml::GameCallback kHudEntry[] = {
    {0x37B529F2, &HudStart, &HudEnd},
    {0, nullptr, nullptr},
};

// The layout objects the display reads each frame, and a crosshair.
void BuildPlayLayout(CHeadsUpDisplay& hud) {
  // The tests never delete these objects themselves; TearDown drops them through ClearObjects.
  auto* crosshair = new hud::DynamicCrosshair(kCrosshairId);
  crosshair->SetSize(16, 16);
  crosshair->SetRadii(4.0f, 20.0f);
  hud.AddHudObject(crosshair, HudManager::HUD_MODE_NORMAL);
  // Registered a second time because GetCrosshairs returns a list of its own, which the Crosshair
  // helper reads.
  hud.AddDynamicCrosshair(crosshair);
  crosshair->Init();
  hud.AddHudObject(new FontObject(CHeadsUpDisplay::kOutOfAmmoTextId), HudManager::HUD_MODE_NORMAL);
  hud.AddSprite(new SpriteObject(CHeadsUpDisplay::kEnemyTargetSpriteId), HudManager::HUD_MODE_NORMAL);
  hud.AddHudObject(new FontObject(CHeadsUpDisplay::kPromptTextId), HudManager::HUD_MODE_NORMAL);
  hud.AddSprite(new SpriteObject(CHeadsUpDisplay::kPromptIconId), HudManager::HUD_MODE_NORMAL);
}

// An AI whose team and health a test sets.
class FakeAI : public SoldierAI {
 public:
  FakeAI() { m_team = kAllied; }
  void SetHealth(float health) { m_health.m_fHealth = health; }
  void SetTeam(int team) { m_team = team; }
};

// Reports team 2 whatever team the AI has. FakeAI starts out allied, so the red rows of the
// crosshair table also show that the colour follows the targetable object and not the AI's own
// team.
class FakeTarget : public ITargetableObject {
 public:
  int GetTargetTeam() const override { return m_team; }
  int m_team = 2;
};

// A soldier with its AI and targetable object.
class FakeSoldier : public CSoldierObject {
 public:
  // Full health makes the soldier count as living until a test says otherwise.
  FakeSoldier() : CSoldierObject(nullptr) { m_ai.SetHealth(100.0f); }
  // The getter is const but must hand out a mutable AI, and the AI is a member held by value,
  // hence the cast.
  AI::IAIObject* GetAIObject() const override { return const_cast<FakeAI*>(&m_ai); }
  ITargetableObject* GetTargetableObject() override { return &m_target; }
  const ITargetableObject* GetTargetableObject() const override { return &m_target; }
  FakeAI m_ai;
  FakeTarget m_target;
};

// A player with a name (the multiplayer getter shows it).
class NamedPlayer : public tools::TestPlayer {
 public:
  // The pointer stays valid only until m_name is next changed.
  const char* GetName() const override { return m_name.c_str(); }
  std::string m_name;
};

// ShowTutorialBox is public because the lambdas of the crosshair table call it from outside the
// class; the rest of the fixture is protected.
class HeadsUpDisplayTest : public HudTest {
 public:
  // A box on screen: the player lives in the scene and the level allows boxes.
  void ShowTutorialBox() {
    CScene::AddAvatar(&m_player);
    TutorialTextManager::GetSingleton()->SetDisabled(false);
    TutorialTextManager::GetSingleton()->ShowTutorialMessage(1, 2, 3, TutorialTextManager::TUTORIAL_SHOW_NOW);
  }

 protected:
  // Initialize comes last because it reads the files through the callbacks and fills the layout at
  // once.
  void SetUp() override {
    HudTest::SetUp();
    Xml::SetGameCallbacks(kHudEntry);
    // Three of the four files name a part, so one single-player Initialize gives two art reads
    // (shared and SP) and one layout read.
    WriteText("data/hud/shared/hudart2.xml", "<HUD part=\"art\"/>");
    WriteText("data/hud/SP/hudart2.xml", "<HUD part=\"art\"/>");
    WriteText("data/hud/shared/hud2.xml", "<HUD part=\"layout\"/>");
    WriteText("data/hud/SP/hud2.xml", "<HUD/>");
    g_reads = {};
    g_buildLayout = BuildPlayLayout;
    // Difficulty lives in the global settings and the crosshair cases change it, so the old value
    // is kept for TearDown.
    m_difficulty = g_GameSettings.Core()->m_difficulty;

    // A clip of 20 is the divisor behind the clip counts in the counter test. The maximum of 30000
    // lies above the 12000 rounds used there, and both fit the int16_t reserve.
    m_properties.m_clipSize = 20;
    m_properties.m_maxAmmo = 30000;
    m_weapon = MakeWeapon(10, 30);
    m_grenade = MakeWeapon(1, 2);
    m_weaponObject.SetWeapon(m_weapon);
    m_player.SetCurrentPlayerWeapon(&m_weaponObject);
    m_grenadeObject.SetWeapon(m_grenade);
    m_player.SetGrenadePlayerWeapon(&m_grenadeObject);
    m_hud.SetPlayer(&m_player);
    m_hud.Initialize(0);
  }

  // The display's objects go first, while the device, fonts and sprites still exist;
  // HudTest::TearDown ends those last. The current weapon is taken from the player before it is
  // deleted.
  void TearDown() override {
    m_hud.GetHudManager().ClearObjects();
    m_player.SetCurrentPlayerWeapon(nullptr);
    delete m_weapon;
    delete m_grenade;
    TutorialTextManager::ShutdownClass();
    // The pause screen is global, so a pause left by a tutorial box would reach the next test.
    // This runs after every test, whether or not a box was shown.
    g_PauseScreen.UnpauseGame(int(TutorialTextManager::kPauseType), 0);
    CScene::Reset();
    g_GameSettings.Core()->m_difficulty = m_difficulty;
    g_GameSettings.SetMultiplayer(false);
    // Clears the active display and the record that the art was read, so the next test's
    // Initialize reads the art files again.
    CHeadsUpDisplay::ShutdownClass();
    g_buildLayout = nullptr;
    Xml::SetGameCallbacks(nullptr);
    HudTest::TearDown();
  }

  void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  }

  // The weapon refers to m_properties rather than copying it, so a test can change the clip size
  // later and the existing weapon follows. The two counts are written directly after construction,
  // and TearDown deletes the weapon.
  CWeapon* MakeWeapon(int clip, int reserve) {
    CWeapon::InitStruct init;
    init.properties = &m_properties;
    auto* weapon = new CWeapon(init);
    weapon->m_roundsInClip = int16_t(clip);
    weapon->m_reserveAmmo = int16_t(reserve);
    return weapon;
  }

  void AimAt(SceneNode* node, float aimLineDistSq, float distance) {
    m_player.SetCrossHairTarget({node, aimLineDistSq, distance});
  }

  struct Bounds {
    float left, top, right, bottom;
  };
  // The box starts inside out at plus and minus 1e9, so the first vertex sets all four edges. An
  // empty list returns that inverted box, so check that something was drawn first.
  static Bounds BoundsOf(const std::vector<GXHostVertex>& v) {
    Bounds b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const GXHostVertex& p : v) {
      b.left = std::min(b.left, p.pos[0]);
      b.top = std::min(b.top, p.pos[1]);
      b.right = std::max(b.right, p.pos[0]);
      b.bottom = std::max(b.bottom, p.pos[1]);
    }
    return b;
  }

  // Fetched anew on each call, because another Initialize replaces the layout and its crosshair.
  // at(0) throws if the layout made none.
  hud::DynamicCrosshair& Crosshair() { return *m_hud.GetCrosshairs().at(0); }
  // True only when all arms are visible; a single hidden arm already gives false.
  bool ArmsShown() {
    bool shown = true;
    for (int i = 0; i < hud::DynamicCrosshair::kNumArms; ++i) shown = shown && Crosshair().GetArm(i)->IsVisible();
    return shown;
  }

  WeaponProperties m_properties;
  CWeapon* m_weapon = nullptr;
  CWeapon* m_grenade = nullptr;
  PlayerWeaponObject m_weaponObject;
  PlayerWeaponObject m_grenadeObject;
  NamedPlayer m_player;
  FakeSoldier m_soldier;
  // Declared after the player and the soldier, so it is destroyed before the objects it may still
  // point to.
  CHeadsUpDisplay m_hud;
  int32_t m_difficulty = -1;
};

// ---- The crosshair rules.

struct CrosshairCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // letters, digits and underscores.
  const char* name;
  // Takes the base fixture because CrosshairRules is declared further down; the rows cast back to
  // it to reach its helpers.
  std::function<void(HeadsUpDisplayTest&)> arrange;
  bool armsShown;
  bool centreShown;
  bool outOfAmmoShown;
  bool enemySpriteShown;
  // Read from the first arm's colour even when the arms are hidden, so colour and visibility are
  // checked independently.
  bool red;
};

// Gives the table's lambdas public helpers over the fixture's protected members.
class CrosshairRules : public HeadsUpDisplayTest, public testing::WithParamInterface<CrosshairCase> {
 public:
  void Arrange(const std::function<void(HeadsUpDisplayTest&)>& arrange) { arrange(*this); }
  // Both counts must be zero for the out-of-ammo text; a pending weapon switch suppresses the text
  // and keeps the crosshair.
  void EmptyWeapon(bool pending) {
    m_weapon->m_roundsInClip = m_weapon->m_reserveAmmo = 0;
    m_player.SetWeaponSwitchPending(pending);
  }
  void Aim(float distance, float health) {
    m_soldier.m_ai.SetHealth(health);
    AimAt(&m_soldier, 0.01f, distance);
  }
  void SetDifficulty(int d) { g_GameSettings.SetDifficulty(d); }
  // Swaps the weapon inside the current weapon object, so m_weapon stays untouched and TearDown
  // still deletes it once.
  void HoldGrenade() { m_weaponObject.SetWeapon(m_grenade); }
  void Enable(unsigned long bits) { m_player.Enable(bits); }
};

// Difficulty 1 is set before the row's own arrangement so that a row can raise it. A single Update
// must be enough to settle every flag.
TEST_P(CrosshairRules, DecideWhatTheViewShows) {
  const CrosshairCase& c = GetParam();
  g_GameSettings.SetDifficulty(1);
  c.arrange(*this);
  m_hud.Update(1.0f);
  EXPECT_EQ(ArmsShown(), c.armsShown);
  EXPECT_EQ(Crosshair().GetCentre()->IsVisible(), c.centreShown);
  ASSERT_NE(m_hud.GetOutOfAmmoText(), nullptr);
  EXPECT_EQ(m_hud.GetOutOfAmmoText()->IsVisible(), c.outOfAmmoShown);
  ASSERT_NE(m_hud.GetEnemyTargetSprite(), nullptr);
  EXPECT_EQ(m_hud.GetEnemyTargetSprite()->IsVisible(), c.enemySpriteShown);
  const CColor colour = Crosshair().GetArm(0)->GetColor();
  EXPECT_EQ(colour.r == 255 && colour.g == 0 && colour.a == 255, c.red);
}

using T = HeadsUpDisplayTest;
// Distance and health act separately. An enemy at 3.5 turns the crosshair red but leaves it shown;
// at 5 the arms and centre give way to the enemy sprite. A dead enemy at 5 still brings up the
// sprite, but without the red.
INSTANTIATE_TEST_SUITE_P(
    HeadsUpDisplay, CrosshairRules,
    testing::Values(
        CrosshairCase{"Nothing", [](T&) {}, true, true, false, false, false},
        CrosshairCase{"EnemyTooClose", [](T& t) { static_cast<CrosshairRules&>(t).Aim(3.5f, 100.0f); }, true, true,
                      false, false, true},
        CrosshairCase{"EnemyAtFive", [](T& t) { static_cast<CrosshairRules&>(t).Aim(5.0f, 100.0f); }, false, false,
                      false, true, true},
        CrosshairCase{"DeadEnemy", [](T& t) { static_cast<CrosshairRules&>(t).Aim(5.0f, 0.0f); }, false, false, false,
                      true, false},
        CrosshairCase{"Hardest", [](T& t) { static_cast<CrosshairRules&>(t).SetDifficulty(3); }, false, false, false,
                      false, false},
        CrosshairCase{"GrenadeInHand", [](T& t) { static_cast<CrosshairRules&>(t).HoldGrenade(); }, false, false, false,
                      false, false},
        CrosshairCase{"OutOfAmmo", [](T& t) { static_cast<CrosshairRules&>(t).EmptyWeapon(false); }, false, false, true,
                      false, false},
        CrosshairCase{"OutOfAmmoSwitchPending", [](T& t) { static_cast<CrosshairRules&>(t).EmptyWeapon(true); }, true,
                      true, false, false, false},
        CrosshairCase{"AimingOnAMountedGun",
                      [](T& t) {
                        // On a mounted gun, aiming hides only the centre; the next row has the
                        // aiming bit alone and loses the arms as well.
                        static_cast<CrosshairRules&>(t).Enable(IAvatarContext::kStateOnMountedGun |
                                                               IAvatarContext::kControlAimingDownSights);
                      },
                      true, false, false, false, false},
        CrosshairCase{"AimingDownTheSights",
                      [](T& t) { static_cast<CrosshairRules&>(t).Enable(IAvatarContext::kControlAimingDownSights); },
                      false, false, false, false, false},
        CrosshairCase{"TutorialBox",
                      [](T& t) {
                        // Without the box this aim would show the enemy sprite, as in EnemyAtFive,
                        // so the row proves that the box hides it while the colour stays red.
                        static_cast<CrosshairRules&>(t).Aim(5.0f, 100.0f);
                        t.ShowTutorialBox();
                      },
                      false, false, false, false, true}),
    [](const testing::TestParamInfo<CrosshairCase>& info) { return std::string(info.param.name); });

// A soldier as the game makes it answers through its own targetable object (its brain's team)
// and the player through his (team 1): only a living soldier of another team turns it red.
TEST_F(HeadsUpDisplayTest, TheCrosshairComparesTheSoldiersOwnTargetableTeamWithThePlayers) {
  struct Case {
    int team;
    float health;
    bool red;
  } cases[] = {
      {SoldierAI::kAxis, 100.0f, true},
      {SoldierAI::kAllied, 100.0f, false},
      {SoldierAI::kNoTeam, 100.0f, true},
      {SoldierAI::kAxis, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.team);
    // A plain CSoldierObject, not FakeSoldier, so the team passes through the class's own
    // targetable object; the assertion below confirms this before the colour is judged.
    CSoldierObject soldier(nullptr);
    FakeAI brain;
    brain.SetTeam(c.team);
    brain.SetHealth(c.health);
    soldier.m_pAI = &brain;
    ASSERT_EQ(soldier.GetTargetableObject()->GetTargetTeam(), c.team);
    AimAt(&soldier, 0.01f, 5.0f);
    m_hud.Update(1.0f);
    const CColor colour = Crosshair().GetArm(0)->GetColor();
    EXPECT_EQ(colour.r == 255 && colour.g == 0 && colour.a == 255, c.red);
    // Soldier and brain are locals of this pass. The player must let go of the soldier, and the
    // soldier of the brain, which is destroyed first because it was declared later.
    AimAt(nullptr, 1.0f, 100.0f);
    soldier.m_pAI = nullptr;
  }
}

TEST_F(HeadsUpDisplayTest, TheCrosshairOptionHidesTheCrosshairUntilItIsOnAgain) {
  // Only the arms get a picture; the centre has none and adds no vertices, so four arms of four
  // corners make exactly 16.
  const std::unique_ptr<CSprite> art = MakeSprite();
  for (int i = 0; i < hud::DynamicCrosshair::kNumArms; ++i)
    Crosshair().GetArm(i)->AddSprite({art.get(), 0, 0, 1, 1}, 0);
  m_hud.Update(1.0f);
  ASSERT_TRUE(ArmsShown());
  const auto draw = [&] { Crosshair().Draw(); };
  EXPECT_EQ(Capture(draw).size(), 16u) << "four arms of four corners";
  // TearDown does not restore this global option. The check that follows is an EXPECT, so a
  // failure still reaches the line that turns it on again.
  g_GameSettings.SetCrosshairOn(false);
  m_hud.Update(1.0f);
  EXPECT_TRUE(Capture(draw).empty()) << "nothing drawn while the option is off";
  g_GameSettings.SetCrosshairOn(true);
  m_hud.Update(1.0f);
  EXPECT_EQ(Capture(draw).size(), 16u) << "the crosshair is back";
}

// ---- The counters.

TEST_F(HeadsUpDisplayTest, GettersWriteTheirCountersBounded) {
  struct Case {
    // Unsigned because several keys do not fit a positive int; they are cast at the call.
    uint32_t key;
    int clip, reserve;
    const char* text;
  };
  // Clips are rounded up: with 20 to a clip, 45 rounds give 3 and 40 give 2. A reserve of 12000
  // gives dashes instead of digits. The 3 beside an empty weapon cannot come from that weapon; the
  // grenade weapon holds 1 + 2. Unknown keys give an empty string, as does the player's name
  // outside multiplayer.
  const Case cases[] = {
      {0x240a148e, 8, 120, "8/120"},   {0x496cf8bc, 20, 45, "3"}, {0x496cf8bc, 20, 40, "2"},
      {0x240a148e, 8, 12000, "- - -"}, {0x9553f532, 17, 0, "17"}, {0x83b42c61, 0, 0, "3"},
      {0xc13c9cef, 0, 0, "0"},         {0x653dfc71, 0, 0, "0"},   {0, 8, 120, ""},
      {0x12345678, 8, 120, ""},        {0xc6a6460e, 8, 120, ""},
  };
  for (const Case& c : cases) {
    m_weapon->m_roundsInClip = int16_t(c.clip);
    m_weapon->m_reserveAmmo = int16_t(c.reserve);
    EXPECT_STREQ(m_hud.GetValue(int(c.key)), c.text) << std::hex << c.key << " " << c.clip << "/" << c.reserve;
  }
  // With a clip size of zero there is nothing to divide by, so the 45 rounds are shown as they
  // are.
  m_properties.m_clipSize = 0;
  m_weapon->m_reserveAmmo = 45;
  EXPECT_STREQ(m_hud.GetValue(0x496cf8bc), "45") << "a weapon without a clip counts rounds";
}

TEST_F(HeadsUpDisplayTest, ThePlayerInfoOfALongNameIsCutToFit) {
  g_GameSettings.SetMultiplayer(true);
  m_player.m_name = "Sergeant";
  EXPECT_STREQ(m_hud.GetValue(int(0xc6a6460e)), "Sergeant");
  // Longer than the text buffer, so the result must stop at kTmpSize - 1 characters and leave room
  // for the terminator.
  m_player.m_name = std::string(80, 'x');
  const std::string info = m_hud.GetValue(int(0xc6a6460e));
  EXPECT_EQ(info, std::string(CHeadsUpDisplay::kTmpSize - 1, 'x'));
}

// ---- View types, art files, the weapon overlay and the prompt.

TEST_F(HeadsUpDisplayTest, TheHUDTypeFollowsTheViewIndex) {
  const int singleTypes[12] = {0, 4, 4, 0, 0, 5, 5, 5, 5, 5, 5, 5};
  for (int view = 0; view < 12; ++view) EXPECT_EQ(CHeadsUpDisplay::GetHUDTypeForView(view), singleTypes[view]) << view;
  g_GameSettings.SetMultiplayer(true);
  // Saved here because TearDown resets the multiplayer flag but not the number of players.
  const uint8_t players = g_GameSettings.Core()->m_numPlayers;
  // In multiplayer, views 0 and 3 follow the player count: 2, 3 and 4 players give types 1, 2 and
  // 3. Views 1 and 8 keep their single-player types.
  for (int views = 2; views <= 4; ++views) {
    g_GameSettings.Core()->m_numPlayers = uint8_t(views);
    EXPECT_EQ(CHeadsUpDisplay::GetHUDTypeForView(0), views - 1);
    EXPECT_EQ(CHeadsUpDisplay::GetHUDTypeForView(3), views - 1);
    EXPECT_EQ(CHeadsUpDisplay::GetHUDTypeForView(1), 4);
    EXPECT_EQ(CHeadsUpDisplay::GetHUDTypeForView(8), 5);
  }
  g_GameSettings.Core()->m_numPlayers = players;
}

TEST_F(HeadsUpDisplayTest, TheArtIsReadOncePerLevelAndTheLayoutEveryTime) {
  // SetUp has already initialised the display once, which accounts for these reads.
  EXPECT_EQ(g_reads.art, 2);
  EXPECT_EQ(g_reads.layout, 1);
  m_hud.Initialize(0);
  EXPECT_EQ(g_reads.art, 2) << "the art files once in a level";
  EXPECT_EQ(g_reads.layout, 2);
  EXPECT_EQ(m_hud.GetCrosshairs().size(), 1u) << "the old layout's crosshair went with it";
  EXPECT_EQ(CHeadsUpDisplay::ms_pActiveHUD, &m_hud);
  // Stands for the end of a level: the art is forgotten, so the next Initialize adds two more
  // reads to the first two.
  CHeadsUpDisplay::ShutdownClass();
  m_hud.Initialize(0);
  EXPECT_EQ(g_reads.art, 4) << "a new level reads them again";
}

TEST_F(HeadsUpDisplayTest, TheWeaponOverlayOfAStackedViewSpansTheScreenAroundTheView) {
  const std::unique_ptr<CSprite> overlay = MakeSprite();
  UseFrameAsScreen();
  g_mpViewports[2].SetRect(16, 24, 48, 48);  // a view in the lower half, centred at y 36
  m_weaponObject.m_pAimOverlay = overlay.get();
  m_weaponObject.m_overlayShown = true;
  m_hud.Initialize(2);
  const auto draw = [&] { m_hud.DrawWeaponOverlay(); };
  std::vector<GXHostVertex> drawn = Capture(draw);
  ASSERT_EQ(drawn.size(), 4u);
  Bounds b = BoundsOf(drawn);
  EXPECT_NEAR(b.left, 0.0f, 1.0f) << "the whole screen width";
  EXPECT_NEAR(b.right, float(kW), 1.0f);
  EXPECT_NEAR(b.top, 36.0f - kH / 2.0f, 1.0f) << "the screen height centred on the view";
  EXPECT_NEAR(b.bottom, 36.0f + kH / 2.0f, 1.0f);

  m_hud.Initialize(4);  // a side-by-side view keeps its own rectangle
  b = BoundsOf(Capture(draw));
  // Slot 4 still has the fixture's right half of a 640 x 480 screen, so the edges are expected at
  // 320 and 640. They lie outside the small frame, which does not matter because vertices are
  // compared, not pixels.
  EXPECT_NEAR(b.left, g_mpViewports[4].m_left, 1.0f);
  EXPECT_NEAR(b.right, g_mpViewports[4].m_left + g_mpViewports[4].m_width, 1.0f);

  m_weaponObject.m_overlayShown = false;
  EXPECT_TRUE(Capture(draw).empty()) << "an overlay switched off is not drawn";
  // Switched on again so that only the player's death can explain the empty capture below.
  m_weaponObject.m_overlayShown = true;
  m_player.SetHealth(0.0f);
  m_player.UpdateHealth(1.0f);  // the post-update notices the death
  EXPECT_TRUE(Capture(draw).empty()) << "nor for a dead player";
  // The overlay is a local while the weapon object belongs to the fixture, so the pointer is
  // cleared before the picture goes.
  m_weaponObject.m_pAimOverlay = nullptr;
}

TEST_F(HeadsUpDisplayTest, ThePromptShowsTheActionsIconAndTextUnlessATutorialBoxShows) {
  // Registers the art under the name's CRC; the entry carries only that CRC, and the display finds
  // the picture through it.
  CHeadsUpDisplay::CreateSprite("useicon", SPRITE_LOAD_DEFAULT, 0.0f, 0.0f, 1.0f, 1.0f);
  CSAEntry csa;
  csa.m_id = 7;
  csa.m_iconCrc = HudCrc("useicon");
  csa.m_showPrompt = true;
  std::strcpy(csa.m_promptText, "Use");
  ASSERT_TRUE(m_player.AddCSA(&csa));
  // The list keeps its own copy: the changes below are made to it.
  CSAEntry& offered = *m_player.GetCSAList().FindEntry(7);
  HudObject* icon = m_hud.GetHudManager().GetObject(CHeadsUpDisplay::kPromptIconId);
  auto* text = m_hud.GetHudManager().GetObject(CHeadsUpDisplay::kPromptTextId)->AsFontObject();
  ASSERT_NE(CHeadsUpDisplay::GetSprite(int(csa.m_iconCrc)).sprite, nullptr);

  m_hud.Update(1.0f);
  EXPECT_TRUE(icon->IsVisible());
  EXPECT_EQ(icon->AsSpriteObject()->GetSprite(0).sprite, CHeadsUpDisplay::GetSprite(int(csa.m_iconCrc)).sprite);
  ASSERT_NE(text->GetText(), nullptr);
  // HUD text is stored in 16-bit characters, so the narrow "Use" of the entry is compared as
  // UTF-16.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text->GetText())), u"Use");

  offered.m_showPrompt = false;
  offered.m_iconCrc = HudCrc("unknownicon");
  m_hud.Update(1.0f);
  EXPECT_FALSE(icon->IsVisible()) << "an icon without art hides";
  EXPECT_EQ(text->GetText()[0], 0) << "a prompt not to be shown";
  // Prompt and icon are made showable again, so the box alone can be what hides them next.
  offered.m_showPrompt = true;
  offered.m_iconCrc = HudCrc("useicon");

  ShowTutorialBox();
  ASSERT_TRUE(TutorialTextManager::IsShowing());
  m_hud.Update(1.0f);
  EXPECT_FALSE(icon->IsVisible());
  EXPECT_EQ(text->GetText()[0], 0) << "no prompt text while the box shows";
  m_player.RemoveCSA(7);
}

TEST_F(HeadsUpDisplayTest, SpriteObjectsShowAndHideByIdAndOthersAnswerMinusOne) {
  // Zero means that a sprite object with this id was found and changed. An unknown id, or an
  // object of another kind, gives -1.
  EXPECT_EQ(m_hud.HideSpriteObject(CHeadsUpDisplay::kEnemyTargetSpriteId), 0);
  EXPECT_FALSE(m_hud.GetEnemyTargetSprite()->IsVisible());
  EXPECT_EQ(m_hud.ShowSpriteObject(CHeadsUpDisplay::kEnemyTargetSpriteId), 0);
  EXPECT_TRUE(m_hud.GetEnemyTargetSprite()->IsVisible());
  EXPECT_EQ(m_hud.ShowSpriteObject(CHeadsUpDisplay::kOutOfAmmoTextId), -1) << "a font object";
  EXPECT_EQ(m_hud.HideSpriteObject(12345), -1);
}

// Command icons that remember what the display asked of them.
class HudTestAimIcons : public hud::CommandIcon {
 public:
  using CommandIcon::CommandIcon;
  // Records the request, then passes it on so that the icons still behave as usual.
  void SetVisibility(bool visible, childrenOption option) override {
    m_asked.push_back(visible);
    CommandIcon::SetVisibility(visible, option);
  }
  std::vector<bool> m_asked;
};

TEST_F(HeadsUpDisplayTest, AimModeAndHitsReachTheRegisteredElements) {
  m_hud.SetAimMode(true);  // nothing registered: nothing happens
  m_hud.NotifyHitIndicator(3);
  CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
  auto* icons = new HudTestAimIcons(int(HudCrc("CommandIcons")));
  auto* hits = new hud::HitIndicator(int(HudCrc("HitIndicator")));
  m_hud.AddHudObject(icons, HudManager::HUD_MODE_NORMAL);
  m_hud.AddHudObject(hits, HudManager::HUD_MODE_NORMAL);
  hits->Initialize(0);
  m_hud.SetCommandIcons(icons);
  m_hud.SetHitIndicator(hits);
  m_hud.SetAimMode(true);
  m_hud.SetAimMode(false);
  // Entering aim mode hides the command icons and leaving it shows them, so the order is false,
  // then true. The earlier call, made before registration, left no entry.
  EXPECT_EQ(icons->m_asked, (std::vector<bool>{false, true}));
  m_hud.NotifyHitIndicator(3);
  // The number passed in selects the piece of the same index; its neighbour must stay hidden.
  EXPECT_TRUE(hits->GetPiece(3)->IsVisible());
  EXPECT_FALSE(hits->GetPiece(2)->IsVisible());
  // The display must forget its registered elements here, so that later calls cannot reach them.
  m_hud.ReleaseSprites();
  EXPECT_EQ(m_hud.GetCommandIcons(), nullptr);
  EXPECT_EQ(m_hud.GetBombTimerFactory(), nullptr);
}

TEST_F(HeadsUpDisplayTest, TheSharedDisplayIsInitialisedAndGoesWithTheLevel) {
  // Each initialisation takes over the active pointer, so the shared display replaces m_hud there.
  CHeadsUpDisplay::InitMPGlobalHUD();
  ASSERT_NE(CHeadsUpDisplay::ms_pMPGlobalHUD, nullptr);
  EXPECT_EQ(CHeadsUpDisplay::ms_pActiveHUD, CHeadsUpDisplay::ms_pMPGlobalHUD) << "initialised last";
  EXPECT_EQ(CHeadsUpDisplay::ms_pMPGlobalHUD->GetPlayer(), nullptr);
  CHeadsUpDisplay::ms_pMPGlobalHUD->Update(1.0f);  // no player: no crosshair or prompt work
  CHeadsUpDisplay::ShutdownClass();
  EXPECT_EQ(CHeadsUpDisplay::ms_pMPGlobalHUD, nullptr);
  EXPECT_EQ(CHeadsUpDisplay::ms_pActiveHUD, nullptr);
}

TEST_F(HeadsUpDisplayTest, NothingIsDrawnWhileTheHUDIsSwitchedOff) {
  const std::unique_ptr<CSprite> art = MakeSprite();
  m_hud.GetEnemyTargetSprite()->AddSprite({art.get(), 0, 0, 1, 1}, 0);
  // Shown by hand because no Update runs here to decide its visibility. The first capture proves
  // there is something to draw before the switch is turned off.
  m_hud.ShowSpriteObject(CHeadsUpDisplay::kEnemyTargetSpriteId);
  const auto draw = [&] { m_hud.Draw(1.0f); };
  EXPECT_FALSE(Capture(draw).empty());
  g_bDrawHUD = 0;
  EXPECT_TRUE(Capture(draw).empty());
  // The switch is global and TearDown does not touch it, so the test turns it back on itself.
  g_bDrawHUD = 1;
}

}  // namespace
