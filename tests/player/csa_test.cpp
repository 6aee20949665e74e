// Context-sensitive actions: which offer is in focus, what the action button does, the player's
// own offers (throw a grenade back, heal an ally) and what their handlers do.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai_script/bsobject.h"
#include "input/controllerdef.h"
#include "input/inputmanager.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "tests/ai/brain_fixture.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"

namespace {

// The script object of an offer: the events it hears, in order.
struct CsaHeard : StateMachines {
  // Hooks the recorder into its own object, so an offer whose m_pNotify points at that object
  // delivers its events to TriggerEvent below.
  CsaHeard() : StateMachines("Offer") { object.m_pStateMachines = this; }
  // Keeps the id alone and reports the event as handled; the order of ids is what the tests
  // compare.
  bool TriggerEvent(uint32_t id, void* /*data*/, BSObject* /*other*/, BSObject* /*self*/) override {
    ids.push_back(int(id));
    return true;
  }
  BSObject object;
  std::vector<int> ids;
};

// Clear() comes first because the remaining fields (cone, direction, notify object) are set by a
// test only when it needs them.
CSAEntry CsaAt(int32_t id, uint32_t priority, const CVector3& at, int type = 3) {
  CSAEntry entry;
  entry.Clear();
  entry.m_id = id;
  entry.m_priority = priority;
  entry.m_type = type;
  entry.m_position = at;
  return entry;
}

// Seen from the origin looking along +y.
TEST(CSAChoice, TheSmallestPriorityWinsThenTheOneNearerTheMiddleOfTheView) {
  // The cone cases depend on this viewpoint: from an offer at (0, 10, 0) the direction (0, -1, 0)
  // points back at the viewer, while (0, 1, 0) points away from him and leaves him outside the
  // cone.
  const CVector3 from(0.0f, 0.0f, 0.0f), forward(0.0f, 1.0f, 0.0f);
  struct Offer {
    uint32_t priority;
    CVector3 at;
    bool inFrontOnly;
    float cone;  // radians, 0 for none
    CVector3 direction{0, 0, 0};
  };
  // In the first case both offers have priority 3; (4, 10, 0) lies about 22 degrees off the
  // forward line and (0, 10, 0) right on it, so index 1 is expected although it was added later.
  const struct {
    const char* what;
    std::vector<Offer> offers;
    int chosen;  // index, -1 for none
  } cases[] = {
      {"equal priorities: nearer the middle", {{3, {4, 10, 0}, false, 0}, {3, {0, 10, 0}, false, 0}}, 1},
      {"a tie keeps the earlier slot", {{3, {0, 10, 0}, false, 0}, {3, {0, 5, 0}, false, 0}}, 0},
      {"priority 1 behind still wins", {{3, {0, 10, 0}, false, 0}, {1, {0, -5, 0}, false, 0}}, 1},
      {"unless in front only", {{3, {0, 10, 0}, false, 0}, {1, {0, -5, 0}, true, 0}}, 0},
      {"beyond priority 10 never", {{11, {0, 10, 0}, false, 0}}, -1},
      {"inside the cone opened towards the viewer", {{3, {0, 10, 0}, false, 0.5f, {0, -1, 0}}}, 0},
      {"outside it", {{3, {0, 10, 0}, false, 0.5f, {0, 1, 0}}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSAList list;
    for (size_t i = 0; i < c.offers.size(); ++i) {
      // Ids start at 1 so that 0 is free to mean that nothing was chosen.
      CSAEntry entry = CsaAt(int32_t(i + 1), c.offers[i].priority, c.offers[i].at);
      entry.m_inFrontOnly = c.offers[i].inFrontOnly;
      entry.m_coneAngle = c.offers[i].cone;
      entry.m_direction = c.offers[i].direction;
      ASSERT_TRUE(list.AddEntry(entry));
    }
    const CSAEntry* best = list.FindHighestPriorityEntry(from, forward);
    // Maps the expected index to an id: chosen 1 becomes id 2, and -1 becomes 0, which matches a
    // null result.
    EXPECT_EQ(best ? best->m_id : 0, c.chosen < 0 ? 0 : c.chosen + 1);
  }
}

// Marking and sweeping both work on one type. Ids 1 and 2 are marked, and adding id 2 again renews
// the existing entry instead of making a second one, hence the count of 2. Id 3 is of another type
// and survives without being renewed.
TEST(CSAChoice, OffersNotRenewedBetweenMarkingAndSweepingGo) {
  CSAList list;
  list.AddEntry(CsaAt(1, 8, {}, CSAEntry::CSA_DROPPED_WEAPON));
  list.AddEntry(CsaAt(2, 8, {}, CSAEntry::CSA_DROPPED_WEAPON));
  list.AddEntry(CsaAt(3, 8, {}, CSAEntry::CSA_MEDKIT));
  list.DirtyAllEntries(CSAEntry::CSA_DROPPED_WEAPON);
  list.AddEntry(CsaAt(2, 8, {}, CSAEntry::CSA_DROPPED_WEAPON));  // offered again
  list.RemoveDirtyEntries(CSAEntry::CSA_DROPPED_WEAPON);
  EXPECT_EQ(list.FindEntry(1), nullptr);
  EXPECT_NE(list.FindEntry(2), nullptr);
  EXPECT_NE(list.FindEntry(3), nullptr);
  EXPECT_EQ(list.GetCount(), 2);
}

// A player at the origin looking along +y (no camera: its own view), holding a rifle.
class CSAFocus : public ::testing::Test {
 protected:
  // The weapon has already been constructed when this runs, so these properties reach it only by
  // being read later through the pointer to m_props.
  void SetUp() override {
    m_props.m_kindCrc = 0x985ed31c;
    m_props.m_clipSize = 5;
    m_props.m_maxAmmo = 50;
    m_rifle.SetWeapon(&m_weapon);
    m_rifle.m_ready = m_rifle.m_switchReady = 1;
    m_player.AddWeaponObject(&m_rifle);
    m_player.SetCurrentPlayerWeapon(&m_rifle);
  }
  void TearDown() override {
    // The input manager is global: definitions allocated by one test would otherwise still be
    // there for the next.
    m_player.SetCurrentPlayerWeapon(nullptr);
    g_inputMgr.AllocateDefinitions(0);
  }
  int Posted(int event) const {
    int n = 0;
    for (int e : m_player.GetScriptEvents()) n += e == event;
    return n;
  }

  // The declaration order matters: m_init takes the address of m_props and m_weapon is built from
  // m_init. Destruction runs in reverse, so the player goes before the rifle and weapon he refers
  // to.
  WeaponProperties m_props;
  CWeapon::InitStruct m_init{0, &m_props, nullptr, 0};
  CWeapon m_weapon{m_init};
  PlayerWeaponObject m_rifle;
  PlayerSP m_player;
};

// Priority 2 takes the focus from the charge's 5, which sends the first event. Removing the better
// offer gives the focus back silently, so the death event is the second and last one heard.
TEST_F(CSAFocus, ADemolitionChargeHearsItLostTheFocusAndThePlayersDeath) {
  CsaHeard charge;
  CSAEntry offer = CsaAt(1, 5, {0, 5, 0}, CSAEntry::CSA_DEMO_CHARGE);
  offer.m_pNotify = &charge.object;
  m_player.AddCSA(&offer);
  ASSERT_NE(m_player.GetCSA(), nullptr);
  EXPECT_EQ(m_player.GetCSA()->m_id, 1);
  EXPECT_TRUE(charge.ids.empty()) << "keeping the focus tells nothing";
  CSAEntry better = CsaAt(2, 2, {0, 5, 0});
  m_player.AddCSA(&better);
  EXPECT_EQ(m_player.GetCSA()->m_id, 2);
  EXPECT_EQ(charge.ids, std::vector<int>({CSAEntry::kEventLostFocus}));
  m_player.RemoveCSA(2);
  EXPECT_EQ(m_player.GetCSA()->m_id, 1);
  m_player.NotifyCSAOfPlayerDeath();
  EXPECT_EQ(charge.ids, std::vector<int>({CSAEntry::kEventLostFocus, CSAEntry::kEventPlayerDied}));
}

TEST_F(CSAFocus, WithTheSightsRaisedOnlyAGrenadeThrowBackIsFocused) {
  CSAEntry door = CsaAt(1, 2, {0, 5, 0});
  m_player.AddCSA(&door);
  m_player.AimWeapon(255);
  ASSERT_TRUE(m_player.AreSightsRaised());
  // The door was not removed; raising the sights is enough to take it out of focus. This check
  // carries the rule, since the grenade's priority 1 would beat the door's 2 in any case.
  EXPECT_EQ(m_player.GetCSA(), nullptr);
  CSAEntry grenade = CsaAt(Player::kKickGrenadeCSAId, 1, {0, 5, 0}, CSAEntry::CSA_KICK_GRENADE);
  m_player.AddCSA(&grenade);
  ASSERT_NE(m_player.GetCSA(), nullptr);
  EXPECT_EQ(m_player.GetCSA()->m_id, Player::kKickGrenadeCSAId);
}

// The reload count accumulates over three presses: the first raises it to 1, and it must stay
// there when reload has its own binding and again when the press goes to the door, which posts
// event 11 instead.
TEST_F(CSAFocus, TheActionButtonUsesTheFocusOrElseReloadsUnlessReloadHasAKey) {
  m_player.ContextSensitiveAction();
  EXPECT_EQ(m_player.GetNumReloadsRequested(), 1) << "nothing in focus";
  EXPECT_EQ(Posted(11), 0);

  CGameControllerDef pad;
  pad.m_index = 0;
  // The keymap below is all zeros, so this field is what marks reload as bound.
  pad.m_reloadBound = 1;
  KEYMAP keymap[KEYMAP_PAIRS] = {};
  g_inputMgr.AllocateDefinitions(1);
  g_inputMgr._AddGameControllerDef(pad);
  g_inputMgr.SetKeymap(0, keymap);
  g_inputMgr.SetGameControllerConfiguration(0, 0);
  // Without a current definition the next press would merely repeat the first situation, so the
  // test stops here if the setup failed.
  ASSERT_NE(g_inputMgr.GetCurrentControllerDefinition(0), nullptr);
  m_player.ContextSensitiveAction();
  EXPECT_EQ(m_player.GetNumReloadsRequested(), 1) << "reload has a key of its own";

  CSAEntry door = CsaAt(1, 2, {0, 5, 0});
  m_player.AddCSA(&door);
  m_player.ContextSensitiveAction();
  EXPECT_EQ(Posted(11), 1);
  EXPECT_EQ(m_player.GetNumReloadsRequested(), 1);
}

TEST_F(CSAFocus, OnlyAGrenadeLyingStillIsOfferedAndThrownBack) {
  CThrownBullet grenade;
  CMatrix at;
  at.BuildTrans(CVector3(0.0f, 1.0f, 0.2f));
  grenade.SetTMLocalToWorld(at);
  grenade.SetVelocity(CVector3(0.05f, 0.0f, 0.0f));
  m_player.HitGrenade(&grenade);
  EXPECT_EQ(m_player.GetCSAList().FindEntry(Player::kKickGrenadeCSAId), nullptr) << "still rolling";
  grenade.SetVelocity(CVector3(0.0f, 0.0f, 0.0f));
  m_player.HitGrenade(&grenade);
  CSAEntry* offer = m_player.GetCSAList().FindEntry(Player::kKickGrenadeCSAId);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->m_priority, 1u);
  EXPECT_EQ(offer->GetNode(), &grenade);

  // It starts rolling before the button is pressed: nothing happens.
  grenade.SetVelocity(CVector3(0.0f, 0.06f, 0.0f));
  m_player.HandleKickGrenadeCSA(offer);
  EXPECT_NE(m_player.GetCSAList().FindEntry(Player::kKickGrenadeCSAId), nullptr);
  grenade.SetVelocity(CVector3(0.0f, 0.0f, 0.0f));
  // A successful throw removes the entry, so the offer pointer must not be used after this call.
  m_player.HandleKickGrenadeCSA(offer);
  EXPECT_EQ(m_player.GetCSAList().FindEntry(Player::kKickGrenadeCSAId), nullptr);
  CVector3 v;
  grenade.GetVelocity(v);
  // The tuning values are per second and in degrees. The factors are 1/59.94, giving units per
  // frame, and pi/180, giving radians.
  const float speed = g_playerTuning.m_grenadeKickSpeed * 0.016683351f;
  const float angle = g_playerTuning.m_grenadeKickAngle * 0.017453294f;
  EXPECT_NEAR(v.x, 0.0f, 1e-6f);
  // The throw follows the player's view along +y, with the speed split into a forward part
  // (cosine) and an upward part (sine).
  EXPECT_NEAR(v.y, speed * std::cos(angle), 1e-5f);
  EXPECT_NEAR(v.z, speed * std::sin(angle), 1e-5f);

  // Crouched, or the grenade out of reach in height: no offer.
  m_player.ChangeStance(Player::STANCE_CROUCHED, Player::STANCE_COLL_FORCE);
  m_player.HitGrenade(&grenade);
  EXPECT_EQ(m_player.GetCSAList().FindEntry(Player::kKickGrenadeCSAId), nullptr);
}

// A wounded ally 3 units ahead under the crosshair, his name tag fully shown.
class HealAlly : public aitest::BrainTest {
 protected:
  // The base fixture has to be set up first, as the soldier and his health come from it. Copying
  // his team to the player is what makes him an ally.
  void SetUp() override {
    aitest::BrainTest::SetUp();
    CMatrix at;
    at.BuildTrans(CVector3(0.0f, 3.0f, 0.0f));
    m_soldier.SetTMLocalToWorld(at);
    m_soldier.m_hudInfoAlpha = 255.0f;  // as the squad HUD leaves a tag faded in
    Health().ModifyHealth(-40.0f, m_ai);
    m_player.SetTeam(m_soldier.GetTargetableObject()->GetTargetTeam());
    m_player.AddMedkits(2);
    Aim(&m_soldier, 0.0f);
  }
  // The offset is a squared distance, so 0.25 means 0.5 off the centre; the last value matches the
  // 3 units at which the soldier stands.
  void Aim(SceneNode* node, float offCentreSq) { m_player.SetCrossHairTarget({node, offCentreSq, 3.0f}); }
  bool Offered() const { return m_player.GetCSAList().FindEntry(Player::kHealAllyCSAId) != nullptr; }
  // Frames of 1/59.94 s.
  void Seconds(float s) {
    // Rounds to the nearest whole frame: 0.9 s is 53.9, so 54 updates, and 0.2 s is 11.99, so 12.
    for (int i = 0; i < int(s * 59.94f + 0.5f); ++i) m_player.UpdateHealAllyCSA(1.0f);
  }

  PlayerSP m_player;
};

// Two runs of 54 frames off the centre would exceed a second together; the single centred frame
// between them restarts the time. The last 12 frames bring the second run to 66, about 1.1 s, and
// the offer lapses.
TEST_F(HealAlly, TheOfferOutlastsADriftOffTheCentreForASecond) {
  m_player.UpdateHealAllyCSA(1.0f);
  EXPECT_FALSE(Offered()) << "the crosshair just came to him";
  m_player.UpdateHealAllyCSA(1.0f);
  ASSERT_TRUE(Offered());
  Aim(&m_soldier, 0.25f);  // still on him, off the centre
  Seconds(0.9f);
  EXPECT_TRUE(Offered());
  Aim(&m_soldier, 0.0f);
  m_player.UpdateHealAllyCSA(1.0f);
  Aim(&m_soldier, 0.25f);
  Seconds(0.9f);
  EXPECT_TRUE(Offered()) << "back on the centre, the second starts again";
  Seconds(0.2f);
  EXPECT_FALSE(Offered());
}

TEST_F(HealAlly, ATagStillFadingInOffersNothing) {
  m_soldier.m_hudInfoAlpha = 252.0f;  // one fade step short of full
  Seconds(0.5f);
  EXPECT_FALSE(Offered());
  m_soldier.m_hudInfoAlpha = 255.0f;
  // One update is enough here, unlike when the crosshair has just arrived, because it was already
  // on him while the tag was fading in.
  m_player.UpdateHealAllyCSA(1.0f);
  EXPECT_TRUE(Offered());
}

// Losing the target altogether gets none of the second's grace that a drift off the centre has.
TEST_F(HealAlly, MovingTheCrosshairOffHimWithdrawsItAtOnceAndUsingItHealsHim) {
  m_player.UpdateHealAllyCSA(1.0f);
  m_player.UpdateHealAllyCSA(1.0f);
  ASSERT_TRUE(Offered());
  Aim(nullptr, 0.0f);
  m_player.UpdateHealAllyCSA(1.0f);
  EXPECT_FALSE(Offered());
  EXPECT_FALSE(m_player.IsHealAllyOffered());

  Aim(&m_soldier, 0.0f);
  m_player.UpdateHealAllyCSA(1.0f);
  // After the crosshair has been away, the offer again takes two updates on him to appear.
  m_player.UpdateHealAllyCSA(1.0f);
  CSAEntry* offer = m_player.GetCSAList().FindEntry(Player::kHealAllyCSAId);
  ASSERT_NE(offer, nullptr);
  m_player.HandleHealAllyCSA(offer);
  // One medkit restores all of the 40 points lost in SetUp and leaves 1 of the 2 carried.
  EXPECT_FLOAT_EQ(Health().GetHealth(), Health().GetMaxHealth());
  EXPECT_EQ(m_player.GetMedkitCount(), 1);
  EXPECT_FALSE(Offered());
  EXPECT_EQ(m_player.GetRallyModeManager().GetQueued(0), 10);
}

}  // namespace
