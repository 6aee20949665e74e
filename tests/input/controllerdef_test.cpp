// Controller configurations and stick tuning read from a resource stream, and what selecting a
// configuration does to a device's events.
#include "input/controllerdef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/pad.h"
#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"
#include "player/playertuning.h"
#include "scriptedpads_fixture.h"
#include "writers/controllerconfig.h"

namespace {

constexpr uint32_t kMelee = 0xF1D943E1;
constexpr uint32_t kLeftTrigger = 0x686E96CB;
constexpr uint32_t kButtonA = 0x2DAF98D3;
constexpr uint32_t kDPadLeft = 0xD45E231B;       // in the D-pad class
constexpr uint32_t kOtherDPadLeft = 0x9FD1327F;  // not in it
constexpr int kAimEvent = 23, kMeleeEvent = 27, kMeleeSlot = 10;

class Configurations : public ScriptedPadsTest {
 protected:
  void SetUp() override {
    ScriptedPadsTest::SetUp();
    g_GameSettings.SetMultiplayer(false);
    m_input = std::make_unique<CInputManager>();
    m_input->Init();
    m_input->SetController(0, 0);
    m_input->SetKeymap(0, g_keymap);
  }
  void TearDown() override {
    m_input.reset();
    ScriptedPadsTest::TearDown();
  }
  // Port 0 holds the state from the next frame on.
  void Hold(const std::string& state) {
    ASSERT_TRUE(PADHostLoadInputText("0 0 " + state + "\n", nullptr));
    VIWaitForRetrace();
    m_input->Update(1.0f);
  }
  static tools::StreamResource Config(uint32_t id, std::optional<int32_t> index, uint32_t aimKey, uint32_t meleeKey) {
    return tools::ControllerConfigResource({id, index, {{kActionAim, aimKey}, {kMelee, meleeKey}}});
  }

  std::unique_ptr<CInputManager> m_input;
};

// Aim on the left trigger is analog; on A it is a button and the definition says aim toggles.
// Melee on the D-pad key of the D-pad class is off in mode 1 (a raised scope); on the other
// D-pad-left key it works in both modes.
TEST_F(Configurations, BindingsFollowTheSelectedConfiguration) {
  Read({Config(7, 0, kLeftTrigger, kDPadLeft), Config(8, 1, kButtonA, kOtherDPadLeft)});
  ASSERT_EQ(m_input->GetNumDefinitions(), 2);
  const struct {
    int configuration;
    const char* state;
    bool aimAnalog;
    int aim;
    int32_t digitalAim;
    int meleeMode0, meleeMode1;
  } cases[] = {
      {0, "lt=130 LEFT", true, 100, 0, 1, 0},
      {0, "A", true, 0, 0, 0, 0},
      {1, "A LEFT", false, 1, 1, 1, 1},
      {1, "lt=130", false, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.configuration) + " " + c.state);
    m_input->SetGameControllerConfiguration(c.configuration, 0);
    const CGameControllerDef* def = m_input->GetCurrentControllerDefinition(0);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->m_resource, 7 + c.configuration);
    EXPECT_EQ(def->m_digitalAim, c.digitalAim);
    EXPECT_EQ((m_input->GetEventTable(0)[kAimEvent].flags & EVENT_ANALOG) != 0, c.aimAnalog);
    Hold("none");
    Hold(c.state);
    EXPECT_EQ(m_input->GetValue(0, kAimEvent, 6, 0), c.aim);
    EXPECT_EQ(m_input->GetValue(0, kMeleeEvent, kMeleeSlot, 0), c.meleeMode0);
    EXPECT_EQ(m_input->GetValue(0, kMeleeEvent, kMeleeSlot, 1), c.meleeMode1);
  }
  // An action the configuration leaves out leaves its event unbound.
  Hold("B");
  EXPECT_EQ(m_input->GetValue(0, 26, 9, 0), 0);
}

// A definition without an index, or with one not below the announced count, is dropped; a
// configuration that was never stored leaves the bindings as they are.
TEST_F(Configurations, DefinitionsOutsideTheArrayAreDropped) {
  KEYMAP before[KEYMAP_PAIRS];
  std::copy(std::begin(g_keymap), std::end(g_keymap), before);
  m_input->SetGameControllerConfiguration(0, 0);  // nothing loaded yet
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(g_keymap),
                         [](const KEYMAP& a, const KEYMAP& b) { return a.event == b.event && a.button == b.button; }));
  EXPECT_EQ(m_input->GetCurrentControllerDefinition(0), nullptr);

  Read({Config(1, std::nullopt, kButtonA, kDPadLeft), Config(2, 4, kButtonA, kDPadLeft),
        Config(3, -5, kButtonA, kDPadLeft), Config(4, 2, kLeftTrigger, kDPadLeft)});
  EXPECT_EQ(m_input->GetNumDefinitions(), 1);
  for (int configuration : {-1, 0, 1, 3, 4, 100}) {
    m_input->SetGameControllerConfiguration(configuration, 0);
    EXPECT_EQ(m_input->GetCurrentControllerDefinition(0), nullptr) << configuration;
  }
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(g_keymap),
                         [](const KEYMAP& a, const KEYMAP& b) { return a.event == b.event && a.button == b.button; }));
  m_input->SetGameControllerConfiguration(2, 0);
  ASSERT_NE(m_input->GetCurrentControllerDefinition(0), nullptr);
  EXPECT_EQ(m_input->GetCurrentControllerDefinition(0)->m_resource, 4);

  // Two with the same index: the second takes the slot, both count.
  m_input->Unload();
  Read({Config(5, 0, kButtonA, kDPadLeft), Config(6, 0, kLeftTrigger, kDPadLeft)});
  EXPECT_EQ(m_input->GetNumDefinitions(), 2);
  m_input->SetGameControllerConfiguration(0, 0);
  EXPECT_EQ(m_input->GetCurrentControllerDefinition(0)->m_resource, 6);
}

