/*
 * Tests the HUD compass by adding beads, running updates and reading back the slots and the
 * sprites that show them. The fixture gives each test a compass 64 wide and a viewer at the
 * origin, and afterwards puts back the global team colour, squad, scene and game flags that a test
 * may have changed. Beads come from direct calls, or are made by Update itself from the player's
 * squad or the scene's avatars. Positions, flash times and colours are mostly checked after an
 * update, since that is when they reach the sprites.
 */
#include "userinterface/compass.h"

#include <cmath>
#include <memory>

#include "ai/soldierai.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "hud_fixture.h"
#include "object/soldierobject.h"
#include "player/playersquad.h"
#include "scene/scene.h"
#include "testing/ledsquad.h"
#include "userinterface/headsupdisplay.h"

namespace {

using hudtest::HudTest;

// An avatar that is its own scene node: it stands at a place, faces +y, and is on a team.
class CompassAvatar : public SceneNode, public IAvatarContext {
 public:
  // The node takes slot 0 of its transform before its position is set, as every node placed in
  // these tests does.
  CompassAvatar(const CVector3& at, int team) : m_team(team) {
    m_TMLocalToWorld.GetSlot(0);
    m_TMLocalToWorld.SetPos(at);
  }
  IAvatarContext* AsAvatarContext() override { return this; }
  SceneNode* GetSceneNode() override { return this; }
  // Both AsPlayer forms give null, so the compass has to learn team and bomb through the avatar
  // context alone.
  Player* AsPlayer() override { return nullptr; }
  const Player* AsPlayer() const override { return nullptr; }
  int GetTeam() const override { return m_team; }
  int GetTeamEnum() const override { return m_team; }
  bool HasBomb() override { return m_bomb; }
  float GetHealth() const override { return 1.0f; }
  float GetHealthMax() const override { return 1.0f; }
  bool SetHealth(float) override { return false; }
  int m_team;
  bool m_bomb = false;
};

class CompassTest : public HudTest {
 protected:
  static constexpr float kCompassWidth = 64.0f;
  // No bead art: the ring lies half the compass width out.
  static constexpr float kCompassRing = kCompassWidth * 0.5f;

  // Starts in single player; the multiplayer test sets its own game flags. The colour of team 1 is
  // global and is overwritten by that test, so it is kept here for TearDown.
  void SetUp() override {
    HudTest::SetUp();
    g_GameSettings.SetMultiplayer(false);
    m_compass.SetSize(int(kCompassWidth), int(kCompassWidth));
    m_savedTeamColour = MPUtilities::GetTeamColor(1);
  }
  // Global state is put back before the base fixture is taken down, so no squad, avatar or game
  // flag reaches the next test.
  void TearDown() override {
    MPUtilities::SetTeamColor(1, m_savedTeamColour);
    PlayerSquad::Shutdown();
    CScene::Reset();
    g_GameSettings.Core()->m_gameFlags = 0;
    HudTest::TearDown();
  }

  // Time is counted in units of 1/59.94 second, so the default step of 1 is one frame and a flash
  // of one second lasts 59.94.
  void Frame(float dt = 1.0f) { m_compass.Update(dt, &m_viewer); }
  // Dereferences without a check: the slot must hold a bead, so a slot from FindBeadByCRC that may
  // be -1 has to be tested first.
  const hud::CompassBead& Bead(int slot) const { return *m_compass.GetBead(slot); }

