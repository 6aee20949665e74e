// The persistent block's game settings from arbitrary bytes, as a previous program of the start
// chain could leave them: the settings records (the profile with its finished-level records and
// medals, the current level's record, the multiplayer slots and controller options) are read
// by the calls that take indexes and choices from them, without a read or write outside the
// records.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_seeds.h"
#include "gamerecords/gamesettings.h"
#include "loader/qrvloader.h"
#include "platform/os/persistent.h"

namespace {

volatile uint32_t g_sink;

}  // namespace

// Seeds: the settings of a fresh boot after a total reset, and the same with the current
// level's record set to the last cell of the campaign grid and a custom controller layout.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder || !OSHostMapPersistent(nullptr)) return 0;
  QrvLoaderGc::InstanceGc();
  g_GameSettings.PerformTotalReset();
  const uint8_t* settings = QrvLoader::GameData();
  fuzzseeds::Write(folder, "reset", settings, QRV_SETTINGS_SIZE);
  SCoreGameSettings* core = g_GameSettings.Core();
  core->m_currentLevel.m_campaign = 4;
  core->m_currentLevel.m_mission = 4;
  g_GameSettings.GetProfile()->m_controllerConfig = 3;
  fuzzseeds::Write(folder, "last_cell", settings, QRV_SETTINGS_SIZE);
  g_GameSettings.SetMultiplayer(true);
  core->m_numPlayers = 4;
  fuzzseeds::Write(folder, "multiplayer", settings, QRV_SETTINGS_SIZE);
  OSHostUnmapPersistent();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = OSHostMapPersistent(nullptr) && QrvLoaderGc::InstanceGc();
  fuzzseeds::RequireSetUp(ready, "persistent_block");
  uint8_t* settings = QrvLoader::GameData();
  std::memset(settings, 0, QRV_SETTINGS_SIZE);
  std::memcpy(settings, data, size < QRV_SETTINGS_SIZE ? size : QRV_SETTINGS_SIZE);
  // The settings are read as they stand: there is no check to pass.
  fuzzseeds::PassedFirstCheck();
  CGameSettings& s = g_GameSettings;
  uint32_t sum = uint32_t(s.GetLanguage()) + uint32_t(s.GetNumPlayers()) + s.GetCurrentSavePointID();
  for (int slot = 0; slot < 4; ++slot) sum += uint32_t(s.GetSlotPad(slot));
  sum += uint32_t(s.GetSoundModeValue());
  s.InitControllerFromOptions();
  s.InitCheatsFromOptions();
  sum += s.BeatPreviousPerformanceForMission();
  s.AddLevelPerformanceDataToOverallPerformanceData();
  s.AwardCampaignMedals();
  const SFinishedLevelData& current = s.Core()->m_currentLevel;
  s.AccumulateFinishedLevelData(current.m_campaign, current.m_mission);
  g_sink = sum;
  return 0;
}