TEST(ControllerDef, KeysLookupsAndModes) {
  CGameControllerDef def;
  def.Reset();
  EXPECT_EQ(def.m_index, -1);
  def.AddKey(kMelee, kDPadLeft);
  def.AddKey(0x1719D64A, kDPadLeft);  // stays allowed in mode 1
  def.AddKey(kActionShoot, 0x9261ABA8);
  def.AddKey(kActionReload, 0x12345678);  // a key outside the table
  EXPECT_EQ(def.LookupKey(kMelee), 512);
  EXPECT_EQ(def.LookupKey(kActionShoot), 32);
  EXPECT_EQ(def.LookupKey(kActionReload), -1);
  EXPECT_EQ(def.LookupKey(kActionAim), -1);
  EXPECT_EQ(def.LookupXDDKeyCRC(kActionReload), 0x12345678);
  EXPECT_EQ(def.GetKeyAction(kDPadLeft), int(kMelee));
  EXPECT_EQ(def.GetKeyAction(kButtonA), -1);
  EXPECT_EQ(def.m_keys[0].modes, 0);
  EXPECT_EQ(def.m_keys[1].modes, CGameControllerDef::kModeScoped);
  EXPECT_EQ(def.m_keys[2].modes, CGameControllerDef::kModeScoped);
  EXPECT_TRUE(def.IsEventValidInMode(kMeleeSlot, 1)) << "a slot without a binding";
  def.SetEventMapEntry(kMeleeSlot, kMelee);
  EXPECT_FALSE(def.IsEventValidInMode(kMeleeSlot, 1));
  EXPECT_TRUE(def.IsEventValidInMode(kMeleeSlot, 0));
  def.SetEventMapEntry(kMeleeSlot, kActionAim);  // no binding: unchanged
  EXPECT_FALSE(def.IsEventValidInMode(kMeleeSlot, 1));
  for (int i = 0; i < 20; ++i) def.AddKey(kActionAim, kButtonA);
  EXPECT_EQ(def.m_numKeys, CGameControllerDef::kMaxKeys);
  EXPECT_TRUE(CGameControllerDef::IsAnalogAxis(0xCFF0D9DE));
  EXPECT_TRUE(CGameControllerDef::IsAnalog(kLeftTrigger));
  EXPECT_FALSE(CGameControllerDef::IsDPad(kOtherDPadLeft));
}

// The response curves pass through (0, 0) and (1, 1); with the three middle points at 0 the
// response is t^4; a negative point never pulls it below 0.
TEST_F(Configurations, TuningCurvesAndTurningValues) {
  tools::ControllerTuningDesc tuning;
  tuning.id = 1;
  tuning.yaw[0] = -2.0f;
  tuning.yaw[1] = 0.5f;
  tuning.yaw[2] = 0.9f;
  tuning.yawSpeed = 0.05f;
  tuning.pitchSpeed = 0.02f;
  tuning.turnBoost = 2.0f;
  tuning.turnRampTime = 0.5f;
  Read({tools::ControllerTuningResource(tuning)});
  ASSERT_EQ(g_playerTuning.m_curvesValid, 1);
  const auto& pitch = g_playerTuning.m_pitchCurve;
  const auto& yaw = g_playerTuning.m_yawCurve;
  EXPECT_FLOAT_EQ(pitch.GetHeight(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(pitch.GetHeight(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(pitch.GetHeight(0.5f), 0.0625f);
  EXPECT_FLOAT_EQ(yaw.GetHeight(1.0f), 1.0f);
  for (float t = 0.0f; t <= 1.0f; t += 0.05f) EXPECT_GE(yaw.GetHeight(t), 0.0f) << t;
  EXPECT_EQ(yaw.GetHeight(0.1f), 0.0f) << "pulled below 0 by the first point";
  EXPECT_FLOAT_EQ(g_playerTuning.m_aimingLeftRightSpeed, 0.05f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_aimingUpDownSpeed, 0.02f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_turnAccelerationFactor, 2.0f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_turnAccelerationTime, 0.5f);
}

}  // namespace
