// The pad controller: scripted pads read through g_inputMgr turn into calls on a player that
// records them.
#include "input/playercontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ai_script/bsobject.h"
#include "corelib/pad.h"
#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "object/wheeledvehicle.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scriptedpads_fixture.h"
#include "weapons/weapon.h"
#include "writers/controllerconfig.h"

namespace {

constexpr uint32_t kPadMelee = 0xF1D943E1;
constexpr uint32_t kPadLeftTrigger = 0x686E96CB;
constexpr uint32_t kRightTrigger = 0x9261ABA8;
constexpr uint32_t kPadButtonA = 0x2DAF98D3;
constexpr uint32_t kPadDPadLeft = 0xD45E231B;  // a D-pad key: not allowed while a scope is raised

// A campaign player that records the avatar calls the controller makes.
class RecordingPlayer : public PlayerSP {
 public:
  void ShootWeapon() override { calls.push_back("shoot"); }
  void MeleeAttack() override { calls.push_back("melee"); }
  void ActivateMedkit() override { calls.push_back("medkit"); }
  void SwitchWeapon() override { calls.push_back("switch"); }
  void SwitchGrenade(GRENADE_TYPES) override { calls.push_back("grenade"); }
  void ReloadWeapon() override { calls.push_back("reload"); }
  // The squad button's held and pressed states, as the controller hands them over.
  void SetSquadCommand(unsigned held, unsigned pressed) override { squadStates.push_back({held, pressed}); }
  std::vector<std::string> calls;
  struct SquadState {
    unsigned held, pressed;
  };
  std::vector<SquadState> squadStates;
};

class PadController : public ScriptedPadsTest {
 protected:
  void SetUp() override {
    ScriptedPadsTest::SetUp();
    // The configuration's choice and the look options read the settings.
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    g_inputMgr.Init();
    g_inputMgr.SetController(0, 0);
    g_inputMgr.SetKeymap(0, g_keymap);
  }
  void TearDown() override {
    m_player.SetCurrentPlayerWeapon(nullptr);
    g_inputMgr.Unload();
    g_inputMgr.SetController(0, CInputManager::kNoPort);
    g_inputMgr.Reset();
    // The global manager lives on: its handlers leave the registry, where the first to register
    // a type keeps it, so a later suite's own manager gets its resources.
    Velmora::ResourceManager::Unregister(g_inputMgr.GetInputResourceHandler());
    Velmora::ResourceManager::Unregister(g_inputMgr.GetControlTuningHandler());
    ScriptedPadsTest::TearDown();
  }
  // The controller for device 0, made once the configurations it selects from are read.
  CPlayerController& Controller() {
    if (m_player.GetNumControllers() == 0) m_player.AddController(new CPlayerController(0));
    return *static_cast<CPlayerController*>(m_player.GetController(0));
  }
  // One frame with port 0 holding the state: the pads latch, then the player's update runs its
  // controllers.
  void Frame(const std::string& state) {
    ASSERT_TRUE(PADHostLoadInputText("0 0 " + state + "\n", nullptr));
    VIWaitForRetrace();
    g_inputMgr.Update(1.0f);
    Controller();
    m_player.BeginUpdate(1.0f);
  }

