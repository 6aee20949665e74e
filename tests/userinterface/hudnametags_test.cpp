// The multiplayer name tags over a physics world with the game's filter, the nemesis card's
// cycle and the buddy markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../physics/testworld.h"
#include "ai/soldierai.h"
#include "game_logic/frameloop.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "hud_fixture.h"
#include "object/soldierobject.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "scene/scene.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/draw_context.h"
#include "testing/ledsquad.h"
#include "userinterface/buddystatus_local.h"
#include "userinterface/fontobject.h"
#include "userinterface/hudavatarinfo_local.h"
#include "userinterface/nemesiscard_local.h"
#include "userinterface/spriteobject.h"

namespace {

using hudtest::ActiveHudTest;
using NtCollector = hud::HudAvatarInfo::HudAvatarInfoRayHitCollector;

// The filter words of the test's bodies: the crosshair ray (filter 4) meets both.
constexpr hkUint32 kNtAvatarFilter = 27;
constexpr hkUint32 kNtWallFilter = 0;

// A multiplayer player who may carry the flag or the bomb.
class NtCarrier : public PlayerMP {
 public:
  // These overrides let a test switch the flag or the bomb on and off directly, without running a
  // capture or bomb game.
  bool CTFHasFlag() const override { return m_flag; }
  bool HasBomb() override { return m_bomb; }
  bool m_flag = false;
  bool m_bomb = false;
};

// Something in the world that is not an avatar.
class NtWall : public SceneNode {};

// Runs the name tags against a real scene, camera and physics world. AddAvatar puts a player into
// the scene and, unless told otherwise, a body round its eyes into the physics world, where the
// crosshair ray can meet it. DrawTags captures the vertices the tags emit and turns them into a
// number of glyphs, so a test tells which names were drawn by their lengths. Names and marks are
// therefore chosen by letter count.
class NameTags : public hudtest::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    MPUtilities::InitClass();
    m_font = LoadDefaultFont(16);
    ASSERT_NE(m_font, nullptr);
    // The flags and the draw context are global. They are kept here and put back in TearDown so
    // that later tests are not affected.
    m_savedFlags = g_GameSettings.Core()->m_gameFlags;
    m_savedDrawContext = g_pDrawContext;
    g_pDrawContext = &m_drawContext;
    CScene::Reset();
    // The viewer at the origin looks along +y; its camera projects depth along +z.
    m_camera.SetPerspective(0.7853982f, 0.7853982f);
    m_camera.m_near = 0.1f;
    CMatrix identity;
    identity.GetSlot(0);
    m_camera.SetTMLocalToWorld(identity);
    // The viewer gets no body, so the ray that starts at its eyes cannot hit its own capsule.
    m_viewer = AddAvatar("Viewer", 1, CVector3(0.0f, 0.0f, 0.0f), false);
    m_viewer->SetCamera(&m_camera);
    // Draw takes no player: the tags learn whose view they serve from Update, which must come
    // first.
    m_tags.Update(1.0f, m_viewer);
    // One letter measures how many vertices a glyph takes, and DrawTags divides by it. If a letter
    // took 6 vertices, 24 captured vertices would count as 4 glyphs. The check below keeps the
    // divisor from being zero.
    m_glyphVertices = Capture([&] { m_font->DrawTextF(0.0f, 0.0f, "%s", "A"); }).size();
    ASSERT_GT(m_glyphVertices, 0u);
  }
  void TearDown() override {
    CScene::Shutdown();  // deletes the players
    m_bodies.clear();
    g_pDrawContext = m_savedDrawContext;
    g_GameSettings.Core()->m_gameFlags = m_savedFlags;
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    MPUtilities::InitClass();
    HudTest::TearDown();
  }

  // Changes the team bit alone and leaves the other game flags as they were.
  static void SetTeamGame(bool on) {
    uint32_t flags = g_GameSettings.Core()->m_gameFlags;
    g_GameSettings.Core()->m_gameFlags =
        on ? flags | SCoreGameSettings::kTeamGame : flags & ~SCoreGameSettings::kTeamGame;
  }

  // A player of the scene standing at `at`, with a body round its eyes unless `body` is false.
  NtCarrier* AddAvatar(const char* name, int team, const CVector3& at, bool body = true) {
    // The scene takes over the player and deletes it in CScene::Shutdown, so callers must not keep
    // the returned pointer past that call.
    auto* player = new NtCarrier;
    player->SetName(name);
    player->SetTeam(team);
    player->m_TMLocalToWorld.GetSlot(0);
    player->m_TMLocalToWorld.SetPos(at);
    CScene::AddAvatar(player);
    // The body is placed by the player's eye point, so this has to follow the setting of the
    // position.
    if (body) AddBody(*player);
    return player;
  }
  void AddBody(Player& player) {
    // The phantom keeps a raw pointer to the body. Holding each body through its own unique_ptr
    // keeps that address fixed when the vector grows.
    m_bodies.push_back(std::make_unique<CAvatarBody>());
    m_bodies.back()->SetPlayer(&player);
    const CVector3 eye = hud::AvatarEyePoint(player);
    // The segment of length 1 with radius 0.4 reaches 0.9 above and below the eyes.
    auto* capsule = new hkCapsuleShape(hkVector4(0, 0, -0.5f), hkVector4(0, 0, 0.5f), 0.4f);
    m_world.AddPhantom(capsule, hkVector4(eye.x, eye.y, eye.z), kNtAvatarFilter, m_bodies.back().get());
    // Drops the reference held since creation; the phantom holds one of its own.
    capsule->removeReference();
  }
  // The owner is what a ray hit leads back to. A scene node makes the wall an obstacle to the
  // tags, while null makes it a body that belongs to no node.
  void AddWall(float y, const void* owner) {
    m_world.AddFixedBox(hkVector4(3, 0.1f, 3), hkVector4(0, y, 0), kNtWallFilter, owner);
  }

  // Glyphs drawn by the tags, and the top of the highest.
  struct Drawn {
    size_t glyphs = 0;
    float top = 0.0f;
  };
  // Screen y grows downwards, so the highest glyph is the one with the smallest y. When nothing is
  // drawn both values stay 0, and top then says nothing about a position.
  Drawn DrawTags() {
    const std::vector<GXHostVertex> vertices = Capture([&] { m_tags.Draw(); });
    Drawn drawn{vertices.size() / m_glyphVertices, 0.0f};
    if (!vertices.empty())
      drawn.top = std::min_element(vertices.begin(), vertices.end(), [](const auto& a, const auto& b) {
                    return a.pos[1] < b.pos[1];
                  })->pos[1];
    return drawn;
  }

  PhysicsTestWorld m_world;
  tools::TestDrawContext m_drawContext;
  CDrawContext* m_savedDrawContext = nullptr;
  CCamera m_camera;
  CFont* m_font = nullptr;
  NtCarrier* m_viewer = nullptr;
  NtWall m_wallNode;
  std::vector<std::unique_ptr<CAvatarBody>> m_bodies;
  hud::HudAvatarInfo m_tags{hud::HudAvatarInfo::kId};
  size_t m_glyphVertices = 0;
  uint32_t m_savedFlags = 0;
};

