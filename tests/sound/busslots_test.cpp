// Bus requests by priority slot over a loaded bus table: the lowest occupied slot wins, the
// default bus empties a slot, a release only of the bus the slot holds, only changes reach the
// sound manager, nothing without a bus table, the dialogue duck in slot 7, and pausing.

#include <gtest/gtest.h>

#include "gamesound_fixture.h"

namespace {

using namespace soundtest;
using Velmora::SoundMan;

constexpr uint32_t kShellShock = 0xAB2357B0, kDeath = 0x2686FA2A;

class BusSlots : public GameSoundFixture {
 protected:
  void SetUp() override {
    GameSoundFixture::SetUp();
    m_busTable =
        tools::WriteBusTable({{kDefaultBusCrc, 0}, {kDialogDuckBusCrc, -40}, {kShellShock, -20}, {kDeath, -60}});
    ASSERT_EQ(SoundMan::Instance().LoadLevelBus(m_busTable.data(), m_busTable.size()), 1);
    g_pBus = m_busTable.data();
    ResetBusses();
  }
  void TearDown() override {
    g_pBus = nullptr;
    SoundMan::Instance().BusMan().Shutdown();
    GameSoundFixture::TearDown();
  }
  uint32_t ManagerBus() { return SoundMan::Instance().BusMan().GetLastBus(); }

  std::vector<uint8_t> m_busTable;
};

TEST_F(BusSlots, TheLowestOccupiedSlotWinsAndReleasesOnlyTakeTheirOwnBus) {
  EXPECT_TRUE(DefaultBusIsActive());
  ActivateBus(kDialogDuckBusCrc, kDialogDuckSlot);
  EXPECT_EQ(ManagerBus(), kDialogDuckBusCrc);
  ActivateBus(kShellShock, 4);
  EXPECT_EQ(g_lastActivatedBus, kShellShock);
  DeactivateBus(kDeath, 4);  // slot 4 holds another bus
  EXPECT_EQ(g_activeBusses[4], kShellShock);
  DeactivateBus(kShellShock, 4);
  EXPECT_EQ(ManagerBus(), kDialogDuckBusCrc);
  ActivateBus(kDeath, 3);
  ActivateBus(kDefaultBusCrc, 3);  // the default bus empties the slot
  EXPECT_EQ(g_activeBusses[3], 0u);
  EXPECT_EQ(g_lastActivatedBus, kDialogDuckBusCrc);
  DeactivateBus(kDialogDuckBusCrc, 70);  // clamped to slot 7
  EXPECT_TRUE(DefaultBusIsActive());
  EXPECT_EQ(ManagerBus(), kDefaultBusCrc);
}

TEST_F(BusSlots, ARequestThatKeepsTheWinnerSendsNothing) {
  ActivateBus(kShellShock, 4);
  SoundMan::Instance().ActivateBusImmediate(kDeath);  // the manager moved on by itself
  ActivateBus(kShellShock, 4);
  ActivateBus(kDialogDuckBusCrc, 7);  // loses to slot 4
  EXPECT_EQ(ManagerBus(), kDeath);
}

TEST_F(BusSlots, WithoutABusTableRequestsAreOnlyRemembered) {
  g_pBus = nullptr;
  ResetBusses();
  EXPECT_FALSE(DefaultBusIsActive());
  ActivateBus(kShellShock, 4);
  EXPECT_TRUE(IsBusActive(kShellShock));
  EXPECT_EQ(g_lastActivatedBus, 0u);
  EXPECT_EQ(ManagerBus(), kDefaultBusCrc);
}

TEST_F(BusSlots, APauseHearsTheDefaultBusAndResumeBringsTheRequestBack) {
  WriteDisc();
  StartSound();
  g_pBus = m_busTable.data();
  ActivateBus(kShellShock, 4);
  SOUND_PauseAll(true);
  EXPECT_TRUE(DefaultBusIsActive());
  EXPECT_EQ(g_activeBusses[4], kShellShock);
  EXPECT_TRUE(SOUND_IsSfxPaused());
  SOUND_PauseAll(false);
  EXPECT_EQ(g_lastActivatedBus, kShellShock);
  EXPECT_FALSE(SOUND_IsStreamPaused());
  // A saved default bus empties slot 0.
  DeactivateBus(kShellShock, 4);
  ActivateBus(kDeath, 0);
  g_activeBusses[0] = 0;
  SaveCurrentBuss();
  ActivateBus(kDeath, 0);
  RestoreLastBuss();
  EXPECT_EQ(g_activeBusses[0], 0u);
  EXPECT_TRUE(DefaultBusIsActive());
  g_pBus = nullptr;
}

}  // namespace
