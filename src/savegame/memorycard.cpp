/*
 * Runs the blocking save, load, delete, scan and refresh operations by issuing a request to the
 * back end and polling its check until that reports finished. Wait sits between the polls and
 * carries the player's reply from the load-save manager to the back end. Three global flags tie
 * this together: the loops raise the busy flag, RequestReply raises the reply flag, and the
 * start-up checks set minimal interaction so that questions get their default answer. The
 * scratchpad has to be sealed before a save is issued, and it is copied into a profile only after
 * a good load.
 */
#include "savegame/memorycard.h"

#include <cstring>

#include "corelib/locale.h"
#include "corelib/synctask.h"
#include "corelib/sysprint.h"
#include "corelib/thread.h"
#include "corelib/timer.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "loader/qrvloader.h"
#include "savegame/loadsavemgr.h"
#include "savegame/mcadapters_local.h"
#include "savegame/memorycard_host_local.h"
#include "savegame/memorycardgc_local.h"
#include "savegame/profilename_local.h"
#include "savegame/scratchpad_local.h"
#include "system/dornalfilesystem.h"

void* g_pTextDatabase = nullptr;
void* g_pMiscTextDatabase = nullptr;
// While this is set, a device update returns without probing the slot.
std::atomic<bool> g_bIsBusy{false};
std::atomic<bool> g_bWaitingForReply{false};
std::atomic<bool> g_bMinimalInteraction{false};
// Statics of one file end in reverse order: the devices must be defined before the handle whose
// back end detaches from them as it goes.
CMCDevice gs_cards[1];
Dornal::Resource::Pointer<CMemoryCard> g_hMemoryCard;

namespace {

constexpr const char* kTextDatabaseFile = "data/SaveGame/SaveGame.loc";
constexpr const char* kMiscTextDatabaseFile = "data/SaveGame/sg_misc.loc";
constexpr uint32_t kScanVisibleMinimumMs = 1000;

std::atomic<bool> s_bStartupDone{false};
std::atomic<bool> s_bRebootStartupDone{false};

// The file buffers the two tables live in.
void* s_pTextFile = nullptr;
void* s_pMiscTextFile = nullptr;

// The columns of SaveGame.loc and sg_misc.loc for a language of the multi-language edition.
struct LanguageColumns {
  int language;
  int textColumn;
  int miscColumn;
};
constexpr LanguageColumns kMultiLanguageColumns[] = {
    {LANGUAGE_SPANISH, 3, 1},
    {LANGUAGE_ITALIAN, 2, 2},
    {LANGUAGE_DUTCH, 4, 3},
    {LANGUAGE_SWEDISH, 1, 4},
};

// Null comes back for two cases that leave different state: a failed load leaves *file null, while
// a malformed table leaves the buffer in *file for UnloadTable to release.
void* LoadTable(const char* name, void** file) {
  int size = 0;
  *file = DornalFileSystem::File_Load(name, &size, 0);
  if (!*file) {
    SysPrintMsg("CMemoryCard: no text table %s\n", name);
    return nullptr;
  }
  void* table = LOCALE_create(*file, uint32_t(size), 1);
  if (!table) SysPrintMsg("CMemoryCard: text table %s is malformed\n", name);
  return table;
}

void UnloadTable(void** table, void** file) {
  *table = nullptr;
  DornalFileSystem::File_Unload(*file);
  *file = nullptr;
}

CLoadSaveMgr* Manager() { return CLoadSaveMgr::GetSingleton(); }

}  // namespace

// Without this, the start-up checks after the first in one process would return true without
// touching the card.
void MemoryCardHostResetRunOnce() {
  s_bStartupDone = false;
  s_bRebootStartupDone = false;
}

const uint16_t* MCLocaleGetStrCallback(int id) {
  // The misc table is tried both when the first table is not loaded and when it has no text for
  // the id.
  const uint16_t* text = g_pTextDatabase ? LOCALE_getstr(g_pTextDatabase, id) : nullptr;
  if (!text && g_pMiscTextDatabase) text = LOCALE_getstr(g_pMiscTextDatabase, id);
  return text;
}

