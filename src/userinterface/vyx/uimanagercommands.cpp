/*
 * Implements the commands and requests through which the UI movies control the game and ask for
 * its data. Commands change something, such as settings, sound, cheats or the next level, and
 * return nothing; requests build a URLEncoder reply. Both are listed by name in two tables at the
 * end, which Register hands to the bridge and Unregister takes back. Arguments arrive as decoded
 * items, with campaigns and missions mostly counted from 1, while the game's own tables count from
 * 0. Many replies carry values without names, so their order is part of the contract with the
 * movies. Most functions work directly on the active player's profile and therefore need the
 * settings to exist.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "corelib/crc32.h"
#include "corelib/math_fun.h"
#include "corelib/sysprint.h"
#include "game_logic/campaign.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/shippingcheats.h"
#include "input/inputmanager.h"
#include "player/playerobjectives.h"
#include "savegame/loadsavemgr.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "sound/gamesound.h"
#include "sound/musiccontrol.h"
#include "sound/soundaliasevent.h"
#include "system/stringtable.h"
#include "uimovie/vyxgc.h"
#include "userinterface/overheadmap.h"
#include "userinterface/subtitlehandler.h"
#include "userinterface/vyx/uihandlers_local.h"
#include "userinterface/vyx/uimanager.h"
#include "userinterface/vyx/uimanagercommands_local.h"
#include "userinterface/vyx/vyxmanager_local.h"

namespace {

// Profile flags.
constexpr uint16_t kShowHUD = 0x0800;
constexpr uint16_t kGrenadeCooking = 0x1000;
constexpr uint16_t kSubtitles = SPlayerProfile::kSubtitles;

constexpr int kGodActive = CShippingCheats::kGodActive;
constexpr int kGodLocked = CShippingCheats::kGodLocked;
constexpr int kAmmoActive = CShippingCheats::kAmmoActive;
constexpr int kAmmoLocked = CShippingCheats::kAmmoLocked;

// The music fade and the level-change countdown share this length, so the music dies away while
// the countdown runs.
constexpr int kLevelChangeMilliseconds = 750;
constexpr int kDefaultReplyBytes = 1024;
// The highest language number SetLanguage accepts.
constexpr int kLastLanguage = LANGUAGE_JAPANESE;
// A movie sends -1 for a setting it does not want to change; missing items fall back to the same
// value.
constexpr int kKeepSetting = -1;
// Objectives of the completed-objectives summary when the completed level is not known.
constexpr int kDefaultObjectiveCount = 10;

// Key ids of the button list that are not in the controller key table, and the action an
// unbound key shows.
constexpr uint32_t kKeyPause = 0xcd151491;       // "Button_Start"
// The pause and map keys are shown under their own ids, so each serves both as key and as action
// in ButtonConfigTexts.
constexpr uint32_t kKeyMap = 0x55793537;         // D-pad up
constexpr uint32_t kActionNotUsed = 0x935fc9d9;  // "Action_NotUsed"
// The context action: outside the fourth configuration it also reloads.
constexpr uint32_t kActionContext = 0x312ef33a;
// Counts from 0, so 3 is the fourth configuration.
constexpr int kConfigWithOwnReload = 3;
// Closes g_aButtonsToCheck; ButtonConfigTexts runs until it meets this value.
constexpr uint32_t kEndOfButtons = 0xffffffff;

// The two actions that stay usable while a scope is raised; the configuration screens give them
// no label.
constexpr uint32_t kActionScopeFirst = 0x1719d64a;
constexpr uint32_t kActionScopeSecond = 0x5dec57a3;
// The empty second slot of a text that the key map gives a single action.
constexpr uint32_t kNoAction = 0;

// One text can stand for two actions; UIManagerStringTableLookup searches both slots.
struct PlaceHolder {
  const char* text;
  uint32_t actions[2];
};
// The texts of the actions the key maps know, for string tables that lack them. Every text has
// room for two actions; where the key map has one, the second slot stays empty.
constexpr PlaceHolder kPlaceHolders[] = {
    {"zzz Move", {0x98cf0d72, kNoAction}},
    {"zzz Look", {0xddd8ca68, kNoAction}},
    {"zzz Turn", {0x5991f5ae, kNoAction}},
    {"zzz Strafe", {0x810464ad, kNoAction}},
    {"zzz Jump", {0xf7fc9df1, kNoAction}},
    {"zzz Stand/Crouch/Prone", {0xf6948cb0, kNoAction}},
    {"zzz Aim", {kActionAim, kNoAction}},
    {"zzz Fire", {kActionShoot, kNoAction}},
    {"zzz Reload", {kActionReload, kNoAction}},
    {"zzz Change Weapon", {0x80c3bed0, kNoAction}},
    {"zzz Melee", {0xf1d943e1, kNoAction}},
    {"zzz Action", {kActionContext, kNoAction}},
    {"zzz -", {0xb414f855, kNoAction}},
    {"zzz Position Squad", {0x063bf2a8, 0x557d2d67}},
    {"zzz Use Medkit", {0xb9005a02, kNoAction}},
    {"zzz Activate Rally", {0xcd571f99, kNoAction}},
    {"zzz Grenade", {kActionSwitchGrenade, kNoAction}},
    {"", {kActionScopeFirst, kActionScopeSecond}},
    {"zzz Pause", {kKeyPause, kNoAction}},
    {"zzz Mission Map", {kKeyMap, kNoAction}},
    {"zzz Not Used", {kActionNotUsed, kNoAction}},
};

// Indexed by the difficulty as the game stores it, from 0.
const char* const kDifficultyNames[] = {"Green", "Veteran", "Elite", "Hero"};

using uihandlers::Core;
using uihandlers::kDifficultyChosen;
using uihandlers::NameCrc;
// Dereferences the profile pointer without a test, so callers must run after the settings have
// been set up.
SPlayerProfile& Profile() { return *g_GameSettings.GetProfile(); }
Campaign& Campaigns() { return Game::s_Game.GetCampaign(); }
using uihandlers::InFrontEnd;

// A percentage item into a volume; -1 or a missing item keeps it.
bool TakeVolume(URLDecoder& items, int index, be<float>& volume) {
  // An item of 75 becomes 0.75. The result tells whether the volume was written, which
  // SetAudioVolume uses to decide what to apply.
  const int percent = items.ItemOr(index, kKeepSetting);
  if (percent == kKeepSetting) return false;
  volume = float(percent) * 0.01f;
  return true;
}

// The casts bring the result back to 16 bits after integer promotion. Setting 0x1000 in 0x0800
// gives 0x1800, and clearing it gives 0x0800 again.
void SetFlag(be<uint16_t>& word, uint16_t bit, bool on) { word = on ? uint16_t(word | bit) : uint16_t(word & ~bit); }

// Rounds instead of cutting, because a stored percentage times 100 can land just below the whole
// number: 28.99999 must come back as 29, not 28.
int Percent(float volume) { return int(std::lround(volume * 100.0f)); }

// ---- Commands.

void SetDifficultyCommand(URLDecoder& items) { UIManagerCommands::SetDifficulty(items.ItemOr(0, 0)); }

void LevelLoad(URLDecoder& items) {
  // Without items the level comes from the profile, whose two fields the movies can set beforehand
  // through the "campaign" and "mission" variables.
  int campaign = Profile().m_lastCompletedCampaign;
  int mission = Profile().m_lastCompletedMission;
  if (!items.IsEmpty()) {
    campaign = items.ItemOr(0, 0);
    mission = items.ItemOr(1, 0);
  }
  const int profileDifficulty = g_GameSettings.GetProfileDifficulty();
  // -1 means the profile holds no difficulty; the current one then stays and the chosen flag is
  // not touched.
  if (profileDifficulty != -1) {
    SetFlag(Profile().m_optionBits, kDifficultyChosen, true);
    g_GameSettings.SetDifficulty(profileDifficulty);
  }
  // Campaign 2, mission 3 is looked up as indexes 1 and 2. The id must be stored before the level
  // switch is raised below.
  g_GameSettings.m_nextLevelId = Campaigns().GetLevelID(campaign - 1, mission - 1);
  // In the front end the switch is delayed so that the music can fade; CUIManager::Update raises
  // it when the countdown ends. Inside a level it is raised at once.
  if (InFrontEnd() && CUIManager::m_pUIManager) {
    MUSIC_Fade(0.0f, kLevelChangeMilliseconds);
    CUIManager::m_pUIManager->SetLevelChangeCountdown(kLevelChangeMilliseconds);
  } else {
    Game::s_Game.GetGameFlow().m_changeLevel = 1;
  }
}

void PlaySound(URLDecoder& items) {
  const char* name = nullptr;
  items.GetItem(&name, 0);
  SoundAliasEvent event(Qel::CRC32::CalcString(name), 1.0f, nullptr);
  // The callback shows the subtitle that belongs to the sound, and a mask of 1 asks for just the
  // event it reacts to.
  event.m_pNotifyCallback = CUIManager::SoundEventCallback;
  event.m_notifyMask = 1;
  if (event.SendEvent() == 0) SysPrintMsg("CUIManager::PlaySound SendEvent failed %s!\n", name ? name : "");
}

void FadeStopStreamSounds(URLDecoder&) {
  SoundStopAllStreams();
  // The subtitle on screen belongs to a stream that has just been stopped, so it is removed as
  // well.
  SubtitleHandler::KillCurrentSubtitles();
}

void PlayMusicEvent(URLDecoder& items) {
  g_bNoMusicFiles = 0;
  MUSIC_SendEvent(items.ItemOr(0, 0));
}

void StopMusic(URLDecoder&) { MUSIC_Stop(); }

// The type of the fallback picks how an item is read: the target volume as a float, the duration
// as whole milliseconds. Without items the music fades to 0 in no time.
void FadeMusic(URLDecoder& items) { MUSIC_Fade(items.ItemOr(0, 0.0f), items.ItemOr(1, 0)); }

// Passes on effects and music only; the movie volume just stays in the profile.
void ApplyProfileVolumes() { SoundSetVolumes(Profile().m_effectsVolume, Profile().m_musicVolume); }

void SetAVOptions(URLDecoder& items) {
  // Any other item count drops the whole command. Of seven items the last two are not read.
  if (items.m_iNumItems != 5 && items.m_iNumItems != 7) return;
  SPlayerProfile& profile = Profile();
  TakeVolume(items, 0, profile.m_musicVolume);
  TakeVolume(items, 1, profile.m_movieVolume);
  TakeVolume(items, 2, profile.m_effectsVolume);
  // Runs once after the three volumes are stored, so both channels change together.
  ApplyProfileVolumes();
  const int subtitles = items.ItemOr(3, kKeepSetting);
  // Values above 0 switch subtitles on and 0 switches them off; -1 has already been filtered out.
  if (subtitles != kKeepSetting) SetFlag(profile.m_optionBits, kSubtitles, subtitles > 0);
  const int mode = items.ItemOr(4, kKeepSetting);
  if (mode != kKeepSetting) {
    g_GameSettings.SetSoundModeValue(ESoundMode(mode));
    SoundSetOutputMode(mode);
  }
}

// Starts from the volumes playing now, not from the profile. An item of -1 therefore leaves the
// running volume alone, even where it differs from the stored one. SetAVOptions, in contrast,
// applies the stored values.
void SetAudioVolume(URLDecoder& items) {
  SPlayerProfile& profile = Profile();
  float effects = 0.0f, music = 0.0f;
  SoundGetVolumes(effects, music);
  TakeVolume(items, 1, profile.m_movieVolume);
  if (TakeVolume(items, 2, profile.m_effectsVolume)) effects = profile.m_effectsVolume;
  if (TakeVolume(items, 0, profile.m_musicVolume)) music = profile.m_musicVolume;
  SoundSetVolumes(effects, music);
}

void SetGameSettings(URLDecoder& items) {
  // The eight items are positional, so a list of another length is refused as a whole.
  if (items.m_iNumItems != 8) return;
  SPlayerProfile& profile = Profile();
  // The options are changed in a copy and written back in one go at the end; a new option that is
  // set here must go into the copy, or the last line overwrites it.
  SControllerOptions options = profile.m_options;
  const int hud = items.ItemOr(0, kKeepSetting);
  if (hud != kKeepSetting) {
    // Set twice: the global takes effect at once, the profile flag keeps the choice.
    g_bDrawHUD = hud > 0;
    SetFlag(profile.m_optionBits, kShowHUD, hud > 0);
  }
  const int configuration = items.ItemOr(1, kKeepSetting);
  if (configuration != kKeepSetting) {
    profile.m_controllerConfig = uint8_t(configuration);
    g_inputMgr.SetGameControllerConfiguration(configuration, 0);
  }
  const int invert = items.ItemOr(2, kKeepSetting);
  if (invert != kKeepSetting) options.m_invertLook = invert > 0;
  const int vibration = items.ItemOr(3, kKeepSetting);
  if (vibration != kKeepSetting) {
    options.m_vibration = vibration > 0;
    // The input manager is told what to block, so the sense is reversed: an item of 0 blocks
    // vibration and 1 allows it.
    g_inputMgr.SetMasterBlockVibrations(vibration < 1, 0);
  }
  const int option = items.ItemOr(4, kKeepSetting);
  if (option != kKeepSetting) options.m_option = option > 0;
  const int cooking = items.ItemOr(5, kKeepSetting);
  if (cooking != kKeepSetting) SetFlag(profile.m_optionBits, kGrenadeCooking, cooking > 0);
  // Read as a float so that fractions survive. The kept value is exactly -1, which a float holds
  // without error, so the comparison is exact. An item of 50 is stored as 0.5.
  const float sensitivity = items.ItemOr(6, float(kKeepSetting));
  if (sensitivity != float(kKeepSetting)) options.m_sensitivity = sensitivity * 0.01f;
  const float sensitivity2 = items.ItemOr(7, float(kKeepSetting));
  if (sensitivity2 != float(kKeepSetting)) options.m_sensitivity2 = sensitivity2 * 0.01f;
  profile.m_options = options;
}

void SetLanguage(URLDecoder& items) {
  const int language = items.ItemOr(0, 0);
  // The number is cast to an enum next, so anything outside the known languages is refused first.
  if (language < 0 || language > kLastLanguage) return;
  g_GameSettings.SetLanguage(ELanguages(language));
  CLoadSaveMgr::SetLanguageForMultiLangLOCFiles();
  // The texts are reloaded last, after the new language has been set for the settings and the
  // localized files. The forced mode is asked for because tables are already loaded.
  System::StringTable::LoadLexoraStringTables(System::StringTable::LOAD_FORCE);
}

void UnlockCheat(URLDecoder& items) {
  // Cheat 0 is the god switch and cheat 1 the ammo switch, in the order CheatsList reports them. A
  // missing item gives -1, which matches neither.
  const int cheat = items.ItemOr(0, -1);
  if (cheat == 0) g_cheats.m_switch[kGodLocked] = 0;
  if (cheat == 1) g_cheats.m_switch[kAmmoLocked] = 0;
}

void ActivateCheat(URLDecoder& items) {
  const int cheat = items.ItemOr(0, -1);
  // Any nonzero item 1 switches the cheat on; a missing one switches it off.
  const uint32_t on = items.ItemOr(1, 0) != 0 ? 1 : 0;
  if (cheat == 0) g_cheats.m_switch[kGodActive] = on;
  if (cheat == 1) g_cheats.m_switch[kAmmoActive] = on;
}

void SetSoundOptions(URLDecoder&) {
  CGameSettings::SetNGCMainSoundModeValue(UIManagerCommands::ConsoleSoundModeOf(Profile().m_soundMode));
}

void LockSPController(URLDecoder&) {
  // The pad that last pressed A is taken as the player's own; GetInput records it and -1 means
  // that none has pressed yet.
  const int pad = CUIManager::m_pUIManager ? CUIManager::m_pUIManager->GetLastAcceptingController() : -1;
  // Locking to no pad at all would leave the menus without input.
  if (pad < 0) return;
  // Both places must agree: ScanPorts reads this field to filter the menu input, while the input
  // manager gets the port separately.
  Core().m_lockedPad = uint8_t(pad);
  g_inputMgr.SetSPLockedPort(pad);
}

void UnlockSPController(URLDecoder&) {
  Core().m_lockedPad = SCoreGameSettings::kNoLockedPad;
  // Puts the standard key map back on slot 0 and then looks for pads again, since all of them
  // count from now on.
  g_inputMgr.SetKeymap(0, g_keymap);
  g_inputMgr.CheckControllers(false);
}

void ForceGarbageCollection(URLDecoder&) { VyxPartialGarbageCollection(); }

// ---- Record choice and statistics.

struct MissionArgs {
  // Both numbers count from 1 as the movies send them; -1 in both asks for the whole game instead
  // of one mission.
  int campaign = 1;
  int mission = 1;
  bool Overall() const { return campaign == -1 && mission == -1; }
  bool IsLastCompleted() const {
    return campaign == Profile().m_lastCompletedCampaign && mission == Profile().m_lastCompletedMission;
  }
};

// Items 1 and 2 when the request has more than two items, else campaign 1, mission 1.
MissionArgs ReadMission(URLDecoder& request) {
  // The arguments start at item 1; item 0 is not looked at.
  MissionArgs args;
  if (request.m_iNumItems > 2) {
    request.GetItem(args.campaign, 1);
    request.GetItem(args.mission, 2);
  }
  return args;
}

const SFinishedLevelData& ChosenRecord(const MissionArgs& args) {
  // This case comes first because -1 is no mission that could be looked up. The last completed
  // mission is answered from the level statistics, and every other one from its record in the
  // profile.
  if (args.Overall()) return Profile().m_finishedLevels[SPlayerProfile::kOverallRecord];
  if (args.IsLastCompleted()) return *g_GameSettings.GetLevelStatsSP();
  return *g_GameSettings.GetFinishedLevelDataFromProfile(args.campaign - 1, args.mission - 1);
}

// The profile's medal of a 0-based campaign; 0 for a campaign it has no medal word for.
int CampaignMedal(int campaign) {
  if (campaign < 0 || campaign >= SPlayerProfile::kNumCampaigns) return 0;
  return Profile().m_campaignMedals[campaign];
}

// A missing level and a count below 1 both become 0, so the medal arithmetic never sees a negative
// number.
int ObjectiveCount(const Level* level) { return level && level->m_objectiveCount > 0 ? level->m_objectiveCount : 0; }

const Level* CurrentLevel() { return Game::s_Game.GetLevelInfo().GetLevelByName(g_GameSettings.GetCurrentLevelId()); }

void AppendTime(URLEncoder& reply, float seconds) {
  const int whole = seconds > 0.0f ? int(seconds) : 0;
  char text[32];
  // The fields are padded with spaces, not zeros: 3725.9 seconds lose their fraction and become "
  // 1: 2: 5". Negative times show as zero.
  std::snprintf(text, sizeof text, "%2d:%2d:%2d", whole / 3600, whole / 60 % 60, whole % 60);
  reply.AppendValue(text);
}

int Counter(const SFinishedLevelData& record, SFinishedLevelData::Counter counter) {
  return record.m_counters[counter];
}

// ---- Requests.

URLEncoder PlayerStatistics(URLDecoder&) {
  // Works on a copy, so all the lines of one reply come from the same moment.
  const GameplayStatManager stats = GetLevelStatsRecordSP();
  URLEncoder reply(kDefaultReplyBytes);
  reply.AppendNameValue("preferWeapon", stats.GetFavoredWeapon());
  struct Line {
    const char* name;
    EGameplayStatCategory category;
    int sub;
  };
  // Hit sub-entries: 0 head, 1 left arm, 2 right arm, 3 left leg, 4 right leg, 5 groin, 6 torso.
  const Line lines[] = {
      {"enemiesKilled", STAT_KILLS, -1}, {"shotlocHead", STAT_HITS, 0},  {"shotlocTorso", STAT_HITS, 6},
      {"shotlocRArm", STAT_HITS, 2},     {"shotlocLArm", STAT_HITS, 1},  {"shotlocRLeg", STAT_HITS, 4},
      {"shotlocLLeg", STAT_HITS, 3},     {"shotlocGroin", STAT_HITS, 5},
  };
  for (const Line& line : lines) {
    reply.AppendName(line.name);
    reply.AppendValue(stats.GetStatValue(line.category, line.sub));
  }
  reply.AppendNameValue("evaluation", stats.GetBestHitLocation());
  const Line totals[] = {
      {"hitsTaken", STAT_HITS_TAKEN, -1}, {"alliesKilled", STAT_ALLY_DEATHS, -1}, {"shotsFired", STAT_SHOTS_FIRED, -1}};
  for (const Line& line : totals) {
    reply.AppendName(line.name);
    reply.AppendValue(stats.GetStatValue(line.category, line.sub));
  }
  return reply;
}

// The victory screen's summary of the level just completed.
void CompletedLevelObjectives(URLEncoder& reply) {
  // The profile counts from 1 and GetLevel from 0, hence the two subtractions.
  const Level* level =
      Campaigns().GetLevel(Profile().m_lastCompletedCampaign - 1, Profile().m_lastCompletedMission - 1);
  int count = level ? level->m_objectiveCount : kDefaultObjectiveCount;
  if (count < 0) count = 0;
  reply.AppendName("numObjectives");
  // The full count is sent even when fewer lines follow: a level with 12 objectives answers 12 and
  // then ten lines.
  reply.AppendValue(count);
  // The summary holds ten lines.
  const int lines = count < kDefaultObjectiveCount ? count : kDefaultObjectiveCount;
  for (int i = 1; i <= lines; ++i) {
    // The names run from objective1 while the array starts at 0.
    const SCompletedObjective& objective = Core().m_completedObjectives[i - 1];
    char name[32];
    std::snprintf(name, sizeof name, "objective%i", i);
    // One byte longer than the stored text and zeroed, so that a text filling its whole field
    // still ends in a zero after the copy.
    char text[sizeof objective.m_text + 1] = {};
    std::memcpy(text, objective.m_text, sizeof objective.m_text);
    reply.AppendName(name);
    reply.AppendValue(text);
    reply.AppendValue(int(objective.m_type));
    reply.AppendValue(int(objective.m_status));
    reply.AppendValue(int(objective.m_subTotal));
    reply.AppendValue(int(objective.m_subDone));
  }
  reply.AppendName("BonusItems");
  for (BonusItem kind : {BONUS_SQUAD, BONUS_MEDKIT, BONUS_REVIVE})
    reply.AppendValue(g_GameSettings.GetNumStartBonusItemsForCurrentLevel(kind));
}

char StatusCharacter(const PlayerObjectives& objectives, int i) {
  const char* text = objectives.GetObjectiveText(i);
  // Hidden objectives and those without text both answer '0'. Among the rest '1' means still open
  // and '2' means a nonzero status.
  if (!objectives.IsObjectiveVisible(i) || !text || !*text) return '0';
  return objectives.GetObjectiveStatus(i) ? '2' : '1';
}

CVector3 MapPosition(const PlayerObjectives& objectives, int i) {
  // Starts at the origin, so there is a defined point to convert even if no position is filled in.
  CVector3 world(0.0f, 0.0f, 0.0f), map(0.0f, 0.0f, 0.0f);
  objectives.GetObjectivePos(i, world);
  OverheadMap::GetSingleton().GetMapCoord(world, map);
  return map;
}

// Sends the same objectives in two shapes: first one list each for status, name, type and
// position, then one named group per objective. Objectives count from 1 here, and the count is
// capped at what PlayerObjectives can hold.
void PlayerLevelObjectives(URLEncoder& reply) {
  const PlayerObjectives& objectives = PlayerObjectives::Instance();
  int count = objectives.GetNumTotalObjectives();
  if (count > PlayerObjectives::kNumObjectives) count = PlayerObjectives::kNumObjectives;
  reply.AppendName("objectiveStatus");
  for (int i = 1; i <= count; ++i) reply.AppendValue(StatusCharacter(objectives, i));
  reply.AppendName("objectiveName");
  for (int i = 1; i <= count; ++i) reply.AppendValue(objectives.GetObjectiveText(i));
  reply.AppendName("objectiveType");
  // Adding the type to '0' gives a single digit, so type 3 is sent as '3'; this works for types 0
  // to 9.
  for (int i = 1; i <= count; ++i) reply.AppendValue(char('0' + objectives.GetObjectiveType(i)));
  reply.AppendName("objectivePos");
  for (int i = 1; i <= count; ++i) {
    const CVector3 map = MapPosition(objectives, i);
    reply.AppendValue(map.x, 0);
    reply.AppendValue(map.y, 0);
  }
  reply.AppendName("numObjectives");
  reply.AppendValue(count);
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "objective%d", i);
    const CVector3 map = MapPosition(objectives, i);
    int total = 0, done = 0;
    objectives.GetSubObjectiveStatus(i, &total, &done);
    // The order inside a group is position, text, type, status, then the finished and the total
    // sub-objectives.
    reply.AppendName(name);
    reply.AppendValue(map.x, 0);
    reply.AppendValue(map.y, 0);
    reply.AppendValue(objectives.GetObjectiveText(i));
    reply.AppendValue(char('0' + objectives.GetObjectiveType(i)));
    reply.AppendValue(StatusCharacter(objectives, i));
    reply.AppendValue(done);
    reply.AppendValue(total);
  }
}

URLEncoder LevelObjectives(URLDecoder&) {
  URLEncoder reply(kDefaultReplyBytes);
  // In the front end no level is running, so the answer comes from the saved summary of the last
  // completed one; in a level it comes from the live objectives.
  if (InFrontEnd())
    CompletedLevelObjectives(reply);
  else
    PlayerLevelObjectives(reply);
  return reply;
}

URLEncoder MapInfo(URLDecoder&) {
  // These values stand when there is no avatar node: the origin, looking along the y axis.
  CVector3 position(0.0f, 0.0f, 0.0f), forward(0.0f, 1.0f, 0.0f);
  if (const SceneNode* avatar = CScene::GetAvatarNode(0)) {
    const CMatrix& world = avatar->GetTMLocalToWorld();
    // The translation lies in the fourth row of the matrix.
    position = CVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
    avatar->GetForward(forward);
  }
  CVector3 map(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 0.0f);
  OverheadMap::GetSingleton().GetMapCoord(position, map);
  OverheadMap::GetSingleton().GetMapDirection(forward, direction);
  URLEncoder reply(kDefaultReplyBytes);
  reply.AppendName("playerPos");
  reply.AppendValue(map.x, 0);
  reply.AppendValue(map.y, 0);
  reply.AppendName("playerDir");
  // The factor turns radians into degrees, and adding 180 moves the range from -180..180 to
  // 0..360; an angle of -90 becomes 90.
  reply.AppendValue(MathFunAtan2F(direction.x, direction.y) * 57.29578f + 180.0f, 0);
  return reply;
}

URLEncoder MissionInfo(URLDecoder&) {
  int campaign = -1, mission = -1;
  Campaigns().GetCurrentCampaignMission(campaign, mission);
  // Both indexes must have been found before the names are looked up, otherwise "Unknown" is sent
  // for both.
  const bool known = campaign >= 0 && mission >= 0;
  URLEncoder reply(kDefaultReplyBytes);
  reply.AppendNameValue("campaign", known ? Campaigns().GetCampaignName(campaign) : "Unknown");
  reply.AppendNameValue("mission", known ? Campaigns().GetMissionName(campaign, mission) : "Unknown");
  const int difficulty = g_GameSettings.GetDifficulty();
  // Difficulty 2 gives "Elite". Difficulty 0 and values outside the table both take the fallback
  // "Green", which is also the first table entry.
  reply.AppendNameValue("difficulty", difficulty >= 1 && difficulty <= 3 ? kDifficultyNames[difficulty] : "Green");
  return reply;
}

URLEncoder AVOptions(URLDecoder&) {
  const SPlayerProfile& profile = Profile();
  URLEncoder reply(kDefaultReplyBytes);
  reply.SetCommand("avOptions");
  // The five values come in the order in which SetAVOptions reads them, so a movie can send the
  // list back; a change to one needs the other.
  reply.AppendValue(Percent(profile.m_musicVolume));
  reply.AppendValue(Percent(profile.m_movieVolume));
  reply.AppendValue(Percent(profile.m_effectsVolume));
  reply.AppendValue((profile.m_optionBits & kSubtitles) ? 1 : 0);
  reply.AppendValue(int(g_GameSettings.GetSoundModeValue()));
  return reply;
}

URLEncoder GameSettingsRequest(URLDecoder&) {
  const SPlayerProfile& profile = Profile();
  URLEncoder reply(kDefaultReplyBytes);
  reply.SetCommand("gameSettings");
  // The eight values match the item order of SetGameSettings, position by position.
  reply.AppendValue((profile.m_optionBits & kShowHUD) ? 1 : 0);
  reply.AppendValue(int(profile.m_controllerConfig));
  reply.AppendValue(int(profile.m_options.m_invertLook));
  reply.AppendValue(int(profile.m_options.m_vibration));
  reply.AppendValue(int(profile.m_options.m_option));
  reply.AppendValue((profile.m_optionBits & kGrenadeCooking) ? 1 : 0);
  reply.AppendValue(Percent(profile.m_options.m_sensitivity));
  reply.AppendValue(Percent(profile.m_options.m_sensitivity2));
  return reply;
}

const char* ActionText(uint32_t action) {
  const char* text = System::StringTable::Find(int32_t(action));
  // Falls back to the built-in texts. That lookup returns a text for each id it is given, so the
  // result is not null.
  return text ? text : UIManagerStringTableLookup(action);
}

URLEncoder ButtonConfigTexts(URLDecoder& request) {
  URLEncoder reply(kDefaultReplyBytes);
  const int count = g_inputMgr.GetNumDefinitions();
  if (count <= 0) return reply;
  // The movies count configurations from 1. The result is clamped into the list: with four
  // definitions an item of 9 gives index 3 and an item of 0 gives index 0.
  int index = request.ItemOr(1, 1) - 1;
  if (index < 0) index = 0;
  if (index > count - 1) index = count - 1;
  const CGameControllerDef* def = g_inputMgr.GetStoredDefinition(index);
  reply.AppendNameValue("buttonConfigName", ControllerConfigName(index));
  reply.AppendName("buttonConfigText");
  for (int i = 0; g_aButtonsToCheck[i] != kEndOfButtons; ++i) {
    const uint32_t key = g_aButtonsToCheck[i];
    uint32_t action = key;
    if (key != kKeyPause && key != kKeyMap) {
      // A key that is not bound, or a configuration without a definition, is shown as not used, so
      // the list keeps one entry for each key.
      const int bound = def ? def->GetKeyAction(key) : -1;
      action = bound == -1 ? kActionNotUsed : uint32_t(bound);
    }
    // A string of its own, because the reload text may be appended and the table's text must stay
    // as it is.
    std::string text = ActionText(action);
    // With neither text in the string table the entry would read "zzz Action/zzzReload". In the
    // fourth configuration the action stands alone.
    if (action == kActionContext && index != kConfigWithOwnReload) {
      text += '/';
      text += System::StringTable::FindWithDefault(int32_t(kActionReload), "zzzReload");
    }
    reply.AppendValue(text.c_str());
  }
  return reply;
}

URLEncoder RallyModeStats(URLDecoder& request) {
  const SFinishedLevelData& record = ChosenRecord(ReadMission(request));
  URLEncoder reply(256);
  reply.SetCommand("rallyModeStats");
  using R = SFinishedLevelData;
  // The reply has no names, so the movie knows the counters by position; new ones belong at the
  // end.
  for (R::Counter counter : {R::RALLY_HEADSHOTS, R::RALLY_MELEE, R::DOUBLE_KILLS, R::TRIPLE_KILLS, R::QUADRUPLE_KILLS,
                             R::QUINTUPLE_KILLS, R::NEMESIS_KILLS, R::TANK_KILLS})
    reply.AppendValue(Counter(record, counter));
  return reply;
}

URLEncoder RegularStats(URLDecoder& request) {
  const MissionArgs args = ReadMission(request);
  const SFinishedLevelData& record = ChosenRecord(args);
  using R = SFinishedLevelData;
  URLEncoder reply(256);
  reply.SetCommand("regularStats");
  reply.AppendValue(float(record.m_accuracy), 1);
  for (R::Counter counter : {R::KILLS, R::HITS_TAKEN, R::HEAD_SHOTS, R::TORSO_SHOTS, R::ARM_SHOTS, R::LEG_SHOTS})
    reply.AppendValue(Counter(record, counter));
  // The weapon is stored as a number within the kill statistics and is turned into its display
  // name here.
  reply.AppendValue(GameplayStatManager::GetDisplayName(STAT_KILLS, record.m_favouriteWeapon));
  reply.AppendValue(int(record.m_playerDeaths));
  reply.AppendValue(int(record.m_squadAlive));
  AppendTime(reply, record.m_gameTime);
  AppendTime(reply, record.m_totalPlayTime);
  // The helper returns a fraction, which becomes a percentage here. It covers the records up to
  // the requested mission, or all of them for the overall request.
  reply.AppendValue(CalculatePercentGameComplete(args.campaign, args.mission) * 100.0f, 1);
  reply.AppendValue(int(record.m_meleeKills));
  reply.AppendValue(int(record.m_grade));
  // The overall record belongs to no single campaign, so its medal position is filled with 0 to
  // keep the later values in place.
  reply.AppendValue(args.Overall() ? 0 : CampaignMedal(args.campaign - 1));
  // The squad count was already sent in full above; this second value is limited to 3, so 5
  // survivors give 5 there and 3 here.
  reply.AppendValue(record.m_squadAlive > 3 ? 3 : int(record.m_squadAlive));
  // The objectives available in the whole game or in the one mission, followed by the number
  // achieved.
  reply.AppendValue(args.Overall() ? Campaigns().GetNumGameObjectives()
                                   : ObjectiveCount(Campaigns().GetLevel(args.campaign - 1, args.mission - 1)));
  reply.AppendValue(int(record.m_objectivesScore));
  return reply;
}

URLEncoder CampaignName(URLDecoder& request) {
  const int campaign = request.ItemOr(1, 0);
  URLEncoder reply(256);
  // Numbers below 1, and a missing item, answer "Unknown" without a lookup.
  reply.AppendNameValue("campaignName", campaign > 0 ? Campaigns().GetCampaignName(campaign - 1) : "Unknown");
  return reply;
}

URLEncoder MissionName(URLDecoder& request) {
  const int campaign = request.ItemOr(1, 0);
  const int mission = request.ItemOr(2, 0);
  URLEncoder reply(256);
  reply.AppendNameValue(
      "missionName", campaign > 0 && mission > 0 ? Campaigns().GetMissionName(campaign - 1, mission - 1) : "Unknown");
  return reply;
}

// What the document and the nemesis requests differ in.
struct SecretObjective {
  const char* name;
  // Points to the Level method that returns this kind's text, so one set of functions can serve
  // both requests.
  const char* (Level::*text)() const;
  uint16_t flag;
  EGameplayStatCategory category;
  // When set, a campaign or mission below 1 is answered with a single 0 and no text.
  bool zeroBelowFirstMission;
};
constexpr SecretObjective kDocuments{"OSSObjectives", &Level::GetOSSDocumentObjective,
                                     SFinishedLevelData::kDocumentCollected, STAT_DOCUMENT_COLLECTED, true};
constexpr SecretObjective kNemesis{"nemesisKilled", &Level::GetNemesisObjective, SFinishedLevelData::kNemesisEliminated,
                                   STAT_NEMESIS_ELIMINATED, false};

// Null (answered as "none") when the level or its text is missing.
const char* SecretText(const SecretObjective& kind, const Level* level) {
  return level ? (level->*kind.text)() : nullptr;
}

int Flag(const SecretObjective& kind, const SFinishedLevelData& record) { return (record.m_flags & kind.flag) ? 1 : 0; }

void AllSecretObjectives(const SecretObjective& kind, URLEncoder& reply) {
  // Counts the missions across all campaigns and doubles as the index of the profile record. If
  // the first campaign has 5 missions, the first mission of the second is record 5.
  int running = 0;
  for (int c = 0; c < Campaigns().GetNumCampaigns() && c < Campaign::kSize; ++c) {
    for (int m = 0; m < Campaigns().GetNumMissions(c) && m < Campaign::kSize; ++m, ++running) {
      reply.AppendValue(SecretText(kind, Campaigns().GetLevel(c, m)));
      // Missions beyond the last record still send their text, with 0 as the flag, so each mission
      // yields two values.
      const bool recorded = running < SPlayerProfile::kNumMissionRecords;
      reply.AppendValue(recorded ? Flag(kind, Profile().m_finishedLevels[running]) : 0);
    }
  }
}

// Sends the text and then whether it was achieved. The second value comes from the live statistics
// for the mission being played, from the level statistics for the last completed one, and from the
// profile otherwise.
void OneSecretObjective(const SecretObjective& kind, const MissionArgs& args, URLEncoder& reply) {
  if (kind.zeroBelowFirstMission && (args.campaign < 1 || args.mission < 1)) {
    reply.AppendValue(0);
    return;
  }
  reply.AppendValue(SecretText(kind, Campaigns().GetLevel(args.campaign - 1, args.mission - 1)));
  int campaign = -1, mission = -1;
  Campaigns().GetCurrentCampaignMission(campaign, mission);
  // The current mission counts from 0 and the request from 1. Testing for -1 first keeps "no
  // current mission" from matching a request for campaign 0.
  if (campaign >= 0 && campaign == args.campaign - 1 && mission == args.mission - 1) {
    reply.AppendValue(GetLevelStatsRecordSP().GetStatValue(kind.category, -1));
  } else if (args.IsLastCompleted()) {
    reply.AppendValue(Flag(kind, *g_GameSettings.GetLevelStatsSP()));
  } else {
    const int index = g_GameSettings.GetIndexIntoFinishedLevelData(args.campaign - 1, args.mission - 1);
    // A negative index means the mission has no record, which is answered as not achieved.
    reply.AppendValue(index < 0 ? 0 : Flag(kind, Profile().m_finishedLevels[index]));
  }
}

URLEncoder SecretObjectives(const SecretObjective& kind, URLDecoder& request) {
  URLEncoder reply(128);
  reply.SetCommand(kind.name);
  // Without both a campaign and a mission the answer is just 1, and no level is looked up.
  if (request.m_iNumItems < 3) {
    reply.AppendValue(1);
    return reply;
  }
  const MissionArgs args = ReadMission(request);
  if (args.Overall())
    AllSecretObjectives(kind, reply);
  else
    OneSecretObjective(kind, args, reply);
  return reply;
}

URLEncoder OSSObjectives(URLDecoder& request) { return SecretObjectives(kDocuments, request); }
URLEncoder NemesisKilled(URLDecoder& request) { return SecretObjectives(kNemesis, request); }

struct MedalThresholds {
  int bronze, silver, gold;
};
MedalThresholds Thresholds(int objectives) {
  // Bronze needs 40 percent, silver 70 percent and gold all objectives, rounded up so that a part
  // counts as a whole one: with 6 objectives the limits are 3, 5 and 6.
  return {int(std::ceil(float(objectives) * 0.4f)), int(std::ceil(float(objectives) * 0.7f)), objectives};
}

URLEncoder MedalStats(URLDecoder&) {
  const int n = ObjectiveCount(CurrentLevel());
  const MedalThresholds t = Thresholds(n);
  const GameplayStatManager stats = GetLevelStatsRecordSP();
  // The document and the nemesis add at most one each, whatever their counters say. With 4
  // objectives done and the document found, done is 5.
  const int done = PlayerObjectives::Instance().GetNumCompletedObjectives() +
                   (stats.GetStatValue(STAT_DOCUMENT_COLLECTED, -1) > 0 ? 1 : 0) +
                   (stats.GetStatValue(STAT_NEMESIS_ELIMINATED, -1) > 0 ? 1 : 0);
  // Tested from gold downwards, so the highest limit reached decides. Against limits of 3, 5 and
  // 6, a total of 5 gives 2, which is silver.
  const int medal = done >= t.gold ? 3 : done >= t.silver ? 2 : done >= t.bronze ? 1 : 0;
  URLEncoder reply(128);
  reply.SetCommand("medalStats");
  for (int value : {n, t.bronze, t.silver, t.gold, medal}) reply.AppendValue(value);
  return reply;
}

URLEncoder CampaignMedalStats(URLDecoder& request) {
  URLEncoder reply(128);
  reply.SetCommand("campaignMedalStats");
  // A request without a campaign gets the command name and no values.
  if (request.m_iNumItems < 2) return reply;
  const int campaign = request.ItemOr(1, -1);
  reply.AppendValue(CampaignMedal(campaign));
  for (int i = 0; i < SPlayerProfile::kNumMissionRecords; ++i) {
    const SFinishedLevelData& record = Profile().m_finishedLevels[i];
    // One grade is sent for each record of the campaign, in record order, so the length of the
    // reply varies with the campaign.
    if (record.m_campaign == campaign) reply.AppendValue(int(record.m_grade));
  }
  return reply;
}

URLEncoder MissionObjectives(URLDecoder& request) {
  URLEncoder reply(128);
  reply.SetCommand("missionObjectives");
  const int campaign = request.ItemOr(1, 0);
  const int mission = request.ItemOr(2, 0);
  if (campaign <= 0 || mission <= 0) return reply;
  const Level* level = Campaigns().GetLevel(campaign - 1, mission - 1);
  const int n = ObjectiveCount(level);
  // Uses the same limits as MedalStats, so the numbers shown before a mission match those it is
  // judged by.
  const MedalThresholds t = Thresholds(n);
  for (int value : {n, t.bronze, t.silver, t.gold}) reply.AppendValue(value);
  // A mission without a level still fills all five positions, with zeros and an empty text.
  reply.AppendValue(level ? level->GetPrimaryObjective() : "");
  return reply;
}

URLEncoder CheatsList(URLDecoder&) {
  URLEncoder reply(kDefaultReplyBytes);
  reply.SetCommand("CheatsList");
  // The number of cheats comes first; then each one has three values: the key of its label,
  // whether it is locked and whether it is active.
  reply.AppendValue(2);
  reply.AppendValue("$SP_CheatGod");
  reply.AppendValue(g_cheats.m_switch[kGodLocked] ? 1 : 0);
  reply.AppendValue(g_cheats.m_switch[kGodActive] ? 1 : 0);
  reply.AppendValue("$SP_CheatAmmo");
  reply.AppendValue(g_cheats.m_switch[kAmmoLocked] ? 1 : 0);
  reply.AppendValue(g_cheats.m_switch[kAmmoActive] ? 1 : 0);
  return reply;
}

using uihandlers::Command;
// The names the movies call, each with its handler. Register and Unregister use this same table,
// so an entry added here is also removed at shutdown.
const Command kManagerCommands[] = {
    {"playMovie", CUIManager::PlayMovie, false},
    {"setDifficulty", SetDifficultyCommand, false},
    {"levelLoad", LevelLoad, false},
    {"playSound", PlaySound, false},
    {"fadeStopStreamSounds", FadeStopStreamSounds, false},
    {"playMusicEvent", PlayMusicEvent, false},
    {"stopMusic", StopMusic, false},
    {"fadeMusic", FadeMusic, false},
    {"setAVOptions", SetAVOptions, true},
    {"setGameSettings", SetGameSettings, true},
    {"setAudioVolume", SetAudioVolume, true},
    {"setLanguage", SetLanguage, false},
    {"unlockCheat", UnlockCheat, false},
    {"activateCheat", ActivateCheat, false},
    {"setSoundOptions", SetSoundOptions, false},
    {"lockSPController", LockSPController, false},
    {"unlockSPController", UnlockSPController, false},
    {"ForceVyxGarbageCollection", ForceGarbageCollection, false},
};

using uihandlers::Request;
// Each handler here returns the reply that goes back to the movie, while the handlers in the
// command table return nothing.
const Request kManagerRequests[] = {
    {"playerStatistics", PlayerStatistics},
    {"levelObjectives", LevelObjectives},
    {"mapInfo", MapInfo},
    {"missionInfo", MissionInfo},
    {"avOptions", AVOptions},
    {"gameSettings", GameSettingsRequest},
    {"buttonConfigTexts", ButtonConfigTexts},
    {"rallyModeStats", RallyModeStats},
    {"regularStats", RegularStats},
    {"getCampaignName", CampaignName},
    {"getMissionName", MissionName},
    {"OSSObjectives", OSSObjectives},
    {"nemesisKilled", NemesisKilled},
    {"medalStats", MedalStats},
    {"campaignMedalStats", CampaignMedalStats},
    {"missionObjectives", MissionObjectives},
    {"getCheatsList", CheatsList},
};

}  // namespace

// The sticks, the buttons and the D-pad as the key maps name them; the pause key last.
const uint32_t g_aButtonsToCheck[17] = {
    0xd6ebe89f, 0xcff0d9de, 0x2ce4d5fc, 0x35ffe4bd, 0x2daf98d3, 0xb4a6c969, 0x49c43013, 0x3ec30085,    0xa7ca513f,
    0x686e96cb, 0x9261aba8, kKeyMap,    0xf003474f, 0x9fd1327f, 0x65de0f1c, kKeyPause,  kEndOfButtons,
};

namespace UIManagerCommands {

// The stored mode and the console's differ in order.
ESoundMode ConsoleSoundModeOf(uint8_t stored) {
  // Stored 0 is stereo and 1 is surround; every other value counts as mono.
  if (stored == 0) return SOUNDMODE_STEREO;
  return stored == 1 ? SOUNDMODE_SURROUND : SOUNDMODE_MONO;
}

void Register() { uihandlers::Register(kManagerCommands, kManagerRequests); }

void Unregister() { uihandlers::Unregister(kManagerCommands, kManagerRequests); }

void SetDifficulty(int value) {
  // Turns the 1 to 4 of the movies into 0 to 3. Other values leave the difficulty as it is.
  if (value >= 1 && value <= 4) g_GameSettings.SetDifficulty(value - 1);
  // Runs even when the value was refused, so the profile then takes over the difficulty already in
  // force.
  g_GameSettings.SetProfileDifficulty(g_GameSettings.GetDifficulty());
}

}  // namespace UIManagerCommands

float CalculatePercentGameComplete(int campaign, int mission) {
  // Starts with all mission records, which is what -1 for either number asks for.
  int records = SPlayerProfile::kNumMissionRecords;
  if (campaign != -1 && mission != -1)
    records = g_GameSettings.GetIndexIntoFinishedLevelData(campaign - 1, mission - 1) + 1;
  int completed = 0;
  for (int i = 0; i < records && i < SPlayerProfile::kNumMissionRecords; ++i) {
    const SFinishedLevelData& record = Profile().m_finishedLevels[i];
    // Records of unfinished missions add nothing, even if they hold a score.
    if (record.IsCompleted()) completed += record.m_objectivesScore;
  }
  const int objectives = Campaigns().GetNumGameObjectives();
  // A fraction, not a percentage: 30 of 120 objectives give 0.25. The test avoids dividing by zero
  // when the campaigns hold no objectives.
  return objectives > 0 ? float(completed) / float(objectives) : 0.0f;
}

const char* ControllerConfigName(int configuration) {
  const CGameControllerDef* def = g_inputMgr.GetStoredDefinition(configuration);
  // A missing definition and a missing string both end in the built-in name, so callers get a text
  // either way.
  const char* name = def ? System::StringTable::Find(def->m_resource) : nullptr;
  return name ? name : "zzzControlerConfig";
}

const char* UIManagerStringTableLookup(uint32_t action) {
  // This must come before the search: 0 also fills the unused second slots of the table, so it
  // would otherwise match the first entry and return "zzz Move".
  if (action == kNoAction) return "zzz Not Found";
  for (const PlaceHolder& entry : kPlaceHolders)
    for (uint32_t known : entry.actions)
      if (known == action) return entry.text;
  return "zzz Not Found";
}
