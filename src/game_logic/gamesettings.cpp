// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/gamesettings.h"

#include <bit>
#include <cstring>

#include "corelib/byteorder.h"
#include "game_logic/game.h"
#include "loader/qrvloader.h"
#include "platform/os/os.h"
#include "uimovie/uimanager.h"
#include "userinterface/shippingcheats.h"

CGameSettings g_GameSettings;

void SCoreGameSettings::ResetStats() {}

uint8_t* CGameSettings::Core() const { return QrvLoader::GameData(); }
uint32_t CGameSettings::Word(uint32_t offset) const { return corelib::LoadBE<uint32_t>(Core() + offset); }
void CGameSettings::SetWord(uint32_t offset, uint32_t value) { corelib::StoreBE<uint32_t>(Core() + offset, value); }
uint8_t CGameSettings::Byte(uint32_t offset) const { return Core()[offset]; }
void CGameSettings::SetByte(uint32_t offset, uint8_t value) { Core()[offset] = value; }
float CGameSettings::Float(uint32_t offset) const { return std::bit_cast<float>(Word(offset)); }
void CGameSettings::SetFloat(uint32_t offset, float value) { SetWord(offset, std::bit_cast<uint32_t>(value)); }

void CGameSettings::SetMultiplayer(bool on) {
  const uint32_t flags = Word(SETTINGS_FLAGS);
  SetWord(SETTINGS_FLAGS, on ? flags | GAMEFLAG_MULTIPLAYER : flags & ~GAMEFLAG_MULTIPLAYER);
}

void CGameSettings::SetMissionSuccess(bool success) {
  const uint32_t flags = GetLevelFlags();
  SetLevelFlags(success ? flags | LEVELFLAG_MISSION_SUCCESS : flags & ~LEVELFLAG_MISSION_SUCCESS);
}

// The fresh-boot defaults of the fields the loops read, the current level into the save data
// and the UI's state; the configuration file and the version file are not read yet.
void CGameSettings::Init() {
  const bool valid = QrvLoader::Instance()->m_gameDataValid == 1;
  if (!valid) {
    SetWord(SETTINGS_LANGUAGE, 0xffffffffu);
    SetWord(SETTINGS_PROFILE + PROFILE_SLOT, 0xbad);
    SetWord(SETTINGS_PROFILE + PROFILE_DIFFICULTY, 0xffffffffu);
    SetFloat(SETTINGS_PROFILE + PROFILE_EFFECTSVOLUME, 0.8f);
    SetFloat(SETTINGS_PROFILE + PROFILE_MUSICVOLUME, 0.8f);
    SetFloat(SETTINGS_PROFILE + PROFILE_MOVIEVOLUME, 0.8f);
    SetByte(SETTINGS_LOCKEDPAD, 15);
    for (int slot = 0; slot < 4; ++slot) {
      SetByte(SETTINGS_SLOTS + slot * 16 + 12, static_cast<uint8_t>(slot));
      SetByte(SETTINGS_SLOTS + slot * 16 + 13, static_cast<uint8_t>(slot));
      SetByte(SETTINGS_SLOTS + slot * 16 + 14, static_cast<uint8_t>(slot));
    }
  }
  if (Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel()) SetCurrentLevelId(level->m_id);
  if (GetLevelFlags() & LEVELFLAG_MISSION_SUCCESS)
    CUIManager::SetGameStateInGame(5);
  else if (valid)
    CUIManager::SetGameStateInGame(3);
}

void CGameSettings::PerformLevelReset() {
  if (GetCurrentSavePointID() != 0) return;
  // Clears the save point and the level-won flag.
  SetLevelFlags(GetLevelFlags() & ~(0x3fu << LEVELFLAG_SAVEPOINT_SHIFT | LEVELFLAG_MISSION_SUCCESS));
}

void CGameSettings::SaveData() { QrvLoaderGc::InstanceGc()->ValidateGameData(); }
void CGameSettings::ResetStats() {}
void CGameSettings::AddStatsToOverallValue() {}

void CGameSettings::StoreSaveData(bool /*slot*/) {
  std::memcpy(m_levelStartSaveData, Core() + SETTINGS_SAVEDATA, SAVEDATA_SIZE);
}

void CGameSettings::RestoreSaveData() { std::memcpy(Core() + SETTINGS_SAVEDATA, m_levelStartSaveData, SAVEDATA_SIZE); }

void CGameSettings::RestoreSerializedData() {}

uint32_t CGameSettings::GetCurrentSavePointID() const { return GetLevelFlags() >> LEVELFLAG_SAVEPOINT_SHIFT; }

void CGameSettings::AccumulateFinishedLevelData(int /*campaign*/, int /*mission*/) {}
// No finished-level records are kept yet, so nothing is beaten.
bool CGameSettings::BeatPreviousPerformanceForMission() { return false; }
void CGameSettings::AddLevelPerformanceDataToOverallPerformanceData() {}
void CGameSettings::SetCheatsUnlocked() {
  OSReport("SETCHEATSUNLOCKED - Unlocking cheats based on current performance...\n");
}
void CGameSettings::AwardCampaignMedals() {}

void CGameSettings::InitCheatsFromOptions() {
  const uint32_t unlocked = Word(SETTINGS_PROFILE + PROFILE_UNLOCKEDCHEATS);
  const uint32_t active = Word(SETTINGS_PROFILE + PROFILE_ACTIVECHEATS);
  for (int n = 1; n <= 11; ++n) {
    if (unlocked & (1u << n)) g_cheats.m_switch[n] = (active >> n) & 1;
  }
}
