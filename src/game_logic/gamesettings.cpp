// The settings object: start-up, resets, the configuration keys, the SKU and language, the
// multiplayer profiles, controller options, sound mode and cheats.
#include "gamerecords/gamesettings.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "game_logic/mpscoring.h"
#include "gamerecords/shippingcheats.h"
#include "input/inputmanager.h"
#include "loader/qrvloader.h"
#include "platform/os/os.h"
#include "system/configfile.h"
#include "userinterface/vyx/uimanager.h"

CGameSettings g_GameSettings;
LevelEndResultSource CGameSettings::s_levelEndResults = nullptr;

// Indexed by language number, so the order has to follow the language enumeration. The first two
// entries share the folder "us".
const char* const g_LanguageDir[NUM_LANGUAGES] = {"us",  "us",  "spa", "ita", "ger", "fre", "dut",
                                                  "swe", "dan", "kr",  "tw",  "chi", "jp"};

namespace {

constexpr int kConsoleLanguageDutch = 5;
// Also keeps the limit within the single byte it is stored in.
constexpr int kMaxTimeLimit = 99;
constexpr int kMaxSKUText = 40;

// One sales variant: the text the configuration file uses for it, its type, and the language it
// fixes.
struct SKUEntry {
  const char* name;
  ESKUType type;
  ELanguages language;  // the "multi" SKU asks the console instead
};
// Searched two ways: ReadSKU looks for the name and ChooseLanguageFromSKU for the type. The first
// match wins in both, so a name or type should appear only once.
constexpr SKUEntry kSKUs[] = {
    {"us", SKU_US, LANGUAGE_US},        {"multi", SKU_MULTI, LANGUAGE_UK},  {"fre", SKU_FRE, LANGUAGE_FRENCH},
    {"ger", SKU_GER, LANGUAGE_GERMAN},  {"spa", SKU_SPA, LANGUAGE_SPANISH}, {"kr", SKU_KR, LANGUAGE_KOREAN},
    {"tw", SKU_TW, LANGUAGE_TAIWANESE}, {"jp", SKU_JP, LANGUAGE_JAPANESE},  {"ita", SKU_ITA, LANGUAGE_ITALIAN},
};

// Team-game skins of the four slots.
constexpr uint32_t kTeamSkins[4] = {0x256bf40b, 0xa3f7a0cd, 0xd3b29318, 0x28b2770a};

// The preset pad layouts, in the order ButtonArrayToKeymap reads: fire, jump, crouch, use,
// reload, melee, zoom, grenade, weapon next, weapon previous, rally, squad, map, pause,
// look mode, lean, sprint, objectives.
constexpr int16_t kPresetButtons[3][SPlayerProfile::kNumButtons] = {
    {0x0020, 0x0100, 0x0200, 0x0400, 0x0800, 0x0010, 0x0040, 0x0008, 0x0002, 0x0001, 0x0004, 0x0010, 0x1000, 0x0040,
     0x0020, 0x0004, 0x0008, 0x0001},
    {0x0040, 0x0100, 0x0200, 0x0800, 0x0400, 0x0010, 0x0020, 0x0008, 0x0002, 0x0001, 0x0004, 0x0010, 0x1000, 0x0020,
     0x0040, 0x0004, 0x0008, 0x0001},
    {0x0020, 0x0200, 0x0100, 0x0400, 0x0800, 0x0040, 0x0010, 0x0008, 0x0002, 0x0001, 0x0004, 0x0040, 0x1000, 0x0010,
     0x0020, 0x0004, 0x0008, 0x0001},
};

// Key-map event ids and the button array index bound to each.
struct EventBinding {
  uint16_t event;
  uint8_t index;
};
// The indices refer to the button order described at kPresetButtons. Index 11 is listed twice, so
// one button drives both event 18 and event 210; the other indices appear once.
constexpr EventBinding kEventBindings[] = {
    {12, 0}, {13, 3}, {14, 2},  {15, 1},  {16, 4},  {17, 5},  {18, 11}, {210, 11}, {21, 7},  {22, 8},
    {23, 6}, {26, 9}, {27, 10}, {28, 12}, {19, 13}, {20, 14}, {31, 15}, {32, 16},  {30, 17},
};

// Copies at most `count` characters and always terminates within size.
void CopyName(char* to, size_t size, const char* from, size_t count) {
  // A null source gives an empty name. The test n + 1 < size keeps the last byte for the
  // terminator: with size 8 at most 7 characters are copied, even if count is 11. The size must be
  // at least 1.
  size_t n = 0;
  if (from) {
    while (n < count && n + 1 < size && from[n]) {
      to[n] = from[n];
      ++n;
    }
  }
  to[n] = 0;
}

}  // namespace

