// A level's "PlayerTuning" object, written by the property-block writer, fills the player
// tuning with the reader's conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "player/playertuning.h"
#include "system/alloc.h"
#include "writers/propertyblock.h"

namespace {

using PT = PlayerTuning;

class TuningObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    // The split-screen choice reads the game settings in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    g_playerTuning = PlayerTuning();
    PropertyCreationCallbackObject::InitClass();
  }
  void TearDown() override {
    Unload();
    g_playerTuning = PlayerTuning();
    OSHostUnmapPersistent();
  }
  // Starts a level whose objects are these records.
  void Load(const std::vector<tools::PropFieldRecord>& records) {
    Unload();
    tools::PropertyBlockWriter w;
    for (const tools::PropFieldRecord& r : records) w.AddFieldRecord(r);
    const std::vector<uint8_t> bytes = w.Build();
    m_block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    ASSERT_NE(m_block, nullptr);
    std::memcpy(m_block, bytes.data(), bytes.size());
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
    ASSERT_TRUE(LoadPropertyBPD(m_block, int(bytes.size()), nullptr, 0, false));
  }
  void Unload() {
    if (!m_block) return;
    BSFreeAllBSObject();
    BSUtilShutdownScriptingSystem();
    ShutdownAllTriggers();
    ZNK_free(m_block);
    m_block = nullptr;
  }
  static tools::PropFieldRecord Tuning(const std::string& script = "PlayerTuning") {
    return tools::PropFieldRecord("tuning", script);
  }

  uint8_t* m_block = nullptr;
};

// The field of view is halved; a multiplayer game of exactly two local players reads its own
// key.
TEST_F(TuningObjects, TheFieldOfViewIsHalvedAndSplitScreenHasItsKey) {
  const struct {
    bool multiplayer;
    int players;
    float fov;
  } cases[] = {{false, 1, 45.0f}, {true, 1, 45.0f}, {true, 2, 30.0f}, {true, 3, 45.0f}, {true, 4, 45.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + (c.multiplayer ? " multiplayer" : " single"));
    g_GameSettings.SetMultiplayer(c.multiplayer);
    g_GameSettings.Core()->m_numPlayers = uint8_t(c.players);
    Load({Tuning().Float(PT::kKeyDefaultFov, 90.0f).Float(PT::kKeyDefaultFovTwoPlayers, 60.0f)});
    EXPECT_FLOAT_EQ(g_playerTuning.m_defaultFov, c.fov);
  }
}

// A turn factor of 1.0 or less (or none) becomes 1.5; the percentages become fractions within
// [0.1, 1.0]; an absent setting reads 0.
TEST_F(TuningObjects, ConversionsOfTurnFactorAndPercentages) {
  const struct {
    std::function<void(tools::PropFieldRecord&)> set;
    float PT::*member;
    float expected;
  } cases[] = {
      {[](auto& r) { r.Float(PT::kKeyTurnAccelerationFactor, 1.0f); }, &PT::m_turnAccelerationFactor, 1.5f},
      {[](auto& r) { r.Float(PT::kKeyTurnAccelerationFactor, 0.5f); }, &PT::m_turnAccelerationFactor, 1.5f},
      {[](auto&) {}, &PT::m_turnAccelerationFactor, 1.5f},
      {[](auto& r) { r.Float(PT::kKeyTurnAccelerationFactor, 2.0f); }, &PT::m_turnAccelerationFactor, 2.0f},
      {[](auto& r) { r.Float(PT::kKeyMedkitHealFraction, 0.0f); }, &PT::m_medkitHealFraction, 0.1f},
      {[](auto& r) { r.Float(PT::kKeyMedkitHealFraction, 250.0f); }, &PT::m_medkitHealFraction, 1.0f},
      {[](auto& r) { r.Float(PT::kKeyMedkitHealFraction, 40.0f); }, &PT::m_medkitHealFraction, 0.4f},
      {[](auto&) {}, &PT::m_soldierDropChance, 0.1f},
      {[](auto& r) { r.Float(PT::kKeySoldierDropChance, 25.0f); }, &PT::m_soldierDropChance, 0.25f},
      {[](auto& r) { r.Float(0x6A6733EFu, 6.0f); }, &PT::m_standingForwardSpeed, 6.0f},
      {[](auto&) {}, &PT::m_standingForwardSpeed, 0.0f},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    tools::PropFieldRecord record = Tuning();
    c.set(record);
    Load({record});
    EXPECT_FLOAT_EQ(g_playerTuning.*c.member, c.expected);
  }
}