CMemoryCard* CMemoryCard::Alloc() { return new CMemoryCardGC; }

CMemoryCard::CMemoryCard() {
  g_pTextDatabase = LoadTable(kTextDatabaseFile, &s_pTextFile);
  g_pMiscTextDatabase = LoadTable(kMiscTextDatabaseFile, &s_pMiscTextFile);
  if (g_pTextDatabase) LOCALE_setstate(g_pTextDatabase, LOCALE_STATE_LANGUAGE, 0);
  // These must exist when this constructor ends, because the back end's constructor runs next and
  // hands them to the library.
  m_pAllocator = new MCAllocator;
  m_pThread = new MCThread;
  m_pMutex = new MCMutex;
}

CMemoryCard::~CMemoryCard() {
  UnloadTable(&g_pTextDatabase, &s_pTextFile);
  UnloadTable(&g_pMiscTextDatabase, &s_pMiscTextFile);
  // The derived destructor has already released its library interface at this point, so the
  // adapters go after the interface that was configured with them.
  delete m_pAllocator;
  delete m_pThread;
  delete m_pMutex;
}

const void* CMemoryCard::GetMiscTextDatabase() const { return g_pMiscTextDatabase; }

void CMemoryCard::SetLanguageForMultiLangLOCFiles() {
  if (g_GameSettings.GetSKUType() != SKU_MULTI) return;
  const int language = g_GameSettings.GetLanguage();
  int textColumn = 0, miscColumn = 0;
  for (const LanguageColumns& c : kMultiLanguageColumns) {
    if (c.language != language) continue;
    textColumn = c.textColumn;
    miscColumn = c.miscColumn;
  }
  if (g_pTextDatabase) LOCALE_setstate(g_pTextDatabase, LOCALE_STATE_LANGUAGE, textColumn);
  if (g_pMiscTextDatabase) LOCALE_setstate(g_pMiscTextDatabase, LOCALE_STATE_LANGUAGE, miscColumn);
}

bool CMemoryCard::IsBusy() const { return g_bIsBusy; }

void CMemoryCard::RequestReply() {
  if (g_bMinimalInteraction) {
    // The reply goes out inside this call and the reply flag is not raised, so the check that
    // asked does not report waiting because of it.
    ProcessReply(DefaultReply());
    return;
  }
  g_bWaitingForReply = true;
}

void CMemoryCard::CancelReplyRequest() { g_bWaitingForReply = false; }

bool CMemoryCard::WaitingForReply() const { return g_bWaitingForReply; }

void CMemoryCard::Wait(ThreadJob& /*job*/) {
  if (!g_bMinimalInteraction && g_bWaitingForReply) {
    CLoadSaveMgr* manager = Manager();
    // Tested before the player's reply, so a manager set to default replies does not hold the loop
    // until someone answers.
    if (manager->UsesDefaultReplies()) {
      SysPrintMsg("CMemoryCard::Wait - Using default replies!\n");
      ProcessReply(DefaultReply());
      g_bWaitingForReply = false;
    } else if (manager->IsReplyAvailable()) {
      ProcessReply(manager->GetReply());
      manager->CancelReplyRequest();
      // Left up, the next Wait would deliver a second reply to the same question.
      g_bWaitingForReply = false;
    }
  }
  THREAD_yieldticks(1);
}

void CMemoryCard::Wait_RebootVersion() {
  // The start-up loop holds the main thread, so the sync tasks are run from inside it, between two
  // checks.
  SYNCTASK_run(0);
  THREAD_yield(1);
}