// --- the records' resets -------------------------------------------------------------------

void SControllerOptions::Reset() {
  m_sensitivity = 0.3f;
  m_sensitivity2 = 0.5f;
  m_invertLook = 0;
  m_option = 1;
  // InitControllerFromOptions blocks the rumble only when this is 0, so a reset leaves it on.
  m_vibration = 1;
}

void SFinishedLevelData::TotalReset() {
  // The clearing has to come first, because it would wipe the -1 markers set below.
  std::memset(this, 0, sizeof *this);
  m_campaign = -1;
  m_mission = -1;
  m_difficulty = -1;
}

// Puts the profile back to its defaults. It also resets the global cheat switches, and it takes
// the SKU type and the language from g_GameSettings, so those two must hold their intended values
// before the call.
void SPlayerProfile::TotalReset() {
  g_cheats.Reset();
  m_slot = kNoSlot;
  m_effectsVolume = 0.8f;
  m_musicVolume = 0.8f;
  m_movieVolume = 0.8f;
  // The stored codes are 0 for stereo, 1 for surround and 2 for mono, as SetSoundModeValue writes
  // them. The start value follows the console's own setting, where 0 means mono.
  m_soundMode = OSGetSoundMode() == 0 ? 2 : 0;
  m_options.Reset();
  uint16_t bits = m_optionBits;
  // Only the "multi" SKU with a language other than number 0 starts with subtitles.
  // ChooseLanguageFromSKU may change the bit again later.
  const bool subtitles = g_GameSettings.GetSKUType() == SKU_MULTI && g_GameSettings.Core()->m_language != 0;
  bits = subtitles ? bits | kSubtitles : bits & ~kSubtitles;
  // The clearing mask is applied last, so it wins over a bit that was just switched on. Bits named
  // by none of the masks keep their old value.
  m_optionBits = uint16_t((bits | kDisplayOptions) & ~kClearedOnReset);
  m_controllerConfig = 0;
  // Eight bytes are the seven letters and the terminator.
  std::memcpy(m_name, "DEFAULT", 8);
  m_difficulty = -1;
  m_unlockedCheats = 0;
  m_activeCheats = 0;
  for (SFinishedLevelData& record : m_finishedLevels) record.TotalReset();
  for (auto& medal : m_campaignMedals) medal = 0;
  m_lastCompletedCampaign = 0;
  m_lastCompletedMission = 0;
  // Gives the profiles the names "Gamer 1" to "Gamer 8"; the number shown is the array index plus
  // one.
  for (int i = 0; i < 8; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "Gamer %d", i + 1);
    CopyName(m_mpProfiles[i].m_name, sizeof m_mpProfiles[i].m_name, name, 11);
    m_mpProfiles[i].m_controllerConfig = 0;
    m_mpProfiles[i].m_options.Reset();
  }
}

// Resets the core record but leaves m_language alone. Init relies on that: it sets the language to
// LANGUAGE_NONE before the reset and tests for it afterwards.
void SCoreGameSettings::TotalReset() {
  // Only these bits are dropped; the other game flags survive a total reset.
  m_gameFlags = m_gameFlags & ~(kMultiplayer | kClearedByReset);
  m_teamScores[0] = 0;
  m_teamScores[1] = 0;
  for (int slot = 0; slot < 4; ++slot) {
    SPlayerSlot& s = m_slots[slot];
    // Slot n starts with profile n, pad n, viewport n and screen n. MPProfile later follows
    // m_profile, so a slot can be pointed at another profile without moving any data.
    s.m_profile = s.m_pad = s.m_viewport = s.m_screen = uint8_t(slot);
    s.m_team = 0;
    s.m_class = 0;
    s.m_skin = kDefaultSkin;
  }
  std::memset(m_levelStats, 0, sizeof m_levelStats);
  ResetStats();
  // The same value ReadMultiplayerConfig stores for a flow type that is not a team flow.
  m_mapCycle[kMapCycleFlowType] = 2;
  m_profile.TotalReset();
  m_saveData.TotalReset();
  m_lockedPad = kNoLockedPad;
  m_autosaveState = 0;
  m_currentLevel.TotalReset();
  std::memset(m_completedObjectives, 0, sizeof m_completedObjectives);
}

