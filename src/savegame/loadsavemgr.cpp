/*
 * Takes one card operation at a time from the main thread to the job thread and brings its result
 * back. StartJob marks the manager busy and adds a body; while it runs, its messages are queued,
 * Update moves them one by one to the current message, and ProcessResponse passes the choice to
 * the waiting job. FinishJob flags post-work and clears busy, after which Update calls the
 * callback. Mutexes guard the queue, the reply, the busy flag and the post-work flags; the
 * profile, target and result string have none and rely on one side finishing before the other
 * starts.
 */
#include "savegame/loadsavemgr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "corelib/crc32.h"
#include "corelib/synctask.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "savegame/loadsavejobs_local.h"
#include "savegame/memorycard.h"
#include "system/stringtable.h"
#include "system/utf8.h"
#include "uimovie/vyx.h"

CLoadSaveMgr* CLoadSaveMgr::m_loadSaveMgr = nullptr;

namespace {

constexpr int kJobPriority = -3;
constexpr const char* kNoProfileInfo = "scan_no_profile_info";
// A profile name in the list and its separator.
constexpr size_t kListCharsPerProfile = 9;

// Library messages whose options keep the library's order, and those that show the third
// option first.
constexpr int kKeepOrderMessage = 20;
constexpr int kThirdFirstMessages[] = {28, 30};

class Lock {
 public:
  explicit Lock(MUTEX& mutex) : m_mutex(mutex) { MUTEX_lock(&m_mutex); }
  ~Lock() { MUTEX_unlock(&m_mutex); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  MUTEX& m_mutex;
};

// Copies a wide text, cut to the field and terminated.
template <size_t N>
void CopyWide(uint16_t (&dst)[N], const uint16_t* src) {
  std::memset(dst, 0, sizeof dst);
  for (size_t i = 0; src && i + 1 < N && src[i]; ++i) dst[i] = src[i];
}

// The string-table text of the key, else the key itself as UTF-8; at most N - 1 characters.
template <size_t N>
void KeyText(uint16_t (&dst)[N], const char* key) {
  std::memset(dst, 0, sizeof dst);
  if (!key) return;
  // A key the table lacks is shown as it stands, '$' included. GetStringTableText adds the
  // terminator's place itself, hence N - 1 there and N in the fallback.
  if (!GetStringTableText(key, dst, int(N) - 1)) Utf8_To_Unicode(key, dst, int(N));
}

bool ShowsThirdFirst(int id) {
  return std::find(std::begin(kThirdFirstMessages), std::end(kThirdFirstMessages), id) != std::end(kThirdFirstMessages);
}

// Puts the options in screen order. displayKey comes in holding the library's string id and goes
// out as the position, counted from 0, while libraryIndex moves with its option. Sent as No (11),
// Yes (10), the list becomes Yes with key 0 and index 1, then No with key 1 and index 0.
void OrderOptions(CLoadSaveMgr::TRCMsg& msg) {
  auto& options = msg.options;
  const int count = msg.optionCount;
  if (msg.id == kKeepOrderMessage) {
  } else if (ShowsThirdFirst(msg.id)) {
    if (count > 2) std::swap(options[0], options[2]);
  } else {
    // By string id, so that Yes (10) comes before No (11).
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        if (uint32_t(options[j].displayKey) < uint32_t(options[i].displayKey)) std::swap(options[i], options[j]);
  }
  for (int i = 0; i < count; ++i) options[i].displayKey = i;
}

}  // namespace

// ---- object ----

CLoadSaveMgr::CLoadSaveMgr() {
  MUTEX_create(&m_queueLock);
  MUTEX_create(&m_replyLock);
  MUTEX_create(&m_busyLock);
  MUTEX_create(&m_postWorkLock);
  std::memset(&m_profile, 0, sizeof m_profile);
  m_profile.TotalReset();
}

CLoadSaveMgr::~CLoadSaveMgr() {
  // Takes m_queueLock, so it has to run before the mutexes are destroyed.
  EmptyMessageQ();
  delete[] m_pProfileList;
  MUTEX_destroy(&m_queueLock);
  MUTEX_destroy(&m_replyLock);
  MUTEX_destroy(&m_busyLock);
  MUTEX_destroy(&m_postWorkLock);
}

CLoadSaveMgr* CLoadSaveMgr::GetSingleton() {
  if (!m_loadSaveMgr) m_loadSaveMgr = new CLoadSaveMgr;
  if (!g_hMemoryCard) g_hMemoryCard = CMemoryCard::Alloc();
  return m_loadSaveMgr;
}

// No job may still be running here: its body looks the manager up through GetSingleton, which
// would make a new one.
void CLoadSaveMgr::Shutdown() {
  delete m_loadSaveMgr;
  m_loadSaveMgr = nullptr;
  g_hMemoryCard = nullptr;
}

void CLoadSaveMgr::SetLanguageForMultiLangLOCFiles() {
  GetSingleton();
  g_hMemoryCard->SetLanguageForMultiLangLOCFiles();
}

void CLoadSaveMgr::Update() {
  CLoadSaveMgr* m = GetSingleton();
  if (m->IsBusy()) {
    if (m->IsMessageAvailable()) {
      m->PopTRCMsg();
      SysPrintMsg("CLoadSaveMgr: message %d with %d options\n", int(m->m_current.id), int(m->m_current.optionCount));
      if (m->m_dialogDisplay) VyxCallFunction("loadMemcardAlert", nullptr, 0, nullptr, 0);
    }
    THREAD_yieldticks(1);
    SYNCTASK_run(0);
    return;
  }
  for (int job = 0; job < kJobCount; ++job) m->Deliver(Job(job));
  m->m_current = TRCMsg{};
}

void CLoadSaveMgr::Deliver(Job job) {
  if (!DoPostWork(job)) return;
  // Cleared before the callback, which may start the same kind of job again; cleared afterwards,
  // the new job's own flag could be lost.
  ClearPostWorkFlag(job);
  if (job != kScanJob) {
    if (m_callback) m_callback(m_jobs[job].context, m_resultString);
    return;
  }
  // The text is freed right after the call, so the callback has to copy what it keeps.
  if (m_callback) m_callback(m_jobs[job].context, m_pProfileList ? m_pProfileList : kNoProfileInfo);
  delete[] m_pProfileList;
  m_pProfileList = nullptr;
  m_profileListSize = 0;
}

// ---- jobs ----

int CLoadSaveMgr::StartJob(Job job, const char* context, Callback callback, void (*body)(ThreadJob&)) {
  // Set before the job is added, because the body may run to its end before Add returns; set
  // later, the flag would never be cleared.
  SetBusyFlag();
  ClearPostWorkFlag(job);
  std::snprintf(m_jobs[job].context, sizeof m_jobs[job].context, "%s", context ? context : "");
  m_callback = callback;
  const int id = Game::s_Game.Add(body, nullptr, kJobPriority);
  if (id < 0) {
    // Left busy, no card job could ever start again.
    m_callback = nullptr;
    ClearBusyFlag();
  }
  return id;
}

int CLoadSaveMgr::StartUp(const char* context, Callback callback) {
  return StartJob(kStartJob, context, callback, LoadSaveJobs::StartUp);
}

int CLoadSaveMgr::StartUpOnInteractive(const char* context, Callback callback) {
  return StartJob(kStartJob, context, callback, LoadSaveJobs::StartUpOnInteractive);
}

int CLoadSaveMgr::SaveProfile(const SPlayerProfile& profile, const char* context, Callback callback) {
  std::memcpy(&m_profile, &profile, sizeof m_profile);
  return StartJob(kSaveJob, context, callback, LoadSaveJobs::Save);
}

int CLoadSaveMgr::AutosaveProfile(const SPlayerProfile& profile, const char* context, Callback callback) {
  std::memcpy(&m_profile, &profile, sizeof m_profile);
  return StartJob(kSaveJob, context, callback, LoadSaveJobs::Autosave);
}

int CLoadSaveMgr::LoadProfile(const char* name, unsigned device, const char* context, Callback callback) {
  std::snprintf(m_targetName, sizeof m_targetName, "%s", name ? name : "");
  m_targetDevice = device;
  return StartJob(kLoadJob, context, callback, LoadSaveJobs::Load);
}

int CLoadSaveMgr::DeleteProfile(const char* name, unsigned device, const char* context, Callback callback) {
  std::snprintf(m_targetName, sizeof m_targetName, "%s", name ? name : "");
  m_targetDevice = device;
  return StartJob(kDeleteJob, context, callback, LoadSaveJobs::Delete);
}

int CLoadSaveMgr::ScanSavedProfiles(short maximum, bool quietly, const char* context, Callback callback) {
  m_scanMaximum = maximum;
  m_scanQuietly = quietly ? 1 : 0;
  // A list is still here when the previous scan never got to Deliver, for instance because its job
  // could not be added.
  delete[] m_pProfileList;
  const size_t count = maximum > 0 ? size_t(maximum) : 0;
  // Room for the full list or the no-profiles text, whichever is longer: 3 names need 3 * 9 + 1 =
  // 28 bytes; 1 name needs 10 against 21, so 21.
  m_profileListSize = std::max(count * kListCharsPerProfile + 1, std::strlen(kNoProfileInfo) + 1);
  m_pProfileList = new char[m_profileListSize]();
  return StartJob(kScanJob, context, callback, LoadSaveJobs::Scan);
}

// Runs on the job thread and waits until Update has taken every queued message, so that the last
// ones still reach the UI. A null result leaves the former string in place, as for a scan, whose
// answer is the profile list.
void CLoadSaveMgr::FinishJob(Job job, const char* result) {
  while (IsMessageAvailable()) THREAD_yieldticks(1);
  EmptyMessageQ();
  if (result) SetResultString(result);
  // Flagged before busy is cleared, so that nobody can see the manager idle while a finished job's
  // result is still unflagged.
  SetPostWorkFlag(job);
  ClearBusyFlag();
}

// ---- settings ----

void CLoadSaveMgr::EnableAutosave() {
  g_GameSettings.Core()->m_autosaveEnabled = 1;
  g_GameSettings.Core()->m_autosaveSuspended = 0;
}

void CLoadSaveMgr::DisableAutosave() {
  g_GameSettings.Core()->m_autosaveEnabled = 0;
  g_GameSettings.Core()->m_autosaveSuspended = 1;
}

bool CLoadSaveMgr::IsBusy() {
  Lock lock(m_busyLock);
  return m_busy != 0;
}

void CLoadSaveMgr::SetBusyFlag() {
  Lock lock(m_busyLock);
  m_busy = 1;
}

void CLoadSaveMgr::ClearBusyFlag() {
  Lock lock(m_busyLock);
  m_busy = 0;
}

bool CLoadSaveMgr::DoPostWork(Job job) {
  Lock lock(m_postWorkLock);
  return m_jobs[job].postWork != 0;
}

void CLoadSaveMgr::SetPostWorkFlag(Job job) {
  Lock lock(m_postWorkLock);
  m_jobs[job].postWork = 1;
}

void CLoadSaveMgr::ClearPostWorkFlag(Job job) {
  Lock lock(m_postWorkLock);
  m_jobs[job].postWork = 0;
}

void CLoadSaveMgr::SetResultString(const char* result) {
  std::snprintf(m_resultString, kResultChars + 1, "%s", result ? result : "");
}

// ---- messages ----

void CLoadSaveMgr::PushTRCMsg(const Vantmc::Message::DetailInfo::TrcInfo& trc) {
  // Filled before the lock is taken; once pushed it belongs to the queue until PopTRCMsg or
  // EmptyMessageQ deletes it.
  auto* msg = new TRCMsg;
  msg->id = trc.stringID;
  CopyWide(msg->text, trc.pString);
  const int32_t ids[kMaxOptions] = {trc.option1StringID, trc.option2StringID, trc.option3StringID, trc.option4StringID};
  const uint16_t* texts[kMaxOptions] = {trc.pOption1String, trc.pOption2String, trc.pOption3String, trc.pOption4String};
  msg->optionCount = std::clamp(trc.numOptions, 0, kMaxOptions);
  for (int i = 0; i < msg->optionCount; ++i) {
    msg->options[i].displayKey = ids[i];
    CopyWide(msg->options[i].text, texts[i]);
    msg->options[i].libraryIndex = i;
  }
  OrderOptions(*msg);
  msg->hasOptions = msg->optionCount != 0;
  Lock lock(m_queueLock);
  m_queue.push_back(msg);
}

void CLoadSaveMgr::SetUserDefinedMessage(bool hasOptions, const char* messageKey, const char* option1Key,
                                         const char* option2Key) {
  auto* msg = new TRCMsg;
  msg->id = kUserMessageId;
  KeyText(msg->text, messageKey);
  if (hasOptions) {
    for (const char* key : {option1Key, option2Key}) {
      // A null key leaves no gap: with Ok alone the message has one option, with key and index 0.
      if (!key) continue;
      TRCMsg::Option& option = msg->options[msg->optionCount];
      option.displayKey = option.libraryIndex = msg->optionCount;
      KeyText(option.text, key);
      ++msg->optionCount;
    }
  }
  msg->hasOptions = hasOptions;
  Lock lock(m_queueLock);
  m_queue.push_back(msg);
}

bool CLoadSaveMgr::CustomMsgWithOptions(const char* messageKey, const char* option1Key, const char* option2Key,
                                        ThreadJob& /*job*/) {
  SetUserDefinedMessage(true, messageKey, option1Key, option2Key);
  if (m_defaultReplies) {
    SysPrintMsg("CLoadSaveMgr::CustomMsgWithOptions - Using default replies!\n");
    Lock lock(m_replyLock);
    // Index 1 reads as No to a yes/no question and as Yes to the continue question, so the jobs'
    // retry loops end instead of asking for ever.
    m_reply = 1;
    m_replyAvailable = 1;
  }
  while (!IsReplyAvailable()) THREAD_yieldticks(1);
  const uint8_t reply = GetReply();
  // Without this the next question would find this reply still available and return at once.
  CancelReplyRequest();
  // This question lists No first, so index 1 is Yes. The text has to match the key the jobs pass.
  if (messageKey && std::strcmp(messageKey, "$MEMNGC_Continue_without_saving?") == 0) return reply != 0;
  return reply == 0;
}

void CLoadSaveMgr::PopTRCMsg() {
  TRCMsg* msg = nullptr;
  {
    Lock lock(m_queueLock);
    if (m_queue.empty()) return;
    msg = m_queue.front();
    m_queue.pop_front();
  }
  m_current = *msg;
  m_optionTextDrawn = 0;
  // Reset before a reply is awaited: ProcessResponse takes no choice until the new message's
  // options are reported as shown.
  m_optionsShown = 0;
  {
    Lock lock(m_replyLock);
    m_waitingForReply = msg->hasOptions;
  }
  delete msg;
}

bool CLoadSaveMgr::IsMessageAvailable() {
  Lock lock(m_queueLock);
  return !m_queue.empty();
}

void CLoadSaveMgr::EmptyMessageQ() {
  Lock lock(m_queueLock);
  for (TRCMsg* msg : m_queue) delete msg;
  m_queue.clear();
}

void CLoadSaveMgr::ProcessResponse(unsigned messageId, unsigned displayKey) {
  if (!m_optionsShown) return;
  {
    Lock lock(m_replyLock);
    if (!m_waitingForReply) return;
    // An earlier choice is dropped first. If the id or key then fails to match, m_waitingForReply
    // stays set and a later call can still answer.
    m_replyAvailable = 0;
    m_reply = 0;
  }
  if (int32_t(messageId) != m_current.id) return;
  for (int i = 0; i < m_current.optionCount && i < kMaxOptions; ++i) {
    if (m_current.options[i].displayKey != int32_t(displayKey)) continue;
    Lock lock(m_replyLock);
    m_replyAvailable = 1;
    m_waitingForReply = 0;
    // The job gets the library's position, not the screen's: in the example at OrderOptions, key 0
    // replies 1. It is stored under the same lock as m_replyAvailable, so the job cannot read an
    // outdated value.
    m_reply = uint8_t(m_current.options[i].libraryIndex);
    return;
  }
}

uint8_t CLoadSaveMgr::GetReply() {
  Lock lock(m_replyLock);
  return m_reply;
}

bool CLoadSaveMgr::IsReplyAvailable() {
  Lock lock(m_replyLock);
  return m_replyAvailable != 0;
}

bool CLoadSaveMgr::IsWaitingForReply() {
  Lock lock(m_replyLock);
  return m_waitingForReply != 0;
}

void CLoadSaveMgr::CancelReplyRequest() {
  Lock lock(m_replyLock);
  m_replyAvailable = 0;
  m_waitingForReply = 0;
}

// ---- scan results ----

void CLoadSaveMgr::ConstructProfileList(int count, SavedFileInfo* files) {
  if (!m_pProfileList) return;
  if (!files || count <= 0) {
    std::snprintf(m_pProfileList, m_profileListSize, "%s", kNoProfileInfo);
    return;
  }
  size_t used = 0;
  m_pProfileList[0] = 0;
  for (int i = 0; i < count; ++i) {
    const int n =
        std::snprintf(m_pProfileList + used, m_profileListSize - used, i ? ",%.8s" : "%.8s", files[i].fileName);
    // Stops at a name that no longer fits. Three names of full length take 8 + 9 + 9 = 26
    // characters and the terminator, within the 28 bytes allotted.
    if (n < 0 || used + size_t(n) >= m_profileListSize) break;
    used += size_t(n);
  }
}

// ---- free functions ----

bool ValidProfileName(const char* name) {
  if (!name) return false;
  for (const char* c = name; *c; ++c)
    if (*c != ' ') return true;
  return false;
}

const uint16_t* GetStringTableText(const char* key, uint16_t* out, int maxChars) {
  if (!key || !key[0] || !out || maxChars < 0) return nullptr;
  const char* text = System::StringTable::Find(int32_t(Qel::CRC32::CalcString(key + 1)));
  if (!text) return nullptr;
  Utf8_To_Unicode(text, out, maxChars + 1);
  return out;
}

int FileInfoCompare(const void* a, const void* b) {
  // Unsigned, so bytes from 128 up sort after ASCII even where char is signed.
  const auto* x = reinterpret_cast<const unsigned char*>(static_cast<const CLoadSaveMgr::SavedFileInfo*>(a)->fileName);
  const auto* y = reinterpret_cast<const unsigned char*>(static_cast<const CLoadSaveMgr::SavedFileInfo*>(b)->fileName);
  for (size_t i = 0; i < sizeof(CLoadSaveMgr::SavedFileInfo::fileName); ++i) {
    if (x[i] != y[i]) return int(x[i]) - int(y[i]);
    // Both names ended together; bytes after the terminator do not count. "SLOT1" sorts before
    // "SLOT10", as 0 - 48 is negative.
    if (!x[i]) break;
  }
  return 0;
}