// Result 4 issues again without waiting, and each result other than 2 or 4 costs one Wait. The
// checks 0, 1, 4, 0, 2 thus make two issues and three waits. The loop can only end on
// kCheckFinished, so callers learn about success from the back end's own flags.
template <class Issue, class Check>
int CMemoryCard::RunLoop(ThreadJob& job, Issue issue, Check check) {
  g_bIsBusy = true;
  issue();
  int result;
  while ((result = check()) != kCheckFinished) {
    if (result == kCheckIssueAgain) {
      issue();
    } else {
      Wait(job);
    }
  }
  g_bIsBusy = false;
  CancelReplyRequest();
  return result;
}

// The start check: 2 or 3 end it, 4 issues it again; answers the last check.
template <class Issue, class Check, class WaitStep>
int CMemoryCard::RunStartup(Issue issue, Check check, WaitStep wait) {
  issue();
  for (;;) {
    const int result = check();
    if (result == kCheckFinished || result == 3) return result;
    if (result == kCheckIssueAgain) {
      issue();
    } else {
      wait();
    }
  }
}

bool CMemoryCard::OnStartup(ThreadJob& job) {
  // The exchange tests and marks in one step. A later caller gets true even if the first check
  // failed or is still running.
  if (s_bStartupDone.exchange(true)) return true;
  g_bMinimalInteraction = QrvLoader::Instance()->m_gameDataValid != 0;
  const int result = RunStartup([this] { IssueStart(); }, [this] { return CheckStart(); }, [&] { Wait(job); });
  // The forced refresh runs with minimal interaction whatever the loader said, so a question it
  // raises is answered with the default. The flag drops again before the return, so later
  // operations ask the player.
  g_bMinimalInteraction = true;
  Device::Update(true, job);
  g_bMinimalInteraction = false;
  CancelReplyRequest();
  // A result of 3 also ends the start loop, but counts as a failure here.
  return result == kCheckFinished;
}

bool CMemoryCard::OnStartup_RebootVersion() {
  if (s_bRebootStartupDone.exchange(true)) return true;
  g_bMinimalInteraction = QrvLoader::Instance()->m_gameDataValid != 0;
  const int result =
      RunStartup([this] { IssueStart(); }, [this] { return CheckStart(); }, [this] { Wait_RebootVersion(); });
  g_bMinimalInteraction = true;
  Device::Update_RebootVersion(true);
  g_bMinimalInteraction = false;
  CancelReplyRequest();
  SysPrintMsg("CMemoryCard: the start-up check %s\n", result == kCheckFinished ? "passed" : "failed");
  return result == kCheckFinished;
}

int CMemoryCard::Save(SPlayerProfile& profile, ThreadJob& job) {
  // Raised ahead of RunLoop so that choosing the slot and sealing the scratchpad are covered too.
  g_bIsBusy = true;
  if (profile.m_slot == kChooseFirstDevice) {
    // Stays 0 when no device is available, so the request still goes out, to the first device.
    profile.m_slot = 0;
    for (unsigned i = 0; i < Device::GetDeviceCount(); ++i) {
      if (Device::GetDevice(i)->IsAvailable()) {
        profile.m_slot = i;
        break;
      }
    }
  }
  // Sealing comes before the issue because the back end later writes the scratchpad bytes as they
  // stand.
  SealScratchpad(profile);
  // Has to live until the loop ends, since a repeated issue reads its text again.
  const ProfileName name(profile);
  const unsigned device = profile.m_slot;
  RunLoop(
      job, [&] { IssueSave(name.text, device); }, [this] { return CheckSave(); });
  if (SaveSuccessful()) return WasDataWritten() ? 1 : 2;
  return DeclinedToSave() ? -2 : -1;
}

// Unlike Save, this takes m_slot as it stands, so the caller must have a real device number there
// and not kChooseFirstDevice. Its check answers some of the questions that Save would put to the
// player.
int CMemoryCard::Autosave(SPlayerProfile& profile, ThreadJob& job) {
  g_bIsBusy = true;
  SealScratchpad(profile);
  const ProfileName name(profile);
  const unsigned device = profile.m_slot;
  RunLoop(
      job, [&] { IssueSave(name.text, device); }, [this] { return CheckAutosave(); });
  if (SaveSuccessful()) return WasDataWritten() ? 1 : 2;
  return DeclinedToSave() ? -2 : -1;
}