// Team scores and round records start again with every round.
void SCoreGameSettings::ResetStats() { MPScoring::ResetStats(); }

// --- the object ----------------------------------------------------------------------------

CGameSettings::CGameSettings() {
  m_levelStartSaveData.Construct();
  m_slotBackup.Construct();
}

// The record belongs to the loader's persistent block and not to this object, so what is written
// through this pointer does not live or die with g_GameSettings.
SCoreGameSettings* CGameSettings::Core() const { return reinterpret_cast<SCoreGameSettings*>(QrvLoader::GameData()); }
// The block holds big-endian values, so whole words have to go through LoadBE and StoreBE. The
// offset counts bytes from the start of the core record and is not checked.
uint32_t CGameSettings::Word(uint32_t offset) const {
  return corelib::LoadBE<uint32_t>(reinterpret_cast<uint8_t*>(Core()) + offset);
}
void CGameSettings::SetWord(uint32_t offset, uint32_t value) {
  corelib::StoreBE<uint32_t>(reinterpret_cast<uint8_t*>(Core()) + offset, value);
}
uint8_t CGameSettings::Byte(uint32_t offset) const { return reinterpret_cast<uint8_t*>(Core())[offset]; }
void CGameSettings::SetByte(uint32_t offset, uint8_t value) { reinterpret_cast<uint8_t*>(Core())[offset] = value; }
// The float is rebuilt from the bits of the converted word, so the byte order is dealt with in
// Word alone. SetFloat goes the opposite way.
float CGameSettings::Float(uint32_t offset) const { return std::bit_cast<float>(Word(offset)); }
void CGameSettings::SetFloat(uint32_t offset, float value) { SetWord(offset, std::bit_cast<uint32_t>(value)); }

// Changes the stored word at once. A copy of the flags taken before this call lacks the change and
// would undo it when written back.
void CGameSettings::SetMultiplayer(bool on) {
  const uint32_t flags = Core()->m_gameFlags;
  Core()->m_gameFlags = on ? flags | GAMEFLAG_MULTIPLAYER : flags & ~GAMEFLAG_MULTIPLAYER;
}

void CGameSettings::SetMissionSuccess(bool success) {
  const uint32_t flags = GetLevelFlags();
  SetLevelFlags(success ? flags | LEVELFLAG_MISSION_SUCCESS : flags & ~LEVELFLAG_MISSION_SUCCESS);
}

// Brings the settings up at program start. A valid persistent block is kept as it is; otherwise
// everything is reset first. The later steps build on the earlier ones: the SKU decides the
// language, and the multiplayer flag decides how the controllers are set up.
void CGameSettings::Init() {
  const bool valid = QrvLoader::Instance()->m_gameDataValid == 1;
  if (!valid) {
    // LANGUAGE_NONE marks the language as not chosen yet. The reset keeps it, and the test after
    // ReadSKU then picks one.
    SetLanguage(LANGUAGE_NONE);
    PerformTotalReset();
  }
  m_version.Init();
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  if (Level* level = levels.GetCurrentLevel()) {
    // Has to follow the reset above, because the level id is stored in the save data, which the
    // reset starts afresh.
    SetCurrentLevelId(level->GetID());
    Game::s_Game.GetGameFlow().m_inShell = 0;
    if (!valid) ReadMultiplayerConfig();
  }
  ReadSKU();
  // Needs m_skuType from ReadSKU. A language kept in a valid block is not chosen again.
  if (Core()->m_language == LANGUAGE_NONE) ChooseLanguageFromSKU();
  // A completed mission takes precedence and opens the service record. Without one, a valid block
  // leads to the campaign menu, and a fresh start leaves the UI state untouched.
  if (GetMissionSuccess())
    CUIManager::SetGameState(CUIManager::kServiceRecord);
  else if (valid)
    CUIManager::SetGameState(CUIManager::kCampaignMenu);
  // Comes after the multiplayer configuration, since IsMultiplayer selects which options are
  // applied.
  InitControllerFromOptions();
  InvalidateSlotBackup();
}