// Both avatars stand on the line of the ray. Their position is 0.85 below it, which lifts the
// capsule round the eyes to the ray's height.
TEST_F(NameTags, TheCollectorKeepsTheNearestAvatarUnlessSomethingStandsInFront) {
  NtCarrier* near = AddAvatar("Near", 2, CVector3(0.0f, 5.0f, -0.85f));
  AddAvatar("Far", 2, CVector3(0.0f, 8.0f, -0.85f));
  NtCollector collector;
  auto cast = [&] {
    hkWorldRayCastInput input;
    input.m_from.set(0, 0, 0);
    // The ray is 20 units long, so fractions turn into distances by that factor: 0.25 would be a
    // hit at y = 5.
    input.m_to.set(0, 20, 0);
    input.m_filterInfo = hud::HudAvatarInfo::kRayFilterInfo;
    input.m_enableShapeCollectionFilter = 1;
    // The same collector serves every cast, and without the reset the hits of the previous one
    // would still count.
    collector.reset();
    m_world.World()->castRay(input, collector);
    return collector.GetResult();
  };
  EXPECT_EQ(cast(), static_cast<SceneNode*>(near));
  // The capsule's near face: 0.4 before the eyes, which sit a little behind the position.
  EXPECT_NEAR(collector.GetAvatarFraction(), (5.0f - 0.0259f - 0.4f) / 20.0f, 1e-3f);
  // Bodies that belong to no scene node neither hide nor give a result.
  AddWall(3.0f, nullptr);
  EXPECT_EQ(cast(), static_cast<SceneNode*>(near));
  AddWall(7.0f, &m_wallNode);  // behind the near avatar
  EXPECT_EQ(cast(), static_cast<SceneNode*>(near));
  // This wall is nearer than the avatar at 5, so the avatar is no longer a result and its fraction
  // goes back to 1, the value for no hit.
  AddWall(2.0f, &m_wallNode);
  EXPECT_EQ(cast(), nullptr);
  EXPECT_EQ(collector.GetAvatarFraction(), 1.0f);

  collector.reset();
  EXPECT_EQ(collector.GetResult(), nullptr);
  EXPECT_EQ(collector.GetNearestFraction(), 1.0f);
  // The physics engine skips hits beyond this fraction. If reset left the short distance of the
  // last wall in it, the next cast would miss everything farther away.
  EXPECT_EQ(collector.m_earlyOutHitFraction, 1.0f);
}