bool CMemoryCard::Load(const char* name, unsigned device, SPlayerProfile& profile, ThreadJob& job) {
  RunLoop(
      job, [&] { IssueLoad(name, device); }, [this] { return CheckLoad(); });
  // After a bad load the scratchpad may already be overwritten, so its contents must not be used.
  if (!LoadSuccessful()) return false;
  CopyScratchpadToProfile(profile);
  profile.m_slot = device;
  return true;
}

int CMemoryCard::Delete(const char* name, unsigned device, ThreadJob& job) {
  RunLoop(
      job, [&] { IssueDelete(name, device); }, [this] { return CheckDelete(); });
  if (DeleteSuccessful()) return WasDataErased() ? 1 : 2;
  return DeclinedToDelete() ? -2 : -1;
}

void CMemoryCard::ScanQuietly(ScanTask& task, ThreadJob& job, int device) {
  g_bIsBusy = true;
  // Device 1 gives the range 1 to 2 with the end excluded; -1 gives 0 up to the device count.
  const unsigned first = device >= 0 ? unsigned(device) : 0;
  const unsigned end = device >= 0 ? first + 1 : Device::GetDeviceCount();
  for (unsigned i = first; i < end; ++i) {
    Device* d = Device::GetDevice(i);
    if (!d || !d->IsAvailable()) continue;
    // One device is scanned to its end before the next is issued, because the back end remembers a
    // single task and device.
    IssueScan(task, d);
    while (CheckScan() != kCheckFinished) Wait(job);
  }
  g_bIsBusy = false;
}

void CMemoryCard::ScanVisibly(ScanTask& task, ThreadJob& job, int device) {
  g_bIsBusy = true;
  const unsigned first = device >= 0 ? unsigned(device) : 0;
  const unsigned end = device >= 0 ? first + 1 : Device::GetDeviceCount();
  // The fallback to 1 keeps the division in the waiting loop away from zero.
  const uint64_t frequency = uint64_t(TIMER_getfrequency() > 0 ? TIMER_getfrequency() : 1);
  for (unsigned i = first; i < end; ++i) {
    Device* d = Device::GetDevice(i);
    if (!d) continue;
    // Time is counted from the issue, so a slow scan adds no extra wait. At 60,000 ticks per
    // second, 45,000 ticks are 750 ms and the loop goes on until 60,000. The product is 64 bits
    // wide, as times 1000 would overflow 32 bits after about 4.29 million ticks.
    const uint32_t issued = TIMER_gettick();
    IssueTRCScan(task, d);
    while (CheckTRCScan() != kCheckFinished) Wait(job);
    while (uint64_t(TIMER_gettick() - issued) * 1000 / frequency < kScanVisibleMinimumMs) Wait(job);
  }
  g_bIsBusy = false;
}

void CMemoryCard::Cache(Device* device, ThreadJob& job) {
  if (!device) return;
  RunLoop(
      job, [device] { device->IssueCache(); }, [device] { return device->CheckCache(); });
}

// The steps of RunLoop for the main thread: it waits through Wait_RebootVersion and leaves the
// busy flag as it is.
void CMemoryCard::Cache_RebootVersion(Device* device) {
  if (!device) return;
  device->IssueCache();
  int result;
  while ((result = device->CheckCache()) != kCheckFinished) {
    if (result == kCheckIssueAgain) {
      device->IssueCache();
    } else {
      Wait_RebootVersion();
    }
  }
}

bool CMemoryCard::ScratchpadDataOkay() { return ScratchpadCRCAndVersionMatch(); }

uint8_t* CMemoryCard::GetScratchpad() { return g_pScratchpad; }

uint32_t CMemoryCard::GetScratchpadSize() { return kScratchpadSize; }