// The current level's section of "data\game.cfg", read only for a multiplayer level on a fresh
// boot.
void CGameSettings::ReadMultiplayerConfig() {
  const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  CConfigFile cfg("data\\game.cfg");
  char section[32];
  // The section is named after campaign and mission, for example "2_3" for campaign 2, mission 3.
  std::snprintf(section, sizeof section, "%d_%d", level->m_campaignNumber, level->m_missionNumber);
  if (level->m_type != Level::MULTIPLAYER || !cfg.SetSection(section)) return;
  SCoreGameSettings* core = Core();
  const bool multiplayer = cfg.GetBool("bMultiplayer", false);
  cfg.GetBool("bGMNetworking", false);
  cfg.GetBool("bGMLANNetworking", false);
  cfg.GetBool("bIsServer", false);
  // Room for ten characters and the terminator.
  char name[11];
  if (cfg.GetString("PlayerName", name, sizeof name)) SetMPPlayerName(0, name);
  if (!multiplayer) return;
  // Must precede the local copy of the flags below. The copy then includes the multiplayer bit,
  // and writing it back at the end does not lose it.
  SetMultiplayer(true);
  // The following options collect in this copy and reach the record in one store at the end. Code
  // added in between should change the copy, because a direct change to m_gameFlags would be
  // overwritten.
  uint32_t flags = core->m_gameFlags;
  const bool team = cfg.GetBool("bTeamDM", true);
  flags = team ? flags | SCoreGameSettings::kTeamGame : flags & ~SCoreGameSettings::kTeamGame;
  core->m_fragLimit = uint8_t(cfg.GetInt("DMFragLimit", 0));
  // The mask limits the variation to 0 to 15, so it cannot spill into neighbouring bits of the
  // level flags. That is a separate word from the game flags, which is why it can be stored
  // straight away.
  const uint32_t variation = uint32_t(cfg.GetInt("TOWStartConf", 0)) & 0xf;
  SetLevelFlags((GetLevelFlags() & ~LEVELFLAG_MAPVARIATION) | variation << LEVELFLAG_MAPVARIATION_SHIFT);
  cfg.GetInt("NumConsoles", 2);
  const int players = cfg.GetInt("NumPlayers", 1);
  core->m_numPlayers = uint8_t(players);
  // With more than one player the four slots are named "Player 1" to "Player 4", which also
  // replaces the PlayerName set for slot 0 above.
  if (players > 1) {
    for (int i = 0; i < 4; ++i) {
      char player[24];
      std::snprintf(player, sizeof player, "Player %d", i + 1);
      SetMPPlayerName(i, player);
    }
  }
  cfg.GetInt("accountlogin", 0);
  const int flowType = cfg.GetInt("FlowType", 0);
  // Only 0 and 1 count as team flows. Another value, say 5, is stored as 2 and gives objective
  // type 1 instead of 2.
  const bool teamFlow = flowType == 0 || flowType == 1;
  core->m_mapCycle[SCoreGameSettings::kMapCycleFlowType] = uint8_t(teamFlow ? flowType : 2);
  m_mpObjectiveType = teamFlow ? 2 : 1;
  const bool mapCycle = cfg.GetBool("bUseMapCycle", false);
  flags = mapCycle ? flags | GAMEFLAG_MAPCYCLE : flags & ~GAMEFLAG_MAPCYCLE;
  core->m_mapCycle[SCoreGameSettings::kMapCycleFileType] = uint8_t(cfg.GetInt("MapCycleFileType", 0));
  // Two bits only, matching the field that is cleared before the value is shifted in.
  const uint32_t friendlyFire = uint32_t(cfg.GetInt("FriendlyFireType", 0)) & 3;
  flags = (flags & ~SCoreGameSettings::kFriendlyFire) | friendlyFire << SCoreGameSettings::kFriendlyFireShift;
  static const char* const kIds[4] = {"Player1ID", "Player2ID", "Player3ID", "Player4ID"};
  static const char* const kClasses[4] = {"Player1Class", "Player2Class", "Player3Class", "Player4Class"};
  for (int i = 0; i < 4; ++i) {
    if (team) {
      // Without an entry in the file the slots alternate between the teams: 0, 1, 0, 1.
      core->m_slots[i].m_team = uint8_t(cfg.GetInt(kIds[i], i & 1));
      core->m_slots[i].m_skin = kTeamSkins[i];
    }
    core->m_slots[i].m_class = cfg.GetInt(kClasses[i], i);
  }
  // A team game always ends up with objective type 2, whatever the flow type chose above.
  if (team) m_mpObjectiveType = 2;
  cfg.GetBool("bMultitap", false);
  const bool vertical = cfg.GetBool("bVerticalSplit", false);
  flags = vertical ? flags | GAMEFLAG_VERTICALSPLIT : flags & ~GAMEFLAG_VERTICALSPLIT;
  const int timeLimit = cfg.GetInt("TimeLimit", 0);
  // Clamped before the narrowing to one byte: 150 becomes 99 and -5 becomes 0.
  core->m_timeLimit = uint8_t(timeLimit > kMaxTimeLimit ? kMaxTimeLimit : timeLimit < 0 ? 0 : timeLimit);
  core->m_gameFlags = flags;
}

