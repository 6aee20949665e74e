/*
 * Carries out the card operations on the job thread: the bodies put questions to the player, call
 * the save layer and turn the outcome into a short result string. Their input is what the
 * manager's start methods stored beforehand, such as the profile, the target name and the scan
 * limit. A question blocks the job until a reply is there, so the manager's Update has to keep
 * running meanwhile. Every path ends in one FinishJob, without which the manager would stay busy.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "corelib/thread.h"
#include "gamerecords/gamesettings.h"
#include "savegame/loadsavejobs_local.h"
#include "savegame/profilename_local.h"

namespace {

constexpr const char* kYes = "$MEMNGC_Yes";
constexpr const char* kNo = "$MEMNGC_No";
constexpr const char* kOk = "$MEMNGC_Ok";
constexpr const char* kContinueWithoutSaving = "$MEMNGC_Continue_without_saving?";
constexpr const char* kDeviceRemovedAutosave = "$MEMNGC_Device_removed_autosave";
constexpr const char* kShouldAutosaveBeDisabled = "$MEMNGC_Should_autosave_be_disabled";
constexpr const char* kAutosaveDisabledSave = "$MEMNGC_Autosave_disabled_save";
constexpr const char* kScanningForProfiles = "$MEMNGC_Scanning_For_Profiles";
constexpr const char* kChangeProfileWarning = "$MEM_Change_profile_warning";
constexpr const char* kDoYouWantToSave = "$MEM_Do_you_want_to_save";
constexpr const char* kInvalidProfileName = "$MEM_Invalid_profile_name_message";

struct SaveResultText {
  int result;
  const char* save;
  const char* erase;
};
constexpr SaveResultText kResultTexts[] = {
    {1, "save_success", "delete_success"},
    {2, "save_nothing", "delete_nothing"},
    {-2, "save_declined", "delete_declined"},
};

// Codes without a row count as failure, so the -1 that Save and Autosave begin with gives
// "save_failure" when no card call was made.
const char* SaveResultString(int result) {
  for (const SaveResultText& t : kResultTexts)
    if (t.result == result) return t.save;
  return "save_failure";
}

const char* DeleteResultString(int result) {
  for (const SaveResultText& t : kResultTexts)
    if (t.result == result) return t.erase;
  return "delete_failure";
}

CLoadSaveMgr& Mgr() { return *CLoadSaveMgr::GetSingleton(); }
CMemoryCard& Card() { return *g_hMemoryCard; }
SCoreGameSettings& Core() { return *g_GameSettings.Core(); }

// With the option orders used here, true means Yes or Ok for every key: CustomMsgWithOptions reads
// the continue question, listed as No then Yes, the other way round.
bool Ask(const char* key, const char* first, const char* second, ThreadJob& job) {
  return Mgr().CustomMsgWithOptions(key, first, second, job);
}

// A device refresh that shows no card message; the device's status afterwards.
int QuietDeviceStatus(ThreadJob& job) {
  Card().TellTheConsoleToShutUp(true);
  CMemoryCard::Device::Update(true, job);
  // Has to be switched back before returning, or later card calls would stay silent too.
  Card().TellTheConsoleToShutUp(false);
  const CMemoryCard::Device* device = CMemoryCard::Device::GetDevice(Mgr().GetDefaultDeviceIndex());
  return device ? device->GetStatus() : CMemoryCard::Device::kNoCard;
}

}  // namespace

void LoadSaveJobs::StartUp(ThreadJob& job) {
  const bool ok = Card().OnStartup(job);
  Mgr().FinishJob(CLoadSaveMgr::kStartJob, ok ? "true" : "false");
}

void LoadSaveJobs::StartUpOnInteractive(ThreadJob& job) {
  Card().OnEnterInteractiveMode(job);
  Mgr().FinishJob(CLoadSaveMgr::kStartJob, "true");
}

void LoadSaveJobs::Save(ThreadJob& job) {
  CLoadSaveMgr& mgr = Mgr();
  const ProfileName name(mgr.m_profile);
  const bool valid = ValidProfileName(name.text);
  bool goOn = true;
  if (mgr.m_newProfile) {
    if (!valid) {
      mgr.CustomMsgWithOptions(kInvalidProfileName, kOk, nullptr, job);
    } else if (Core().m_profileActive) {
      goOn = Ask(kChangeProfileWarning, kYes, kNo, job);
    }
  }
  if (!valid || !goOn) {
    mgr.FinishJob(CLoadSaveMgr::kSaveJob, "save_no_profile_change");
    return;
  }
  int result = -1;
  for (;;) {
    if (Ask(kDoYouWantToSave, kYes, kNo, job)) {
      result = Card().Save(mgr.m_profile, job);
      if (result == 1) break;
    }
    // No goes round to the save question again, Yes leaves with the last result. Declining the
    // save and then answering Yes ends with -1; a save that returned -2, followed by Yes, ends
    // with "save_declined".
    if (Ask(kContinueWithoutSaving, kNo, kYes, job)) break;
  }
  mgr.FinishJob(CLoadSaveMgr::kSaveJob, SaveResultString(result));
}

void LoadSaveJobs::Autosave(ThreadJob& job) {
  CLoadSaveMgr& mgr = Mgr();
  bool goOn = true, fullSave = false;
  int result = -1;
  // The cases are tested in this order, so a disabled autosave never reaches the suspended
  // question or the device refresh below.
  if (Core().m_autosaveEnabled == 0) {
    if (Ask(kAutosaveDisabledSave, kYes, kNo, job)) {
      mgr.EnableAutosave();
      fullSave = true;
    }
  } else if (Core().m_autosaveSuspended == 1) {
    goOn = Ask(kDeviceRemovedAutosave, kYes, kNo, job);
  } else if (QuietDeviceStatus(job) == CMemoryCard::Device::kNoCard) {
    fullSave = true;
    // Ok is the sole option and has index 0, which reads as true; the default reply of 1 reads as
    // false and skips the card call.
    goOn = mgr.CustomMsgWithOptions(kDeviceRemovedAutosave, kOk, nullptr, job);
  }
  if (goOn) {
    for (;;) {
      result = fullSave ? Card().Save(mgr.m_profile, job) : Card().Autosave(mgr.m_profile, job);
      if (result == 1 || Ask(kContinueWithoutSaving, kNo, kYes, job)) break;
    }
  }
  if (result != 1) {
    if (Ask(kShouldAutosaveBeDisabled, kYes, kNo, job)) {
      mgr.DisableAutosave();
    } else {
      mgr.EnableAutosave();
      // EnableAutosave has just cleared the suspended flag, so this has to come after it. Once
      // set, the next Autosave asks the player first.
      if (QuietDeviceStatus(job) != CMemoryCard::Device::kReady) Core().m_autosaveSuspended = 1;
    }
  }
  mgr.FinishJob(CLoadSaveMgr::kSaveJob, SaveResultString(result));
}

void LoadSaveJobs::Load(ThreadJob& job) {
  CLoadSaveMgr& mgr = Mgr();
  SPlayerProfile profile;
  std::memset(&profile, 0, sizeof profile);
  profile.TotalReset();
  bool loaded = false;
  if (!Core().m_profileActive || Ask(kChangeProfileWarning, kYes, kNo, job)) {
    // Reads into a local copy, so a refused or failed load leaves the manager's profile as it was.
    loaded = Card().Load(mgr.m_targetName, mgr.m_targetDevice, profile, job);
    if (loaded) std::memcpy(&mgr.m_profile, &profile, sizeof profile);
  }
  mgr.FinishJob(CLoadSaveMgr::kLoadJob, loaded ? "true" : "false");
}

void LoadSaveJobs::Delete(ThreadJob& job) {
  CLoadSaveMgr& mgr = Mgr();
  const int result = Card().Delete(mgr.m_targetName, mgr.m_targetDevice, job);
  mgr.FinishJob(CLoadSaveMgr::kDeleteJob, DeleteResultString(result));
}

void LoadSaveJobs::Scan(ThreadJob& job) {
  CLoadSaveMgr& mgr = Mgr();
  const int capacity = mgr.m_scanMaximum > 0 ? mgr.m_scanMaximum : 0;
  // At least one entry is requested even for a capacity of 0; a failed allocation gives null and
  // ends as an empty list.
  auto* table = new (std::nothrow) CLoadSaveMgr::SavedFileInfo[capacity > 0 ? capacity : 1];
  int count = 0;
  if (table) {
    CMemoryCard::Device::Update(true, job);
    mgr.SetUserDefinedMessage(false, kScanningForProfiles, nullptr, nullptr);
    FullScanTask task(table, capacity, &count);
    if (mgr.m_scanQuietly) {
      Card().ScanQuietly(task, job, int(mgr.GetDefaultDeviceIndex()));
    } else {
      Card().ScanVisibly(task, job, int(mgr.GetDefaultDeviceIndex()));
    }
    std::qsort(table, size_t(count), sizeof *table, FileInfoCompare);
    while (mgr.IsMessageAvailable()) THREAD_yieldticks(1);
    mgr.EmptyMessageQ();
  }
  // The list has to be complete before FinishJob lets the main thread deliver it, and built before
  // the table is freed.
  mgr.ConstructProfileList(count, table);
  delete[] table;
  mgr.FinishJob(CLoadSaveMgr::kScanJob, nullptr);
}

// ---- FullScanTask ----

FullScanTask::FullScanTask(CLoadSaveMgr::SavedFileInfo* table, int capacity, int* count)
    : m_pTable(table), m_capacity(capacity), m_pCount(count) {
  *m_pCount = 0;
}

void FullScanTask::Execute(const char* fileName, unsigned deviceIndex, uint32_t /*time*/) {
  if (deviceIndex != 0 || !m_pTable || m_capacity <= 0 || !fileName) return;
  CLoadSaveMgr::SavedFileInfo* entry = nullptr;
  if (*m_pCount < m_capacity) {
    entry = &m_pTable[(*m_pCount)++];
  } else if (m_capacity == 1) {
    return;
  } else {
    // With capacity 3, files A, B, C and D leave D, B, C: the count stays at 3 and the fourth
    // takes entry 0.
    for (int i = 0; i < m_capacity && !entry; ++i)
      if (m_pTable[i].second == 0) entry = &m_pTable[i];
    if (!entry) return;
  }
  // Eight characters and the terminator fit the field's 12 bytes and match the room
  // ScanSavedProfiles reckons per name.
  std::snprintf(entry->fileName, sizeof entry->fileName, "%.8s", fileName);
  entry->deviceIndex = deviceIndex;
  entry->second = 0;
}
