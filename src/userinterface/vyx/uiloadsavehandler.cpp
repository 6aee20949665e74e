/*
 * Runs memory card work for the movies as one job at a time. A job command claims the manager's
 * busy flag, checks that the card has started (start-up itself skips this), saves the game state
 * in m_ePreviousState, enters the job state and hands the manager a completion. The completion
 * puts the saved state back first, then updates the profile or settings where the job calls for
 * it, and last calls the movie's script function. The other commands and the two requests work
 * directly on the manager, the settings and the current profile, without claiming anything.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "platform/os/os.h"
#include "savegame/loadsavemgr.h"
#include "sound/gamesound.h"
#include "system/stringtable.h"
#include "uimovie/vyx.h"
#include "userinterface/vyx/mpuihandler.h"
#include "userinterface/vyx/uihandlers_local.h"
#include "userinterface/vyx/uiloadsavehandler_local.h"
#include "userinterface/vyx/urlcodec.h"
#include "userinterface/vyx/vyxmanager_local.h"

CUIManager::eGameState CUILoadSaveHandler::m_ePreviousState = CUIManager::kNoUI;

namespace {

using uihandlers::Command;
using uihandlers::Core;
using uihandlers::kDifficultyChosen;
using uihandlers::Request;

constexpr const char* kBusyBanner =
    "!!!!!!!MOVIE SCRIPT CALLING MEMORY CARD OPERATION BEFORE PREVIOUS OPERATION FINISHED!!!!!!!\n";
constexpr const char* kNoProfileChange = "save_no_profile_change";
constexpr int kMessageInfoReplyBytes = 64;
constexpr int kLevelsReplyBytes = 256;
// The whole field counts: a name that fills it has no terminator inside m_name, so reads of the
// field must be bounded by this length.
constexpr size_t kProfileNameChars = sizeof(SPlayerProfile::m_name);
// Sent in place of the option list when the shown message offers no options.
constexpr int kNoOptions = -1;

using StartUpJob = int (CLoadSaveMgr::*)(const char*, CLoadSaveMgr::Callback);

CLoadSaveMgr& Mgr() { return *CLoadSaveMgr::GetSingleton(); }
SPlayerProfile& CurrentProfile() { return *g_GameSettings.GetProfile(); }
// The memory-card-started flag: the big-endian word of the save layer's bookkeeping in the
// settings block.
uint32_t MemoryCardStarted() { return corelib::LoadBE<uint32_t>(Core().m_memoryCard); }
// Goes through the same big-endian format as the read above, so the two agree whatever the
// machine's byte order.
void SetMemoryCardStarted(uint32_t value) { corelib::StoreBE<uint32_t>(Core().m_memoryCard, value); }

// An exact, case-sensitive match: null and every other text count as failure.
bool IsTrue(const char* result) { return result && std::strcmp(result, "true") == 0; }

// Gives an empty string in place of a null item, so callers can compare or pass on the text
// without a null check.
const char* Item(const URLDecoder& items, int index) {
  const char* text = "";
  items.GetItem(&text, index);
  return text ? text : "";
}

// The movie's script function with the job's result, and with a second text where the job names
// a profile.
void Answer(const char* callback, const char* result) { VyxCallFunction(callback, nullptr, 0, nullptr, 1, result); }
// The number before the texts tells how many follow; it has to change together with the argument
// list.
void Answer(const char* callback, const char* result, const char* text) {
  VyxCallFunction(callback, nullptr, 0, nullptr, 2, result, text);
}

// The length is bounded because a full-length name runs to the last byte of the field with no zero
// in it.
std::string ProfileName(const SPlayerProfile& profile) {
  return std::string(profile.m_name, strnlen(profile.m_name, kProfileNameChars));
}

// The stored name is 8 characters and the terminating zero that follows them.
void SetProfileName(SPlayerProfile& profile, const char* name) {
  // Clearing first removes the tail of a longer earlier name and leaves the name blank when null
  // is passed. With 8 characters of room, "ABCDEFGHIJ" is stored as "ABCDEFGH" and the zeroed
  // m_options0 ends it.
  std::memset(profile.m_name, 0, kProfileNameChars);
  profile.m_options0 = 0;
  if (name) std::memcpy(profile.m_name, name, strnlen(name, kProfileNameChars));
}

// A movie that sends a command short of the items it needs gets nothing done.
bool HasItems(const URLDecoder& items, int needed, const char* command) {
  if (items.m_iNumItems >= needed) return true;
  SysPrintMsg("%s - the movie sent %d items, %d needed: nothing done\n", command, items.m_iNumItems, needed);
  return false;
}

// One job at a time: a command that finds the manager busy is dropped and never answered.
bool ClaimManager(const char* command) {
  if (Mgr().IsBusy()) {
    SysPrintMsg("%s", kBusyBanner);
    SysPrintMsg("%s - the memory card is busy!\n", command);
    SysPrintMsg("%s", kBusyBanner);
    SysPrintMsg("\n");
    return false;
  }
  // From here the command owns the flag. If it gives up before handing the manager a job, it has
  // to clear the flag, as CardStarted does, or later commands would be dropped as busy.
  Mgr().SetBusyFlag();
  return true;
}

// Every job but the start-up waits for a successful start-up; until then the busy flag goes.
bool CardStarted(const char* command) {
  // Call this only after ClaimManager has succeeded: the failure path clears the busy flag, which
  // without a claim could belong to another command's running job.
  if (MemoryCardStarted() == 1) return true;
  SysPrintMsg("%s - the memory card boot sequence is not complete!\n", command);
  Mgr().ClearBusyFlag();
  return false;
}

// Must be matched by one RestoreState before it is called again. Entering twice would save
// kMemoryCardJob itself as the previous state, and the UI would then be put back into the job
// state.
void EnterJobState() {
  CUILoadSaveHandler::m_ePreviousState = CUIManager::GetGameState();
  CUIManager::SetGameState(CUIManager::kMemoryCardJob);
}

void RestoreState() {
  CUIManager::SetGameState(CUILoadSaveHandler::m_ePreviousState);
  CUILoadSaveHandler::m_ePreviousState = CUIManager::kNoUI;
}

void LeaveJobState(const char* result) {
  RestoreState();
  SysPrintMsg("Memory card job ended: %s\n", result ? result : "");
}

// A job the job thread had no room for never ends, so nothing would take the UI out of the job
// state: it leaves it at once.
bool JobStarted(int id, const char* command) {
  // Ids from 0 up mean the job is under way, and its completion will restore the state.
  if (id >= 0) return true;
  SysPrintMsg("%s - no memory card job could be started\n", command);
  RestoreState();
  return false;
}

// ---- completions ----

void PostStartMemoryCardCallback(const char* callback, const char* result) {
  LeaveJobState(result);
  // Any result but "true" stores 0, so CardStarted goes on refusing the other jobs until a
  // start-up succeeds.
  SetMemoryCardStarted(IsTrue(result) ? 1 : 0);
  // Autosave is switched off whatever the result was; toggleAutosave can switch it on afterwards.
  Mgr().DisableAutosave();
  Answer(callback, result);
}

// Replaces the current profile byte for byte, so the source must not overlap it. The sound and
// subtitle settings are applied after the copy, from the new contents.
void TakeProfile(const SPlayerProfile& profile) {
  std::memcpy(static_cast<void*>(&CurrentProfile()), &profile, sizeof profile);
  LoadPlayerSettings(CurrentProfile());
  Core().m_profileActive = 1;
}

void PostCreateSinglePlayerProfileCallback(const char* callback, const char* result) {
  LeaveJobState(result);
  // Only save_no_profile_change keeps the current profile; any other result, null included, takes
  // over the manager's copy. The name in the answer is read afterwards and so belongs to whichever
  // profile is now current.
  if (!result || std::strcmp(result, kNoProfileChange) != 0) TakeProfile(Mgr().GetProfile());
  Mgr().SetNewProfile(false);
  Answer(callback, result, ProfileName(CurrentProfile()).c_str());
}

void PostSaveSinglePlayerProfileCallback(const char* callback, const char* result) {
  LeaveJobState(result);
  Answer(callback, result);
}

void PostLoadSinglePlayerProfileCallback(const char* callback, const char* result) {
  LeaveJobState(result);
  // A load that did not succeed leaves the current profile alone, but the script still gets the
  // result and the target name.
  if (IsTrue(result)) {
    // Through a copy: the next job may write the manager's buffer.
    SPlayerProfile loaded;
    std::memcpy(static_cast<void*>(&loaded), &Mgr().GetProfile(), sizeof loaded);
    TakeProfile(loaded);
  }
  Answer(callback, result, Mgr().GetTargetName());
}

void PostScanForProfilesCallback(const char* callback, const char* result) {
  LeaveJobState(result);
  Answer(callback, result);
}

void PostDeletePlayerProfileCallback(const char* callback, const char* result) {
  LeaveJobState(result);
  Answer(callback, result);
}

// ---- job commands ----

void StartUpCommand(URLDecoder& items, const char* command, StartUpJob start) {
  if (items.m_iNumItems < 1) return;
  const char* callback = Item(items, 0);
  // The card check is left out here because a successful start-up is what sets the flag that
  // CardStarted reads.
  if (!ClaimManager(command)) return;
  // The state is entered before the job is started, so both the completion and JobStarted's
  // failure path have a saved state to put back.
  EnterJobState();
  // The member pointer selects which of the manager's two start-ups runs; both end in the same
  // completion.
  JobStarted((Mgr().*start)(callback, PostStartMemoryCardCallback), command);
}

void StartMemoryCard(URLDecoder& items) { StartUpCommand(items, "startMemoryCard", &CLoadSaveMgr::StartUp); }

void StartMemoryCardOnInteractive(URLDecoder& items) {
  StartUpCommand(items, "startMemoryCardOnInteractive", &CLoadSaveMgr::StartUpOnInteractive);
}

// Builds a blank profile on the stack and gives it to the manager to save. The current profile is
// not touched here; the completion takes the new one over from the manager's buffer.
void CreateProfile(const char* command, const char* callback, const char* name) {
  if (!ClaimManager(command)) return;
  if (!CardStarted(command)) {
    // The second text is empty but still sent, since this command's completion also answers with
    // two.
    Answer(callback, "save_nothing", "");
    return;
  }
  SPlayerProfile profile;
  std::memset(static_cast<void*>(&profile), 0, sizeof profile);
  // The career statistics field is treated as an SGameplayStats laid over its bytes, so the field
  // must stay large enough for that type.
  reinterpret_cast<SGameplayStats*>(profile.m_careerStats)->Reset();
  for (SFinishedLevelData& record : profile.m_finishedLevels) record.TotalReset();
  profile.TotalReset();
  // Name, slot and level records are filled in after TotalReset, so the reset cannot wipe them.
  SetProfileName(profile, name);
  profile.m_slot = Mgr().GetDefaultDeviceIndex();
  // Every campaign level gets a record marked not completed, with difficulty -1, as far as the
  // records reach.
  InitializeProfileFinishedLevelData(profile, false, DIFFICULTY_NONE);
  CMPUIHandler::InitMiniProfileNames(profile);
  EnterJobState();
  // Set before the save starts. The completion takes it down again, or the lines below do when no
  // job could be started.
  Mgr().SetNewProfile(true);
  // The manager saves its own copy; the current profile changes only when the save has ended.
  if (!JobStarted(Mgr().SaveProfile(profile, callback, PostCreateSinglePlayerProfileCallback), command))
    Mgr().SetNewProfile(false);
}

void CreateSinglePlayerProfile(URLDecoder& items) {
  if (!HasItems(items, 1, "createSinglePlayerProfile")) return;
  // The name is optional: without a second item null is passed on and the profile is created with
  // a blank name.
  CreateProfile("createSinglePlayerProfile", Item(items, 0), items.m_iNumItems >= 2 ? Item(items, 1) : nullptr);
}

// The slot item is not used: a profile always goes to the default device.
void CreateProfileInSelectedSlot(URLDecoder& items) {
  if (!HasItems(items, 1, "createProfileInSelectedSlot")) return;
  // The name is read only when a third item follows it; with two items the profile is created with
  // a blank name.
  CreateProfile("createProfileInSelectedSlot", Item(items, 0), items.m_iNumItems >= 3 ? Item(items, 1) : nullptr);
}

void SaveSinglePlayerProfile(URLDecoder& items) {
  if (items.m_iNumItems < 1) return;
  const char* callback = Item(items, 0);
  if (!ClaimManager("saveSinglePlayerProfile")) return;
  CMPUIHandler::m_bAreMiniProfilesDirty = false;
  if (!CardStarted("saveSinglePlayerProfile")) {
    Answer(callback, "save_nothing");
    return;
  }
  EnterJobState();
  // The slot is set before the save so that the profile handed over already names the default
  // device.
  CurrentProfile().m_slot = Mgr().GetDefaultDeviceIndex();
  JobStarted(Mgr().SaveProfile(CurrentProfile(), callback, PostSaveSinglePlayerProfileCallback),
             "saveSinglePlayerProfile");
}

void AutosaveSinglePlayerProfile(URLDecoder& items) {
  if (items.m_iNumItems < 2) return;
  const char* callback = Item(items, 0);
  const int autosave = items.ItemOr(1, 0);
  if (!ClaimManager("autosaveSinglePlayerProfile")) return;
  if (!CardStarted("autosaveSinglePlayerProfile")) {
    Answer(callback, "save_nothing");
    return;
  }
  // Only a new record is worth a save here. The flag claimed above is released before the script
  // is answered, because no job will run to end the claim.
  if (Core().m_newRecord != 1) {
    SysPrintMsg("AutosaveSinglePlayerProfile - Didn't beat high score!  Saving nothing!\n");
    Mgr().ClearBusyFlag();
    Answer(callback, "save_nothing");
    return;
  }
  EnterJobState();
  CurrentProfile().m_slot = Mgr().GetDefaultDeviceIndex();
  // A nonzero second item picks the manager's autosave, 0 an ordinary save. Both use the same
  // completion, so the script gets the same form of answer from either.
  const int id = autosave != 0 ? Mgr().AutosaveProfile(CurrentProfile(), callback, PostSaveSinglePlayerProfileCallback)
                               : Mgr().SaveProfile(CurrentProfile(), callback, PostSaveSinglePlayerProfileCallback);
  JobStarted(id, "autosaveSinglePlayerProfile");
}

void LoadSinglePlayerProfile(URLDecoder& items) {
  if (items.m_iNumItems < 1) return;
  const char* callback = Item(items, 0);
  // With only the callback sent there is no profile to load: the script is told "true" with an
  // empty name, and the manager is not claimed.
  if (items.m_iNumItems == 1) {
    Answer(callback, "true", "");
    return;
  }
  if (!ClaimManager("loadSinglePlayerProfile")) return;
  if (!CardStarted("loadSinglePlayerProfile")) {
    Answer(callback, "true", "");
    return;
  }
  EnterJobState();
  JobStarted(
      Mgr().LoadProfile(Item(items, 1), Mgr().GetDefaultDeviceIndex(), callback, PostLoadSinglePlayerProfileCallback),
      "loadSinglePlayerProfile");
}

void DeletePlayerProfile(URLDecoder& items) {
  if (items.m_iNumItems < 1) return;
  const char* callback = Item(items, 0);
  // No profile was named, so the script is answered before the manager is claimed and there is no
  // flag to release.
  if (items.m_iNumItems == 1) {
    Answer(callback, "delete_nothing");
    return;
  }
  if (!ClaimManager("deletePlayerProfile")) return;
  if (!CardStarted("deletePlayerProfile")) {
    Answer(callback, "delete_nothing");
    return;
  }
  EnterJobState();
  JobStarted(
      Mgr().DeleteProfile(Item(items, 1), Mgr().GetDefaultDeviceIndex(), callback, PostDeletePlayerProfileCallback),
      "deletePlayerProfile");
}

void ScanForProfiles(URLDecoder& items) {
  if (items.m_iNumItems < 1) return;
  const char* callback = Item(items, 0);
  // Needs the callback, the maximum and the quiet item. A shorter command is answered before the
  // claim, so it gets its reply even while another job is running.
  if (items.m_iNumItems < 3) {
    Answer(callback, "scan_no_profile_info");
    return;
  }
  if (!ClaimManager("scanForProfiles")) return;
  if (!CardStarted("scanForProfiles")) {
    Answer(callback, "scan_no_profile_info");
    return;
  }
  const int maximum = items.ItemOr(1, 0);
  // This check comes after the claim, so it has to release the busy flag itself before answering.
  if (maximum <= 0) {
    SysPrintMsg("ScanForProfiles - Scanning for 0 or less profiles!  No profile scan performed!\n");
    Mgr().ClearBusyFlag();
    Answer(callback, "scan_no_profile_info");
    return;
  }
  // Quiet unless the movie asks, with exactly "false", for the card's messages to be shown.
  const bool quietly = std::strcmp(Item(items, 2), "false") != 0;
  EnterJobState();
  JobStarted(Mgr().ScanSavedProfiles(static_cast<short>(maximum), quietly, callback, PostScanForProfilesCallback),
             "scanForProfiles");
}

// ---- other commands ----

void ToggleAutosave(URLDecoder&) {
  if (Core().m_autosaveEnabled != 0)
    Mgr().DisableAutosave();
  else
    Mgr().EnableAutosave();
}

struct CheatProfileChoice {
  int item;
  const char* label;
  EDifficultySetting difficulty;
};
// The last row is the choice for any other item.
constexpr CheatProfileChoice kCheatProfileChoices[] = {
    {4, "$SP_Elite", DIFFICULTY_ELITE},
    {3, "$SP_Elite", DIFFICULTY_HERO},
    {2, "$SP_Veteran", DIFFICULTY_VETERAN},
    {0, "$SP_Recruit", DIFFICULTY_RECRUIT},
};
constexpr int kFrenchEliteItem = 4;

// An item without a row of its own falls back to the last row: item 1 matches nothing and gives
// recruit, the same as item 0. The table's order therefore matters at its end.
const CheatProfileChoice& CheatChoiceOf(int item) {
  for (const CheatProfileChoice& choice : kCheatProfileChoices)
    if (choice.item == item) return choice;
  return kCheatProfileChoices[std::size(kCheatProfileChoices) - 1];
}

const char* CheatProfileName(int item, const CheatProfileChoice& choice) {
  // Items 3 and 4 share a label, but only item 4 gets this fixed text in French; item 3 still goes
  // through the string table.
  if (item == kFrenchEliteItem && g_GameSettings.GetLanguage() == LANGUAGE_FRENCH) return "Elite";
  // The lookup key is the CRC of the label without its leading '$', so "$SP_Veteran" is looked up
  // as "SP_Veteran". If the table has no such entry, the full label is shown, '$' included.
  return System::StringTable::FindWithDefault(int32_t(Qel::CRC32::CalcString(choice.label + 1)), choice.label);
}

// A profile with every level completed at the chosen difficulty, for testing; it is not saved.
void CreateCheatProfile(URLDecoder& items) {
  if (!HasItems(items, 1, "createCheatProfile")) return;
  const int item = items.ItemOr(0, 0);
  const CheatProfileChoice& choice = CheatChoiceOf(item);
  // Works in place on the current profile, so it needs neither the card nor the busy flag.
  SPlayerProfile& profile = CurrentProfile();
  // The reset comes first, since the name, difficulty, option bit and level records set below
  // would otherwise be exposed to it.
  profile.TotalReset();
  SetProfileName(profile, CheatProfileName(item, choice));
  profile.m_difficulty = choice.difficulty;
  // The difficulty is kept in two places, the profile and the game settings, and both are set here
  // so that they agree.
  g_GameSettings.SetDifficulty(choice.difficulty);
  profile.m_optionBits = uint16_t(profile.m_optionBits | kDifficultyChosen);
  InitializeProfileFinishedLevelData(profile, true, choice.difficulty);
  CMPUIHandler::InitMiniProfileNames(profile);
}

void RespondToMemcardMsg(URLDecoder& items) {
  // An answer counts only while a job holds the UI and its message is showing options; one that
  // arrives late or short is dropped silently.
  if (CUIManager::GetGameState() != CUIManager::kMemoryCardJob || !Mgr().AreOptionsShown() || items.m_iNumItems < 2)
    return;
  const int message = items.ItemOr(0, 0);
  const int option = items.ItemOr(1, 0);
  // Options are numbered from 0: with two options, 0 and 1 pass and 2 is dropped. The negative
  // test also keeps the unsigned cast below from making a huge number.
  if (option < 0 || option >= Mgr().GetCurrentMessage().optionCount) return;
  Mgr().ProcessResponse(unsigned(message), unsigned(option));
}

void ToggleDefaultReply(URLDecoder& items) {
  if (HasItems(items, 1, "toggleDefaultReply")) Mgr().SetDefaultReplies(items.ItemOr(0, 0) != 0);
}

void ToggleDialogDisplay(URLDecoder& items) {
  if (HasItems(items, 1, "toggleDialogDisplay")) Mgr().SetDialogDisplay(items.ItemOr(0, 0) != 0);
}

// ---- requests ----

URLEncoder MemcardMsgInfo(URLDecoder&) {
  // The reply is two named lists: the message id under memcardMsgID, then the display keys of its
  // options under memcardOptionID.
  const CLoadSaveMgr::TRCMsg& message = Mgr().GetCurrentMessage();
  URLEncoder reply(kMessageInfoReplyBytes);
  reply.SetCommand("memcardMsgID");
  reply.AppendValue(int(message.id));
  reply.AppendName("memcardOptionID");
  // Capped at kMaxOptions so that the loop stays within that limit whatever count the message
  // carries.
  const int count = std::min<int>(message.optionCount, CLoadSaveMgr::kMaxOptions);
  if (count <= 0) reply.AppendValue(kNoOptions);
  for (int i = 0; i < count; ++i) reply.AppendValue(int(message.options[i].displayKey));
  return reply;
}

URLEncoder LevelsCompletedInfo(URLDecoder&) {
  URLEncoder reply(kLevelsReplyBytes);
  reply.SetCommand("levelsCompletedInfo");
  const SPlayerProfile& profile = CurrentProfile();
  for (int i = 0; i < SPlayerProfile::kNumMissionRecords; ++i) {
    const SFinishedLevelData& record = profile.m_finishedLevels[i];
    const int campaign = record.m_campaign, mission = record.m_mission;
    // A record with -1 for either number stands for no level and is left out, so the reply may
    // hold fewer items than there are records.
    if (campaign == -1 || mission == -1) continue;
    char value[48];
    // Stored numbers start at 0 and the movie gets them from 1: campaign 0, mission 2, completed,
    // is sent as "1:3:1". Two full-length integers, the colons and the last digit fit well within
    // the 48 bytes.
    std::snprintf(value, sizeof value, "%i:%i:%i", campaign + 1, mission + 1,
                  (record.m_completed & SFinishedLevelData::kCompleted) ? 1 : 0);
    reply.AppendValue(value);
  }
  return reply;
}

const Command kLoadSaveCommands[] = {
    {"startMemoryCard", StartMemoryCard},
    {"startMemoryCardOnInteractive", StartMemoryCardOnInteractive},
    {"createSinglePlayerProfile", CreateSinglePlayerProfile},
    {"saveSinglePlayerProfile", SaveSinglePlayerProfile},
    {"autosaveSinglePlayerProfile", AutosaveSinglePlayerProfile},
    {"loadSinglePlayerProfile", LoadSinglePlayerProfile},
    {"scanForProfiles", ScanForProfiles},
    {"deletePlayerProfile", DeletePlayerProfile},
    {"toggleAutosave", ToggleAutosave},
    {"createProfileInSelectedSlot", CreateProfileInSelectedSlot},
    {"createCheatProfile", CreateCheatProfile},
    {"respondToMemcardMsg", RespondToMemcardMsg},
    {"toggleDefaultReply", ToggleDefaultReply},
    {"toggleDialogDisplay", ToggleDialogDisplay},
};

const Request kLoadSaveRequests[] = {
    {"memcardMsgInfo", MemcardMsgInfo},
    {"levelsCompletedInfo", LevelsCompletedInfo},
};

// The stored sound mode (0 stereo, 1 surround, 2 mono) as the mixer's; anything else is stereo.
ESoundMode MixerSoundMode(uint8_t stored) {
  constexpr ESoundMode kModes[] = {SOUNDMODE_STEREO, SOUNDMODE_SURROUND, SOUNDMODE_MONO};
  return stored < std::size(kModes) ? kModes[stored] : SOUNDMODE_STEREO;
}

}  // namespace

// No row of the command table sets keptAcrossShutdowns, so Shutdown removes everything registered
// here.
void CUILoadSaveHandler::Initialize() { uihandlers::Register(kLoadSaveCommands, kLoadSaveRequests); }

void CUILoadSaveHandler::Shutdown() { uihandlers::Unregister(kLoadSaveCommands, kLoadSaveRequests); }

void LoadPlayerSettings(const SPlayerProfile& profile) {
  SysPrintMsg("LoadPlayerSettings - applying the profile's sound settings\n");
  // TakeProfile passes the current profile itself, so the stores below then write back what is
  // already there; a different profile has its volumes and subtitles copied across.
  SPlayerProfile& current = CurrentProfile();
  const float effects = profile.m_effectsVolume, music = profile.m_musicVolume, movie = profile.m_movieVolume;
  const bool subtitles = (profile.m_optionBits & SPlayerProfile::kSubtitles) != 0;
  const ESoundMode mode = MixerSoundMode(profile.m_soundMode);
  current.m_effectsVolume = effects;
  current.m_musicVolume = music;
  current.m_movieVolume = movie;
  // Only the effects and music volumes go to the mixer in this call; the movie volume is just
  // stored in the profile.
  SoundSetVolumes(effects, music);
  const uint16_t bits = current.m_optionBits;
  // Changes the subtitle bit alone; the current profile keeps its other option bits even when
  // another profile is being applied.
  current.m_optionBits =
      subtitles ? uint16_t(bits | SPlayerProfile::kSubtitles) : uint16_t(bits & ~SPlayerProfile::kSubtitles);
  // A mono console, or a profile that asks for mono, keeps the output as it is.
  if (OSGetSoundMode() != 0 && mode != SOUNDMODE_MONO) {
    // The setting and the mixer change together, so the stored mode matches what is heard.
    g_GameSettings.SetSoundModeValue(mode);
    SoundSetOutputMode(mode);
  }
}

void InitializeProfileFinishedLevelData(SPlayerProfile& profile, bool completed, EDifficultySetting difficulty) {
  const Campaign& campaign = Game::s_Game.GetCampaign();
  // Counts records, not grid cells, so skipped cells leave no gaps: if mission 0 of campaign 0 is
  // the shell and mission 1 is a level, mission 1 gets record 0.
  int next = 0;
  for (int c = 0; c < Campaign::kSize; ++c) {
    for (int m = 0; m < Campaign::kSize; ++m) {
      // A cell holding the shell's id has no level. Once the records run out, the remaining levels
      // are passed over, which keeps the index inside the array.
      if (campaign.GetLevelID(c, m) == LEVEL_SHELL_ID || next >= SPlayerProfile::kNumMissionRecords) continue;
      SFinishedLevelData& record = profile.m_finishedLevels[next++];
      record.m_campaign = c;
      record.m_mission = m;
      record.m_difficulty = difficulty;
      const uint16_t flags = record.m_completed;
      // Only the completed bit is set or cleared; the record's other flags stay as they were.
      record.m_completed = completed ? uint16_t(flags | SFinishedLevelData::kCompleted)
                                     : uint16_t(flags & ~SFinishedLevelData::kCompleted);
    }
  }
}