void CGameSettings::ReadSKU() {
  CConfigFile cfg("data/game.cfg");
  // Starts empty, so a missing section matches no table entry and ends in the error and the US
  // default below.
  char sku[kMaxSKUText + 1] = {};
  if (cfg.SetSection("game")) cfg.GetString("sku", sku, sizeof sku);
  for (const SKUEntry& entry : kSKUs) {
    // The comparison is exact, so the text in the file must be lower case like the table.
    if (std::strcmp(entry.name, sku) == 0) {
      m_skuType = entry.type;
      return;
    }
  }
  SysPrintError("Invalid SKU in game.cfg!\n");
  m_skuType = SKU_US;
}

// Finds the table entry of the current SKU type and takes its language. For the "multi" SKU the
// console's language decides instead: 5 gives Dutch, anything else UK English.
void CGameSettings::ChooseLanguageFromSKU() {
  for (const SKUEntry& entry : kSKUs) {
    if (entry.type != m_skuType) continue;
    if (entry.type != SKU_MULTI) {
      SetLanguage(entry.language);
      return;
    }
    const bool dutch = OSGetLanguage() == kConsoleLanguageDutch;
    SetLanguage(dutch ? LANGUAGE_DUTCH : LANGUAGE_UK);
    // Subtitles come on with the language; they stay on only for a Dutch console.
    SPlayerProfile* profile = GetProfile();
    profile->m_optionBits = uint16_t(profile->m_optionBits | SPlayerProfile::kSubtitles);
    if (!dutch) profile->m_optionBits = uint16_t(profile->m_optionBits & ~SPlayerProfile::kSubtitles);
    return;
  }
}

void CGameSettings::PerformTotalReset() {
  Core()->TotalReset();
  // Both custom layouts start as copies of preset 0, so a player who selects one before editing it
  // still has working buttons.
  SetUpButtonConfig(0, GetProfile()->m_customButtons3);
  SetUpButtonConfig(0, GetProfile()->m_customButtons4);
  m_scoreLimit = -1;
  std::memcpy(GetProfile()->m_name, "DEFAULT", 8);
}

void CGameSettings::PerformLevelReset() {
  // A save point other than 0 means the level is being continued, so its data and statistics must
  // stay.
  if (GetCurrentSavePointID() != 0) return;
  Core()->m_saveData.LevelReset();
  const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  // For a shell level the save data has been reset by now, but the level statistics and scores are
  // kept.
  if (level && level->m_type == Level::SHELL) return;
  std::memset(Core()->m_levelStats, 0, sizeof Core()->m_levelStats);
  SCoreGameSettings::ResetStats();
}