// The same scene as for the collector, now through Draw. The names have 4 and 7 letters, so 4
// glyphs mean the near one alone; both together would give 11.
TEST_F(NameTags, TheCrosshairTagsOnlyTheNearestAvatarAndAWallHidesIt) {
  AddAvatar("Near", 2, CVector3(0.0f, 5.0f, -0.85f));
  AddAvatar("Farther", 2, CVector3(0.0f, 8.0f, -0.85f));
  EXPECT_EQ(DrawTags().glyphs, 4u);  // opponents are named too
  AddWall(2.0f, &m_wallNode);
  EXPECT_EQ(DrawTags().glyphs, 0u);
}

// The players stand off the crosshair line, so its ray does not meet them and the rule for
// team-mates decides alone. The range excludes its limit: 249 units is tagged, 250 is not. The
// camera looks along +z, which puts the player at z = -30 behind it.
TEST_F(NameTags, TeamMatesInClearViewWithin250UnitsAreTagged) {
  SetTeamGame(true);
  struct Case {
    const char* what;
    CVector3 at;
    int team;
    bool teamGame;
    size_t glyphs;
  } cases[] = {
      {"a team-mate", {3.0f, 5.0f, 0.0f}, 1, true, 4},
      {"an opponent", {3.0f, 5.0f, 0.0f}, 2, true, 0},
      {"a team-mate without teams", {3.0f, 5.0f, 0.0f}, 1, false, 0},
      {"a team-mate 249 units away", {249.0f, 0.0f, 0.0f}, 1, true, 4},
      {"a team-mate 250 units away", {250.0f, 0.0f, 0.0f}, 1, true, 0},
      {"a team-mate behind the camera", {3.0f, 5.0f, -30.0f}, 1, true, 0},
  };
  for (const Case& c : cases) {
    // Shutdown deletes the viewer along with the other players. Each case therefore needs a new
    // viewer with its camera, and an Update so that the tags stop referring to the old one.
    CScene::Shutdown();
    CScene::Reset();
    m_viewer = AddAvatar("Viewer", 1, CVector3(0.0f, 0.0f, 0.0f), false);
    m_viewer->SetCamera(&m_camera);
    m_tags.Update(1.0f, m_viewer);
    AddAvatar("Mate", c.team, c.at);
    SetTeamGame(c.teamGame);
    EXPECT_EQ(DrawTags().glyphs, c.glyphs) << c.what;
  }
}