  RecordingPlayer m_player;
};

// The C-stick looks (its Y reads negative pushed up), the main stick moves; inverted look
// turns the pitch over.
TEST_F(PadController, SticksGiveLookAndMoveInput) {
  const struct {
    const char* state;
    bool invert;
    float pitch, yaw, forward, strafe;
  } cases[] = {
      {"none", false, 0.0f, 0.0f, 0.0f, 0.0f},         {"cstick=0,127", false, 1.0f, 0.0f, 0.0f, 0.0f},
      {"cstick=0,127", true, -1.0f, 0.0f, 0.0f, 0.0f}, {"cstick=-128,0", true, 0.0f, 1.0f, 0.0f, 0.0f},
      {"stick=0,127", false, 0.0f, 0.0f, 1.0f, 0.0f},  {"stick=-128,0 cstick=127,0", true, 0.0f, -1.0f, 0.0f, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + (c.invert ? " inverted" : ""));
    g_GameSettings.GetProfile()->m_options.m_invertLook = c.invert ? 1 : 0;
    Frame(c.state);
    EXPECT_FLOAT_EQ(m_player.GetTurnInput()[0], c.pitch);
    EXPECT_FLOAT_EQ(m_player.GetTurnInput()[1], c.yaw);
    EXPECT_FLOAT_EQ(Controller().GetLastPitchInput(), c.pitch);
    EXPECT_FLOAT_EQ(Controller().GetLastYawInput(), c.yaw);
    EXPECT_EQ(m_player.IsEnabled(Player::AVATAR_TURNING), c.pitch != 0.0f || c.yaw != 0.0f);
    EXPECT_FLOAT_EQ(m_player.GetMoveInput()[0], c.forward);
    EXPECT_FLOAT_EQ(m_player.GetMoveInput()[1], c.strafe);
  }
  // A dead player's update reads no pad.
  m_player.ModifyHealth(-Player::kDefaultHealth);
  m_player.UpdateHealth(1.0f);  // the post-update notices the death
  Frame("cstick=0,127");
  EXPECT_FLOAT_EQ(m_player.GetTurnInput()[0], 0.0f);
}

// Stance-up (Y) while standing jumps for that frame and keeps the stance; crouched it stands
// up. Stance-down (X) crouches.
TEST_F(PadController, StanceUpWhileStandingIsAJump) {
  Frame("y");
  EXPECT_FLOAT_EQ(m_player.GetMoveInput()[2], 1.0f);
  EXPECT_EQ(m_player.GetStance(), Player::STANCE_STANDING);
  Frame("y");  // still held: an edge event fires once per press
  EXPECT_FLOAT_EQ(m_player.GetMoveInput()[2], 0.0f);

  Frame("x");
  EXPECT_EQ(m_player.GetStance(), Player::STANCE_CROUCHED);
  Frame("y");
  EXPECT_FLOAT_EQ(m_player.GetMoveInput()[2], 0.0f);
  EXPECT_EQ(m_player.GetStance(), Player::STANCE_STANDING);
}

// With a telescopic scope raised (aim held on the left trigger) the controls run in mode 1:
// a melee on the D-pad does nothing while a shoot on the right trigger still fires. Without
// the scope both work.
TEST_F(PadController, ARaisedScopeSilencesTheDPadBindings) {
  Read({tools::ControllerConfigResource(
      {1, 0, {{kActionAim, kPadLeftTrigger}, {kActionShoot, kRightTrigger}, {kPadMelee, kPadDPadLeft}}})});
  WeaponProperties rifle;
  rifle.m_kindCrc = 0x985ed31c;  // a firearm: the sights of a weapon of no kind stay down
  CWeapon::InitStruct init{0, &rifle, nullptr, 0};
  CWeapon gun(init);
  PlayerWeaponObject weapon;
  weapon.SetWeapon(&gun);
  weapon.m_ready = 1;
  m_player.SetCurrentPlayerWeapon(&weapon);
  const struct {
    int32_t sight;
    std::vector<std::string> calls;
  } cases[] = {
      {PlayerWeaponObject::kTelescopicSight, {"shoot"}},
      {0, {"shoot", "melee"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sight);
    weapon.m_sightType = c.sight;
    Frame("none");
    m_player.calls.clear();
    Frame("lt=255 r left");
    EXPECT_TRUE(m_player.AreSightsRaised());
    EXPECT_EQ(m_player.calls, c.calls);
  }
  m_player.SetCurrentPlayerWeapon(nullptr);
}

TEST_F(PadController, TheSquadCommandRunsEveryFrameInSinglePlayer) {
  for (int i = 0; i < 3; ++i) Frame("none");
  ASSERT_EQ(m_player.squadStates.size(), 3u);
  EXPECT_EQ(m_player.squadStates.back().held, 0u);
  EXPECT_EQ(m_player.squadStates.back().pressed, 0u);
  Frame("z");
  ASSERT_EQ(m_player.squadStates.size(), 4u);
  EXPECT_NE(m_player.squadStates.back().held, 0u);
  EXPECT_TRUE(m_player.calls.empty());
}

// Yaw held beyond 0.95 counts up in seconds; the flag rises once the count passes the tuning's
// turn acceleration time (0.3333 s: the 20th frame) and drops at once below 0.95.
TEST_F(PadController, FullDeflectionRisesAfterTheRampTime) {
  for (int frame = 1; frame <= 19; ++frame) Frame("cstick=127,0");
  EXPECT_FALSE(Controller().IsFullyDeflected());
  EXPECT_NEAR(Controller().GetFullDeflectionTime(), 19 * 0.016683351f, 1e-5f);
  Frame("cstick=127,0");
  EXPECT_TRUE(Controller().IsFullyDeflected());
  Frame("cstick=40,0");
  EXPECT_LT(std::fabs(m_player.GetTurnInput()[1]), CPlayerController::kFullDeflection);
  EXPECT_FALSE(Controller().IsFullyDeflected());
  EXPECT_EQ(Controller().GetFullDeflectionTime(), 0.0f);

  g_playerTuning.m_turnAccelerationTime = 0.05f;  // read at each frame: three frames now
  for (int frame = 1; frame <= 3; ++frame) Frame("cstick=-128,0");
  EXPECT_TRUE(Controller().IsFullyDeflected());
}

// The device's configuration comes from its multiplayer slot in a multiplayer game, else from
// the profile.
TEST_F(PadController, TheConfigurationFollowsTheSlotOrTheProfile) {
  Read({tools::ControllerConfigResource({10, 0, {{kActionAim, kPadLeftTrigger}}}),
        tools::ControllerConfigResource({11, 1, {{kActionAim, kPadButtonA}}})});
  g_inputMgr.SetController(1, 1);
  const struct {
    bool multiplayer;
    int profileConfig, slotConfig, device;
    int32_t resource;
  } cases[] = {{false, 1, 0, 0, 11}, {false, 0, 1, 0, 10}, {true, 0, 1, 1, 11}, {true, 1, 0, 1, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.multiplayer ? "multiplayer" : "single player");
    g_GameSettings.SetMultiplayer(c.multiplayer);
    g_GameSettings.GetProfile()->m_controllerConfig = uint8_t(c.profileConfig);
    g_GameSettings.SetMPControllerConfig(c.device, c.slotConfig);
    CPlayerController controller(c.device);
    EXPECT_EQ(controller.GetControllerID(), c.device);
    const CGameControllerDef* def = g_inputMgr.GetCurrentControllerDefinition(c.device);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->m_resource, c.resource);
  }
  g_inputMgr.SetController(1, CInputManager::kNoPort);
}

// The action in focus sees the use button's level every frame (event 210): a demolition charge
// hears 76 while it is held and 77 once let go; the action button itself (event 18, the same key)
// fires once per press.
TEST_F(PadController, TheContextActionSeesHowLongTheButtonIsHeld) {
  struct Heard : StateMachines {
    Heard() : StateMachines("Charge") {}
    bool TriggerEvent(uint32_t id, void* /*data*/, BSObject* /*other*/, BSObject* /*self*/) override {
      ids.push_back(int(id));
      return true;
    }
    std::vector<int> ids;
  } heard;
  BSObject charge;
  charge.m_pStateMachines = &heard;
  Frame("none");  // no action in focus: nothing to tell
  CSAEntry action;
  action.Clear();
  action.m_id = 1;
  action.m_type = CSAEntry::CSA_DEMO_CHARGE;
  action.m_pNotify = &charge;
  ASSERT_TRUE(m_player.AddCSA(&action));
  m_player.ClearScriptEvents();
  for (const char* state : {"a", "a", "a", "none"}) Frame(state);
  EXPECT_EQ(heard.ids, (std::vector<int>{CSAEntry::kEventInputHeld, CSAEntry::kEventInputHeld,
                                         CSAEntry::kEventInputHeld, CSAEntry::kEventInputReleased}));
  const auto& events = m_player.GetScriptEvents();
  EXPECT_EQ(std::count(events.begin(), events.end(), 11), 1) << "one use per press";
  m_player.RemoveCSA(1);
}

// A vehicle that inherited the controller gets nothing from it; the player gets it back.
TEST_F(PadController, AControllerOnAVehicleDoesNothing) {
  Controller();
  CWheeledVehicle vehicle;
  vehicle.RemoveController(vehicle.GetController(0));  // its own pad controller
  vehicle.InheritControllers(&m_player);
  ASSERT_NE(vehicle.GetController(0), nullptr);
  ASSERT_TRUE(PADHostLoadInputText("0 0 stick=0,127 r\n", nullptr));
  VIWaitForRetrace();
  g_inputMgr.Update(1.0f);
  vehicle.PreUpdateControllers(1.0f);
  vehicle.GetController(0)->PreUpdate(nullptr, 1.0f);
  EXPECT_FLOAT_EQ(m_player.GetMoveInput()[0], 0.0f);
  EXPECT_TRUE(m_player.calls.empty());
  m_player.InheritControllers(&vehicle);
  m_player.BeginUpdate(1.0f);
  EXPECT_FLOAT_EQ(m_player.GetMoveInput()[0], 1.0f);
  EXPECT_EQ(m_player.calls, (std::vector<std::string>{"shoot"}));
}

}  // namespace