int CGameSettings::GetDifficulty() const {
  const int difficulty = Core()->m_difficulty;
  // -1 stands for a difficulty that was never chosen and reads as 1. The stored value stays -1.
  return difficulty == -1 ? 1 : difficulty;
}

int CGameSettings::GetMapVariation() const {
  if (UseMapCycle()) {
    const uint8_t* cycle = Core()->m_mapCycle;
    // The index of the current entry follows the nine entries of 20 bytes, at 9 x 20 = 180. For
    // entry 2 the variation is byte 2 x 20 + 12 = 52. An index of 9 or more gives variation 0.
    const uint8_t current = cycle[180];
    // Entries are 20 bytes, nine of them; the variation byte lies at 12.
    return current < 9 ? cycle[current * 20 + 12] : 0;
  }
  return int((GetLevelFlags() & LEVELFLAG_MAPVARIATION) >> LEVELFLAG_MAPVARIATION_SHIFT);
}

void CGameSettings::CopyFileNameIntoSettings(const char* name) {
  char* to = GetProfile()->m_name;
  size_t n = 0;
  for (; n < sizeof GetProfile()->m_name && name && name[n]; ++n) to[n] = name[n];
  if (n < sizeof GetProfile()->m_name) to[n] = 0;
}

// No settings are copied here, because the setters already write straight into the persistent
// block.
void CGameSettings::SaveData() { QrvLoaderGc::InstanceGc()->ValidateGameData(); }

bool CGameSettings::CurrentLevelIsShell() const {
  const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  return level && level->m_type == Level::SHELL;
}

// --- multiplayer profiles and controllers --------------------------------------------------

namespace {
SMPProfile& MPProfile(SCoreGameSettings* core, int slot) {
  // Goes from slot to profile through the slot's m_profile. The masks keep both indices inside
  // their arrays: slot 5 is taken as slot 1, and profile 9 as profile 1.
  return core->m_profile.m_mpProfiles[core->m_slots[slot & 3].m_profile & 7];
}
}  // namespace

void CGameSettings::SetMPPlayerName(int slot, const char* name) {
  SMPProfile& profile = MPProfile(Core(), slot);
  CopyName(profile.m_name, sizeof profile.m_name, name, 11);
}

const char* CGameSettings::GetMPPlayerName(int slot) const { return MPProfile(Core(), slot).m_name; }
void CGameSettings::SetMPControllerConfig(int slot, int config) {
  MPProfile(Core(), slot).m_controllerConfig = uint8_t(config);
}
int CGameSettings::GetMPControllerConfig(int slot) const { return MPProfile(Core(), slot).m_controllerConfig; }

void CGameSettings::SetMPControllerOptions(int slot, const SControllerOptions& options) {
  SControllerOptions& to = MPProfile(Core(), slot).m_options;
  to.m_sensitivity = float(options.m_sensitivity);
  to.m_sensitivity2 = float(options.m_sensitivity2);
  to.m_invertLook = options.m_invertLook;
  to.m_option = options.m_option;
  to.m_vibration = options.m_vibration;
}

// Points into the persistent record and is no copy, so a later SetMPControllerOptions shows
// through it.
const SControllerOptions* CGameSettings::GetMPControllerOptions(int slot) const {
  return &MPProfile(Core(), slot).m_options;
}

// Single player has one set of options, so the pad number matters only in a multiplayer game.
const SControllerOptions* CGameSettings::PeekControllerOptions(int pad) const {
  return IsMultiplayer() ? GetMPControllerOptions(pad) : &GetProfile()->m_options;
}

// Fills kNumButtons entries, and the caller's array must have room for them. A configuration
// outside 0 to 2 falls back to preset 0, which includes the custom numbers 3 and 4.
void CGameSettings::SetUpButtonConfig(int configuration, be<int16_t>* buttons) {
  const int preset = configuration >= 0 && configuration < 3 ? configuration : 0;
  for (int i = 0; i < SPlayerProfile::kNumButtons; ++i) buttons[i] = kPresetButtons[preset][i];
}