TEST_F(NameTags, CarriersShowTheirMarkTwentyPixelsAboveTheName) {
  // Marks of different lengths tell which one is drawn.
  System::StringTable::AddCopy(int32_t(0x71c644a4), "FLAGGED", System::StringTable::GAME_GLOBAL_TABLE);
  System::StringTable::AddCopy(int32_t(0x203dd629), "BOMB", System::StringTable::GAME_GLOBAL_TABLE);
  NtCarrier* carrier = AddAvatar("Near", 2, CVector3(0.0f, 5.0f, -0.85f));
  // The name without a mark is the baseline for both the glyph count and the height.
  const Drawn plain = DrawTags();
  ASSERT_EQ(plain.glyphs, 4u);
  carrier->m_bomb = true;
  const Drawn bomb = DrawTags();
  EXPECT_EQ(bomb.glyphs, 4u + 4u);
  // The mark sits above the name, and up means a smaller y, hence the subtraction.
  EXPECT_FLOAT_EQ(bomb.top, plain.top - hud::HudAvatarInfo::fSafeDisp);
  // The bomb stays set, so the carrier now has both. The 7 extra glyphs are those of FLAGGED
  // alone; two marks would add 11.
  carrier->m_flag = true;
  EXPECT_EQ(DrawTags().glyphs, 4u + 7u) << "the flag wins over the bomb";

  // Without the texts in the tables the marks are their defaults, "***FLAG***" and "***BOMB***".
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
  // (The test font draws letters only: each default draws as many glyphs as its letters.)
  const auto glyphsOf = [&](const char* text) {
    // The defaults contain characters the test font does not draw, so their glyphs are measured
    // with the same font instead of taken from the string length.
    return Capture([&] { m_font->DrawTextF(0.0f, 0.0f, "%s", text); }).size() / m_glyphVertices;
  };
  EXPECT_EQ(DrawTags().glyphs, 4u + glyphsOf("***FLAG***"));
  carrier->m_flag = false;
  EXPECT_EQ(DrawTags().glyphs, 4u + glyphsOf("***BOMB***"));
  carrier->m_bomb = false;
  EXPECT_EQ(DrawTags().glyphs, 4u);
}

// ---- The nemesis card and the buddy markers.

class CardsAndMarkers : public ActiveHudTest {
 protected:
  void SetUp() override {
    ActiveHudTest::SetUp();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    // The squad is shared by the whole program, so it is shut down before as well as after each
    // test.
    PlayerSquad::Shutdown();
  }
  void TearDown() override {
    PlayerSquad::Shutdown();
    ActiveHudTest::TearDown();
  }
};

// Narrows each 16-bit character to a char up to the terminating zero, which is enough for the
// plain ASCII text compared here.
std::string NtText(const FontObject& text) {
  std::string out;
  for (const unsigned short* c = text.GetText(); *c; ++c) out += char(*c);
  return out;
}