// Settings of every kind land in their fields: ints, the bool, the shell-shock sets by type, the
// single player's health and revives and the hit-box scales by difficulty.
TEST_F(TuningObjects, KeyedSettingsOfEveryKind) {
  Load({Tuning()
            .Int(0x7EE553F9u, 7)                     // medkit maximum
            .Bool(0x41E04C58u, false)                // no ammunition used in rally mode
            .Float(0x79B215AAu, 150.0f)              // single-player health, difficulty 1
            .Int(0xF29B1E0Fu, 3)                     // revives, difficulty 3
            .Float(0x916DDAC9u, 2.5f)                // shell shock 0: duration
            .Int(0x6C28272Cu, 90)                    // shell shock 1: blur value 1
            .Float(PT::kKeyHitBoxScale[1][0], 1.4f)  // difficulty 1: head
            .Float(PT::kKeyHitBoxScale[2][3], 0.8f)  // difficulty 2: legs
            .Float(PT::kKeyHeadMultiplier, 3.0f)});
  EXPECT_EQ(g_playerTuning.m_medkitMax, 7);
  EXPECT_FALSE(g_playerTuning.m_rallyNoAmmoUsed);
  EXPECT_FLOAT_EQ(g_playerTuning.m_spHealthMax[1], 150.0f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_spHealthMax[0], 0.0f);
  EXPECT_EQ(g_playerTuning.m_revives[3], 3);
  EXPECT_EQ(g_playerTuning.m_revives[0], 0);
  EXPECT_FLOAT_EQ(g_playerTuning.m_shellShock[0].m_duration, 2.5f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_shellShock[1].m_duration, 0.0f);
  EXPECT_EQ(g_playerTuning.m_shellShock[1].m_blurValue1, 90);
  EXPECT_EQ(g_playerTuning.m_shellShock[0].m_blurValue1, 0);
  EXPECT_FLOAT_EQ(g_playerTuning.m_hitBoxScale[1].m_head, 1.4f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_hitBoxScale[2].m_leg, 0.8f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_hitBoxScale[0].m_head, 0.0f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_headDamageMultiplier, 3.0f);
}

// Only "PlayerTuning" and "PlayerTuning_..." objects are read; of several the last wins.
TEST_F(TuningObjects, ScriptNamesAreCutAtTheFirstUnderscore) {
  const struct {
    const char* script;
    bool read;
  } cases[] = {{"PlayerTuning", true},
               {"PlayerTuning_2", true},
               {"PlayerTuning_Hard_B", true},
               {"PlayerTuningB", false},
               {"Player", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    g_playerTuning = PlayerTuning();
    Load({Tuning(c.script).Float(PT::kKeyDefaultFov, 80.0f)});
    EXPECT_FLOAT_EQ(g_playerTuning.m_defaultFov, c.read ? 40.0f : 70.0f);
    EXPECT_EQ(LevelHasPlayerTuningObject(), c.read);
  }
  Load({Tuning("PlayerTuning_A").Float(PT::kKeyDefaultFov, 80.0f),
        Tuning("PlayerTuning_B").Float(PT::kKeyDefaultFov, 100.0f)});
  EXPECT_FLOAT_EQ(g_playerTuning.m_defaultFov, 50.0f);
}

// Class records are read by formatted names; a weapon is its name's CRC-32, 0 when missing.
TEST_F(TuningObjects, ClassRecordsByName) {
  EXPECT_EQ(g_playerTuning.m_classes[0].m_name, nullptr);
  Load({Tuning()
            .Float("ClassSniperHealthTotal", 80.0f)
            .String("ClassSniperAlliedWeapon1", "Springfield")
            .String("ClassSniperAxisGrenade", "")
            .Int("ClassSniperAxisStartAmmoWeapon2", 40)
            .Float("ClassGeneralMoveSpeedFactorCarryingFlag", 0.7f)});
  const PT::ClassRecord& sniper = g_playerTuning.m_classes[1];
  EXPECT_STREQ(sniper.m_name, "Sniper");
  EXPECT_STREQ(g_playerTuning.m_classes[3].m_name, "Rifleman");
  EXPECT_FLOAT_EQ(sniper.m_healthTotal, 80.0f);
  EXPECT_EQ(sniper.m_alliedWeapons[0], Qel::CRC32::CalcString("Springfield"));
  EXPECT_EQ(sniper.m_alliedWeapons[1], 0u);  // missing
  EXPECT_EQ(sniper.m_axisWeapons[4], 0u);    // empty
  EXPECT_EQ(sniper.m_axisStartAmmo[1], 40);
  EXPECT_FLOAT_EQ(g_playerTuning.m_classes[4].m_moveSpeedFactorCarryingFlag, 0.7f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_classes[0].m_healthTotal, 0.0f);
}

// Once a controller tuning resource has set the stick response, the object's stick settings
// are left alone; its other settings still apply.
TEST_F(TuningObjects, AControllerTuningResourceKeepsTheStickResponse) {
  auto stick = [] {
    return Tuning()
        .Float(PT::kKeyAimingLeftRightSpeed, 0.09f)
        .Float(PT::kKeyYawCurve[0], 0.5f)
        .Float(PT::kKeyTurnAccelerationFactor, 3.0f)
        .Float(PT::kKeyTurnAccelerationTime, 0.6f)
        .Float(PT::kKeyDefaultFov, 80.0f);
  };
  Load({stick()});
  EXPECT_FLOAT_EQ(g_playerTuning.m_aimingLeftRightSpeed, 0.09f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_aimingUpDownSpeed, 0.0f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_turnAccelerationFactor, 3.0f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_yawCurve.GetHeight(1.0f), 1.0f);
  EXPECT_GT(g_playerTuning.m_yawCurve.GetHeight(0.5f), g_playerTuning.m_pitchCurve.GetHeight(0.5f));

  g_playerTuning = PlayerTuning();
  g_playerTuning.m_curvesValid = 1;  // as a controller tuning resource leaves it
  g_playerTuning.m_aimingLeftRightSpeed = 0.05f;
  Load({stick()});
  EXPECT_EQ(g_playerTuning.m_curvesValid, 1);
  EXPECT_FLOAT_EQ(g_playerTuning.m_aimingLeftRightSpeed, 0.05f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_aimingUpDownSpeed, 0.03f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_turnAccelerationFactor, 1.5f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_turnAccelerationTime, 0.3333f);
  EXPECT_FLOAT_EQ(g_playerTuning.m_defaultFov, 40.0f);
}

}  // namespace