void CGameSettings::ButtonArrayToKeymap(const be<int16_t>* buttons, KEYMAP* keymap) {
  // The value passes through int16_t first, which takes it out of its big-endian storage, and only
  // then becomes the unsigned button mask.
  for (const EventBinding& b : kEventBindings) BindKeyToEvent(keymap, b.event, uint16_t(int16_t(buttons[b.index])));
}

void CGameSettings::BindKeyToEvent(KEYMAP* keymap, uint16_t event, uint16_t button) {
  // The map must end with the event 0xffff, the only thing that stops the search. Just the first
  // pair with the event is changed, and an event missing from the map is ignored.
  for (KEYMAP* pair = keymap; pair->event != 0xffff; ++pair) {
    if (pair->event == event) {
      pair->button = button;
      return;
    }
  }
}

// Applies the stored controller options. A multiplayer game sets only the rumble of each slot's
// pad and leaves the key map alone; single player also rebuilds g_keymap and uses pad 0.
void CGameSettings::InitControllerFromOptions() {
  if (IsMultiplayer()) {
    for (int i = 0; i < GetNumPlayers() && i < 4; ++i)
      g_inputMgr.SetBlockVibrations(GetMPControllerOptions(i)->m_vibration == 0, GetSlotPad(i));
    return;
  }
  SPlayerProfile* profile = GetProfile();
  be<int16_t> preset[SPlayerProfile::kNumButtons];
  // Configurations 3 and 4 read the player's saved layouts in place. For the others the local
  // array is filled from a preset before it is used.
  const be<int16_t>* buttons = preset;
  if (profile->m_controllerConfig == 3)
    buttons = profile->m_customButtons3;
  else if (profile->m_controllerConfig == 4)
    buttons = profile->m_customButtons4;
  else
    SetUpButtonConfig(profile->m_controllerConfig, preset);
  ButtonArrayToKeymap(buttons, g_keymap);
  g_inputMgr.SetBlockVibrations(profile->m_options.m_vibration == 0, 0);
}

// --- sound mode and cheats -----------------------------------------------------------------

ESoundMode CGameSettings::GetSoundModeValue() const {
  // The console's mono setting wins over the profile. On a stereo console a stored 2 therefore
  // reads as stereo, since only 1 gives surround.
  if (OSGetSoundMode() == 0) return SOUNDMODE_MONO;
  return GetProfile()->m_soundMode == 1 ? SOUNDMODE_SURROUND : SOUNDMODE_STEREO;
}

void CGameSettings::SetSoundModeValue(ESoundMode mode) {
  GetProfile()->m_soundMode = mode == SOUNDMODE_MONO ? 2 : mode == SOUNDMODE_SURROUND ? 1 : 0;
}

// The console's setting knows only mono and stereo, so surround is written as 1, like stereo.
void CGameSettings::SetNGCMainSoundModeValue(ESoundMode mode) { OSSetSoundMode(mode == SOUNDMODE_MONO ? 0 : 1); }

bool CGameSettings::HasCheat(int n) const {
  // The range test comes before the shift, because shifting a 32-bit value by 32 or more is
  // undefined. Cheat 3, for example, tests bit value 8.
  return n >= 0 && n < 32 && (uint32_t(GetProfile()->m_unlockedCheats) >> n & 1);
}

bool CGameSettings::IsCheatActive(int n) const {
  return n >= 0 && n < 32 && (uint32_t(GetProfile()->m_activeCheats) >> n & 1);
}

// A numbered cheat is switched on only if it is both unlocked and activated. The others are
// switched off, so calling this again after a change in the profile brings the switches up to
// date. Numbering starts at 1, leaving bit 0 unused here.
void CGameSettings::InitCheatsFromOptions() {
  for (int n = 1; n <= CShippingCheats::kNumberedCheats; ++n)
    g_cheats.m_switch[CShippingCheats::NumberedWord(n)] = HasCheat(n) && IsCheatActive(n);
}

void CGameSettings::SetCheatsUnlocked() {
  OSReport("SETCHEATSUNLOCKED - Unlocking cheats based on current performance...\n");
}