// The seven seconds are one of fading in, four of holding and two of fading out. The test steps
// through them frame by frame and samples the alpha in each phase.
TEST_F(CardsAndMarkers, TheNemesisCardFadesInHoldsAndFadesOutOverSevenSeconds) {
  auto& name = Register(new FontObject(unsigned(hud::NemesisCard::kNameTextId)));
  auto& card = Register(new hud::NemesisCard(0x77));
  card.SetNameText(&name);
  EXPECT_FALSE(card.IsVisible());
  card.ShowNemesisCard();
  EXPECT_TRUE(card.IsVisible());
  // The test names no nemesis and has emptied the global string table, so the card shows its
  // fallback text.
  EXPECT_EQ(NtText(name), "Unknown Nemesis");
  EXPECT_EQ(card.GetColor().a, 0);

  auto frames = [&](float seconds) {
    // Converts seconds to whole frames at 59.94 per second, rounded to the nearest: 0.5 s gives 30
    // frames and 7 s gives 420.
    const int n = int(seconds * 59.94f + 0.5f);
    for (int i = 0; i < n; ++i) card.Update(1.0f, nullptr);
  };
  frames(0.5f);
  EXPECT_NEAR(card.GetColor().a, 127, 2);
  EXPECT_EQ(name.GetColor().a, card.GetColor().a);
  frames(0.6f);
  const int steady = card.GetColor().a;  // the last step of the first second
  // The fade-in stops at its last step before the full second. Frame 59 lies at about 0.984 s,
  // which gives an alpha near 251, so the card may hold slightly below 255.
  EXPECT_GE(steady, 250);
  frames(3.5f);
  EXPECT_EQ(card.GetColor().a, steady);
  frames(1.4f);  // 6 s: one second of the fade-out left
  EXPECT_NEAR(card.GetColor().a, 127, 3);

  // Shown again while showing: the cycle starts over at alpha 0.
  card.ShowNemesisCard();
  EXPECT_EQ(card.GetColor().a, 0);
  EXPECT_FLOAT_EQ(card.GetTimeLeft(), hud::NEMESIS_CARD_DISPLAY_TIME);
  // 420 frames are just over 7 s, so the alpha has reached 0 here, but the card is still visible
  // until one more update.
  frames(7.0f);
  EXPECT_TRUE(card.IsVisible());
  EXPECT_EQ(card.GetColor().a, 0);
  card.Update(1.0f, nullptr);  // the card that reached 0 goes on the next frame
  EXPECT_FALSE(card.IsVisible());
}

TEST_F(CardsAndMarkers, BuddyMarkersRowUpCentredAndShadeByHealth) {
  struct Member {
    CSoldierObject soldier{nullptr};
    SoldierAI ai;
  };
  tools::LedSquad squad;
  squad.Lead();
  Member members[3];
  const float health[3] = {100.0f, 50.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    members[i].ai.Init(members[i].soldier, 1, 2);
    // The maximum is 100 for each member, so the three stand at full, half and no health.
    members[i].ai.GetHealthController()->Initialize(members[i].ai, 100.0f, health[i]);
    members[i].soldier.m_pAI = &members[i].ai;
  }
  auto& buddies = Register(new hud::BuddyStatus(0x55));
  buddies.Initialize();

  struct Case {
    int squad;
    std::vector<float> offsets;
  } cases[] = {{1, {0.0f}}, {3, {-20.0f, 0.0f, 20.0f}}};
  for (const Case& c : cases) {
    // All members are taken out and the first few put back, so the markers follow the order of
    // joining. The last case leaves all three in the squad, which the colour check after the loop
    // needs.
    for (Member& m : members) tools::LedSquad::Remove(m.ai);
    for (int i = 0; i < c.squad; ++i) squad.Add(members[i].soldier, members[i].ai);
    buddies.Update(1.0f, nullptr);
    for (int i = 0; i < hud::BuddyStatus::kNumMarkers; ++i) {
      SpriteObject* marker = buddies.GetMarker(i);
      ASSERT_NE(marker, nullptr);
      // Every marker exists from Initialize on; those beyond the size of the squad are hidden, not
      // removed.
      EXPECT_EQ(marker->IsVisible(), i < c.squad) << c.squad << " " << i;
      if (i < c.squad) {
        // Markers are 20 apart and centred on 0: one sits at 0, three at -20, 0 and 20.
        EXPECT_EQ(marker->GetOffset().x, c.offsets[size_t(i)]) << c.squad << " " << i;
      }
    }
  }
  // Losing health first takes away green and blue, so half health gives 255, 127, 127, with 127.5
  // cut to 127. At zero the red is gone too and the marker is black. The alpha stays at 128
  // throughout.
  const CColor expected[3] = {{255, 255, 255, 128}, {255, 127, 127, 128}, {0, 0, 0, 128}};
  for (int i = 0; i < 3; ++i) {
    const CColor& colour = buddies.GetMarker(i)->GetColor();
    EXPECT_EQ((std::vector<int>{colour.r, colour.g, colour.b, colour.a}),
              (std::vector<int>{expected[i].r, expected[i].g, expected[i].b, expected[i].a}))
        << i;
  }
}

}  // namespace