  hud::Compass m_compass{7};
  CompassAvatar m_viewer{CVector3(0.0f, 0.0f, 0.0f), 1};
  SMPColor m_savedTeamColour{};
};

// Art is put in two frames of the slot's sprite, the bead is removed, and a bead of kind 11
// follows it into the slot. Every frame must then be empty, or the new bead would show the old
// one's picture.
TEST_F(CompassTest, ABeadOfAnUnknownKindKeepsNoArtOfTheSlotsLastBead) {
  const std::unique_ptr<CSprite> picture = hudtest::WhitePicture();
  const hud::SpriteElement art{picture.get(), 0.0f, 0.0f, 1.0f, 1.0f};
  const int slot = m_compass.AddCompassBead(0x70, 1, CVector3(0.0f, 30.0f, 0.0f), 0, nullptr);
  SpriteObject& sprite = *m_compass.GetBeadObject(slot);
  sprite.AddSprite(art, 0);
  sprite.AddSprite(art, 1);
  m_compass.RemoveCompassBead(0x70);
  // The rest of the test proves something only if the new bead lands in the same slot, so this is
  // an ASSERT.
  ASSERT_EQ(m_compass.AddCompassBead(0x71, 11, CVector3(0.0f, 30.0f, 0.0f), 0, nullptr), slot);
  EXPECT_EQ(Bead(slot).kind, 11);
  for (unsigned frame = 0; frame < SpriteObject::kNumFrames; ++frame)
    EXPECT_EQ(sprite.GetSprite(frame).sprite, nullptr) << frame;
  EXPECT_FALSE(Bead(slot).directional);
}

// Screen y grows downward, so a bead ahead of the viewer has a negative y. The distance from the
// centre is the world distance divided by 20, at most 1, times the ring radius of 32.
TEST_F(CompassTest, ABeadLiesOnItsBearingInwardOfTheRingUntilTwentyUnits) {
  struct Case {
    CVector3 at;
    int kind;
    float x, y;  // offset in ring radii
    unsigned frame;
  } cases[] = {
      {{0.0f, 10.0f, 0.0f}, 1, 0.0f, -0.5f, 0},  // ahead, half way out
      {{0.0f, 20.0f, 0.0f}, 1, 0.0f, -1.0f, 1},  // on the ring, the far frame
      {{0.0f, 90.0f, 5.0f}, 2, 0.0f, -1.0f, 1},  {{0.0f, -30.0f, 0.0f}, 3, 0.0f, 1.0f, 1},  // straight behind: down
      {{10.0f, 0.0f, 0.0f}, 7, 0.5f, 0.0f, 0},                                              // to the right
      {{-40.0f, 0.0f, 0.0f}, 0, -1.0f, 0.0f, 0},  // left; a plain bead has one frame
  };
  // For the bead at (10, 0, 0), 10 / 20 gives 0.5, so it sits at x = 16, y = 0. At 90 units the
  // share stops at 1 and the bead stays on the ring at y = -32.
  for (const Case& c : cases) {
    const int slot = m_compass.AddCompassBead(0x100, c.kind, c.at, 0, nullptr);
    // The bead is removed at the end of each case, so each case starts with slot 0 free.
    ASSERT_EQ(slot, 0);
    Frame();
    const CVector3& offset = Bead(slot).offset;
    EXPECT_NEAR(offset.x, c.x * kCompassRing, 1e-3f) << c.at.x << "," << c.at.y;
    EXPECT_NEAR(offset.y, c.y * kCompassRing, 1e-3f) << c.at.x << "," << c.at.y;
    EXPECT_EQ(m_compass.GetBeadObject(slot)->GetOffset().y, offset.y) << "the slot sprite sits there";
    EXPECT_EQ(m_compass.GetBeadObject(slot)->GetFrame(), c.frame) << c.at.y;
    m_compass.RemoveCompassBead(0x100);
  }
}

// Ids 100 to 149 fill slots 0 to 49 in order, which is why id 149 is looked for in slot 49 and
// removing id 103 frees slot 3.
TEST_F(CompassTest, FiftyBeadsFitAndTheFiftyFirstIsRefused) {
  const CVector3 where(1.0f, 2.0f, 3.0f);
  for (int i = 0; i < hud::Compass::kNumBeads; ++i)
    EXPECT_EQ(m_compass.AddCompassBead(100 + i, 1, where, 0, nullptr), i);
  EXPECT_EQ(m_compass.AddCompassBead(999, 1, where, 0, nullptr), -1);
  EXPECT_EQ(m_compass.GetNumBeads(), hud::Compass::kNumBeads) << "the fifty stay";
  EXPECT_EQ(m_compass.FindBeadByCRC(149), 49);
  m_compass.RemoveCompassBead(103);
  m_compass.RemoveCompassBead(12345);  // not shown: nothing
  // Slot 3 is the only free one, so the id refused a moment ago now fits there, and the other
  // beads keep their slots.
  EXPECT_EQ(m_compass.AddCompassBead(999, 2, where, 0, nullptr), 3) << "the freed slot";
  EXPECT_EQ(Bead(3).id, 999u);
  EXPECT_NE(m_compass.GetBeadObject(49), nullptr);
  EXPECT_EQ(m_compass.GetBeadObject(-1), nullptr) << "the -1 of a refused bead";
  EXPECT_EQ(m_compass.GetBeadObject(hud::Compass::kNumBeads), nullptr);
}

TEST_F(CompassTest, ANegativeKindIsRefusedAndTakesNoSlot) {
  EXPECT_EQ(m_compass.AddCompassBead(0x55, -1, CVector3(0.0f, 5.0f, 0.0f), 0, nullptr), -1);
  EXPECT_EQ(m_compass.GetNumBeads(), 0);
  // Slot 0 goes to the next valid bead, which shows that the refused one left nothing behind.
  EXPECT_EQ(m_compass.AddCompassBead(0x66, 2, CVector3(0.0f, 5.0f, 0.0f), 0, nullptr), 0);
  EXPECT_EQ(m_compass.FindBeadByCRC(0x55), -1);
}

TEST_F(CompassTest, TheSameIdAndKindKeepsItsSlotAndFlashAnotherKindStartsAgain) {
  const CVector3 where(0.0f, 5.0f, 0.0f);
  // This bead holds slot 0, so the bead under test sits in slot 1 and a move to another slot would
  // be noticed.
  m_compass.AddCompassBead(0x10, 7, where, 0, nullptr);
  ASSERT_EQ(m_compass.AddCompassBead(0x20, 1, where, 0, nullptr), 1);
  EXPECT_TRUE(Bead(1).flashing) << "a new primary bead flashes";
  // Nine seconds at 59.94 units each make 539.46.
  EXPECT_NEAR(Bead(1).flashDuration, 9.0f * 59.94f, 1e-2f);
  for (int i = 0; i < 10; ++i) Frame();
  // Same id and kind: only the position is taken over. The flash keeps the 10 units it has run, so
  // a caller may add the bead again every frame without restarting it.
  EXPECT_EQ(m_compass.AddCompassBead(0x20, 1, CVector3(3.0f, 3.0f, 0.0f), 0, nullptr), 1);
  EXPECT_EQ(m_compass.GetNumBeads(), 2);
  EXPECT_FLOAT_EQ(Bead(1).flashElapsed, 10.0f) << "the flash runs on";
  EXPECT_EQ(Bead(1).position.x, 3.0f);

  EXPECT_EQ(m_compass.AddCompassBead(0x20, 4, where, 0, nullptr), 1) << "another kind: the same slot, new";
  EXPECT_EQ(m_compass.GetNumBeads(), 2);
  EXPECT_FLOAT_EQ(Bead(1).flashElapsed, 0.0f);
  // Kind 4 flashes for four seconds, 239.76 units, in place of kind 1's nine.
  EXPECT_NEAR(Bead(1).flashDuration, 4.0f * 59.94f, 1e-2f);
  EXPECT_FALSE(Bead(1).directional);
}

TEST_F(CompassTest, AFlashEndsStopsOrRunsUntilStopped) {
  m_compass.AddCompassBead(0x30, 7, CVector3(0.0f, 5.0f, 0.0f), 0, nullptr);
  // FlashBead gives 1 when the id is shown and 0 when it is not. After 59 frames the flash has run
  // 59 of its 59.94 units and is still on; the 60th frame takes it past the end.
  EXPECT_EQ(m_compass.FlashBead(0x30, 1.0f, 0.5f, CColor{1, 2, 3, 255}), 1);
  for (int i = 0; i < 59; ++i) Frame();
  EXPECT_TRUE(Bead(0).flashing);
  Frame();
  EXPECT_FALSE(Bead(0).flashing) << "over after a second";

  m_compass.FlashBead(0x30, -1.0f, 0.5f, CColor{1, 2, 3, 255});
  for (int i = 0; i < 1000; ++i) Frame();
  EXPECT_TRUE(Bead(0).flashing) << "a negative duration does not end";
  // A duration of 0 stops even an endless flash at once, without waiting for an update.
  EXPECT_EQ(m_compass.FlashBead(0x30, 0.0f, 0.5f, CColor{}), 1);
  EXPECT_FALSE(Bead(0).flashing);
  EXPECT_EQ(m_compass.FlashBead(0x31, 1.0f, 0.5f, CColor{}), 0);
}

TEST_F(CompassTest, AFlashingBeadPulsesTheFlashColourAndAStillOneTakesTheCompassAlpha) {
  m_compass.SetAlpha(128);
  m_compass.AddCompassBead(0x40, 7, CVector3(0.0f, 5.0f, 0.0f), 0, nullptr);
  Frame();
  // Kind 7 does not start with a flash, so it shows the neutral colour with the compass alpha in
  // place of its own.
  EXPECT_EQ(m_compass.GetBeadObject(0)->GetColor().g, hud::NeutralBeadColor.g);
  EXPECT_EQ(m_compass.GetBeadObject(0)->GetColor().a, 128);
  // A quarter period in: the pulse is at its height.
  m_compass.FlashBead(0x40, -1.0f, 1.0f, CColor{10, 20, 30, 255});
  // Fifteen steps of 59.94 / 60 add up to 14.985 units, a quarter of the 59.94 in a one-second
  // period. The flash colour's alpha of 255 is then scaled by the compass alpha, giving about 128.
  for (int i = 0; i < 15; ++i) Frame(59.94f / 60.0f);
  const CColor c = m_compass.GetBeadObject(0)->GetColor();
  EXPECT_EQ(c.r, 10);
  EXPECT_NEAR(c.a, 128, 1);
}

// The left and right beads are found by their fixed ids, not by kind: they are added here as kinds
// 1 and 7 and both go. Bead 0x71 keeps slot 3, as the slots in use are not moved together when
// others are freed.
TEST_F(CompassTest, APrimaryBeadTakesItsLeftAndRightBeadsAlong) {
  const CVector3 where(0.0f, 5.0f, 0.0f);
  m_compass.AddCompassBead(0x70, 1, where, 0, nullptr);
  m_compass.AddCompassBead(hud::PrimaryLeftBeadCRC, 1, where, 0, nullptr);
  m_compass.AddCompassBead(hud::PrimaryRightBeadCRC, 7, where, 0, nullptr);
  m_compass.AddCompassBead(0x71, 2, where, 0, nullptr);
  m_compass.RemoveCompassBead(0x70);
  EXPECT_EQ(m_compass.GetNumBeads(), 1);
  EXPECT_EQ(m_compass.FindBeadByCRC(0x71), 3);
}

TEST_F(CompassTest, AFollowedNodeMovesTheBeadUntilItGoes) {
  auto node = std::make_unique<SceneNode>();
  node->m_TMLocalToWorld.GetSlot(0);
  node->m_TMLocalToWorld.SetPos(CVector3(0.0f, 10.0f, 0.0f));
  // The position passed in is only a start; the first update replaces it with the node's own.
  m_compass.AddCompassBead(0x80, 7, CVector3(0.0f, 0.0f, 0.0f), 0, node.get());
  Frame();
  EXPECT_EQ(Bead(0).position.y, 10.0f);
  node->m_TMLocalToWorld.SetPos(CVector3(0.0f, 12.0f, 0.0f));
  Frame();
  // The node is destroyed while the bead still follows it. The bead's reference must read null
  // from then on, and its position must stay at y = 12 from the frame before.
  node.reset();
  Frame();
  EXPECT_EQ(Bead(0).tracked.Get(), nullptr);
  EXPECT_EQ(Bead(0).position.y, 12.0f) << "the last place is kept";
}

TEST_F(CompassTest, TheHeightArrowShowsOnlyForFlagBeadsCloseAboveOrBelow) {
  CHeadsUpDisplay hud;
  // The HUD is made the active one for this test and cleared again at the end, because it is a
  // local object and the pointer would outlive it.
  CHeadsUpDisplay::ms_pActiveHUD = &hud;
  auto* compass = new hud::Compass(7);
  compass->SetSize(64, 64);
  auto* beads = new SpriteObject(hud::Compass::kBeadParentId);
  auto* arrow = new SpriteObject(hud::Compass::kHeightArrowId);
  hud.AddHudObject(compass, HudManager::HUD_MODE_NORMAL);
  hud.AddHudObject(beads, HudManager::HUD_MODE_NORMAL);
  hud.AddHudObject(arrow, HudManager::HUD_MODE_NORMAL);
  // Initialize comes after all three objects are in the HUD, since it links the compass to the
  // others: the bead sprites must have the bead parent as their parent afterwards.
  compass->Initialize(hud.GetHudManager());
  EXPECT_EQ(compass->GetBeadObject(0)->GetParent(), beads);

  struct Case {
    int kind;
    CVector3 at;
    bool shown;
    float rotation;
  } cases[] = {
      // The kind-1 bead takes the slot a kind-5 bead with an arrow just left.
      {5, {1.0f, 1.0f, 3.0f}, true, 0.0f},         {1, {0.0f, 1.0f, 9.0f}, false, 0.0f},
      {6, {0.0f, 4.0f, -3.0f}, true, 3.14159265f}, {7, {0.0f, 2.0f, 2.0f}, false, 0.0f},
      {7, {6.0f, 0.0f, 9.0f}, false, 0.0f},
  };
  // The viewer stands at height 0, so z is the height difference. At (1, 1, 3) the bead is 3 above
  // and about 1.4 away sideways, and the arrow shows unrotated; at z = -3 it is turned by pi to
  // point down. The last two cases stay hidden: one is only 2 above, the other is 9 above but 6
  // away sideways.
  for (const Case& c : cases) {
    compass->AddCompassBead(0x90, c.kind, c.at, 0, nullptr);
    compass->Update(1.0f, &m_viewer);
    EXPECT_EQ(arrow->IsVisible(), c.shown) << c.kind << " at " << c.at.z;
    // Rotation is compared only for a visible arrow; a hidden one may keep whatever angle it had.
    if (c.shown) {
      EXPECT_NEAR(arrow->GetRotation(), c.rotation, 1e-5f);
    }
    compass->RemoveCompassBead(0x90);
  }

  // A bead whose kind changes from 5 to 1 in place loses the arrow it had.
  compass->AddCompassBead(0x91, 5, CVector3(1.0f, 1.0f, 3.0f), 0, nullptr);
  compass->Update(1.0f, &m_viewer);
  ASSERT_TRUE(arrow->IsVisible());
  // Adding the same id with another kind reuses the slot without a removal, so the arrow has to be
  // dropped on this path too.
  compass->AddCompassBead(0x91, 1, CVector3(1.0f, 1.0f, 3.0f), 0, nullptr);
  compass->Update(1.0f, &m_viewer);
  EXPECT_FALSE(arrow->IsVisible());
  CHeadsUpDisplay::ms_pActiveHUD = nullptr;
}

TEST_F(CompassTest, TheSquadIsRebuiltWhenItShrinksAndColouredByHealth) {
  struct Member {
    CSoldierObject soldier{nullptr};
    SoldierAI ai;
  };
  tools::LedSquad squad;
  Member members[4];
  // Out of a maximum of 100, these four values fall into the high, medium, low and dead colours in
  // that order.
  const float health[4] = {90.0f, 50.0f, 10.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    members[i].ai.Init(members[i].soldier, 1, 2);
    members[i].ai.GetHealthController()->Initialize(members[i].ai, 100.0f, health[i]);
    // Soldier and AI refer to each other: Init gave the AI its soldier, and this line gives the
    // soldier its AI.
    members[i].soldier.m_pAI = &members[i].ai;
    members[i].soldier.m_TMLocalToWorld.GetSlot(0);
    members[i].soldier.m_TMLocalToWorld.SetPos(CVector3(float(i), 5.0f, 0.0f));
    squad.Add(members[i].soldier, members[i].ai);
  }
  squad.Lead();
  Frame();
  ASSERT_EQ(m_compass.GetNumBeads(), 4);
  const CColor expected[4] = {hud::PlayerSquadMemberBeadColorHigh, hud::PlayerSquadMemberBeadColorMedium,
                              hud::PlayerSquadMemberBeadColorLow, hud::DeadPlayerSquadMemberBeadColor};
  for (int i = 0; i < 4; ++i) {
    const hud::CompassBead& bead = Bead(m_compass.FindBeadByCRC(hud::SquadMemberCRCArray[i]));
    // The three living members are kind 8; the dead one is kind 9.
    EXPECT_EQ(bead.kind, i < 3 ? 8 : 9) << i;
    EXPECT_EQ(bead.colour.r, expected[i].r) << i;
    EXPECT_EQ(bead.colour.g, expected[i].g) << i;
  }

  // The squad loses its last member: every squad bead goes, three come back in the same frame.
  tools::LedSquad::Remove(members[3].ai);
  Frame();
  EXPECT_EQ(m_compass.GetNumBeads(), 3);
  EXPECT_EQ(m_compass.FindBeadByCRC(hud::SquadMemberCRCArray[3]), -1);
  // The rebuild fills the slots from 0 again, so the three members take 0 to 2 and the next bead
  // gets 3.
  EXPECT_EQ(m_compass.FindBeadByCRC(hud::SquadMemberCRCArray[0]), 0);
  m_compass.AddCompassBead(0xabc, 7, CVector3(0.0f, 5.0f, 0.0f), 0, nullptr);
  EXPECT_EQ(m_compass.FindBeadByCRC(0xabc), 3) << "the slot left free";
}

TEST_F(CompassTest, InMultiplayerTeammatesShowInTheTeamColourAndEnemiesOnlyWithTheBomb) {
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer | SCoreGameSettings::kTeamGame;
  MPUtilities::SetTeamColor(1, SMPColor{11, 22, 33, 255});
  CompassAvatar mate(CVector3(0.0f, 5.0f, 0.0f), 1);
  CompassAvatar enemy(CVector3(5.0f, 0.0f, 0.0f), 2);
  CompassAvatar bomber(CVector3(-5.0f, 0.0f, 0.0f), 2);
  bomber.m_bomb = true;
  for (SceneNode* node : {static_cast<SceneNode*>(&m_viewer), static_cast<SceneNode*>(&mate),
                          static_cast<SceneNode*>(&enemy), static_cast<SceneNode*>(&bomber)})
    CScene::AddAvatar(node);
  Frame();
  Frame();  // the viewer's team is known from the first frame on
  // A bead's id is the low 32 bits of the avatar context's address. The parameter type matters:
  // CompassAvatar has two bases, and the address of its IAvatarContext part can differ from that
  // of the object itself.
  const auto beadOf = [&](const IAvatarContext* a) {
    return m_compass.FindBeadByCRC(uint32_t(reinterpret_cast<uintptr_t>(a)));
  };
  // Four avatars give two beads: the viewer has none of its own, the plain enemy stays hidden, and
  // the teammate and the bomb carrier are shown.
  EXPECT_EQ(m_compass.GetNumBeads(), 2);
  EXPECT_EQ(beadOf(&m_viewer), -1);
  EXPECT_EQ(beadOf(&enemy), -1);
  ASSERT_NE(beadOf(&mate), -1);
  EXPECT_EQ(Bead(beadOf(&mate)).kind, 0);
  EXPECT_EQ(Bead(beadOf(&mate)).colour.g, 22);
  ASSERT_NE(beadOf(&bomber), -1);
  EXPECT_EQ(Bead(beadOf(&bomber)).colour.r, hud::SpecialPlayerBeadColor.r);
  EXPECT_EQ(Bead(beadOf(&bomber)).colour.b, hud::SpecialPlayerBeadColor.b);

  // An avatar's bead is judged anew in each update, so losing the bomb must take the bead away
  // within one frame.
  bomber.m_bomb = false;
  Frame();
  EXPECT_EQ(beadOf(&bomber), -1) << "the bomb dropped: an enemy again";
  CScene::Reset();  // before the avatars go
}

}  // namespace
