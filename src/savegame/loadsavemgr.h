#pragma once
// The load/save manager: the one object through which the front end and the level flow use the
// memory card. Each card operation runs as a job on the game's background job thread over the
// save layer's blocking loops. Messages to show are queued here; the main thread shows them one
// at a time through the UI movie and hands the player's choice back to the waiting job. A
// finished job leaves a result string, which the next Update hands, with the caller's context,
// to the caller's callback.

#include <atomic>
#include <cstdint>
#include <deque>

#include "corelib/thread.h"
#include "gamerecords/settingsrecords.h"
#include "memcardlib/vantmc_types.h"

class ThreadJob;

class CLoadSaveMgr {
 public:
  using Callback = void (*)(const char* context, const char* result);

  static constexpr int kMessageChars = 500;
  static constexpr int kOptionChars = 50;
  static constexpr int kMaxOptions = 4;
  static constexpr int kContextChars = 100;
  static constexpr int kResultChars = 25;
  // The id of a message of the game's own.
  static constexpr int kUserMessageId = 100;

  // One message for the UI; texts are UTF-16, terminated.
  struct TRCMsg {
    struct Option {
      int32_t displayKey = 0;  // position on screen
      uint16_t text[kOptionChars] = {};
      int32_t libraryIndex = 0;  // position in the list the library sent
    };
    int32_t id = 0;
    uint16_t text[kMessageChars] = {};
    int32_t optionCount = 0;
    Option options[kMaxOptions];
    int32_t hasOptions = 0;
  };

  struct SavedFileInfo {
    char fileName[12] = {};
    uint32_t deviceIndex = 0;
    uint32_t second = 0;  // always written 0
  };

  // Made on first use; also makes the save layer whenever its handle is empty.
  static CLoadSaveMgr* GetSingleton();
  // Destroys the manager and releases the save layer's handle.
  static void Shutdown();
  // Once per frame on the main thread: shows queued messages while a job runs, else delivers
  // finished jobs to the callback.
  static void Update();
  static void SetLanguageForMultiLangLOCFiles();

  // Each answers 0, or -1 (nothing started, not busy) when the job thread has no free record.
  int StartUp(const char* context, Callback callback);
  int StartUpOnInteractive(const char* context, Callback callback);
  int SaveProfile(const SPlayerProfile& profile, const char* context, Callback callback);
  int AutosaveProfile(const SPlayerProfile& profile, const char* context, Callback callback);
  int LoadProfile(const char* name, unsigned device, const char* context, Callback callback);
  int DeleteProfile(const char* name, unsigned device, const char* context, Callback callback);
  int ScanSavedProfiles(short maximum, bool quietly, const char* context, Callback callback);

  unsigned GetDefaultDeviceIndex() const { return 0; }
  void EnableAutosave();
  void DisableAutosave();
  bool IsBusy();
  void SetBusyFlag();
  void ClearBusyFlag();

  void PushTRCMsg(const Vantmc::Message::DetailInfo::TrcInfo& trc);
  void SetUserDefinedMessage(bool hasOptions, const char* messageKey, const char* option1Key, const char* option2Key);
  // Blocks the job until the player chose; true for the first option (for the continue
  // question, whose options are No, Yes: true for Yes).
  bool CustomMsgWithOptions(const char* messageKey, const char* option1Key, const char* option2Key, ThreadJob& job);
  void PopTRCMsg();
  bool IsMessageAvailable();
  void EmptyMessageQ();
  // The UI's choice for the current message: ignored unless its options are shown and a
  // choice is awaited, and for another message or a key no option has.
  void ProcessResponse(unsigned messageId, unsigned displayKey);
  uint8_t GetReply();
  bool IsReplyAvailable();
  // The current message awaits a choice.
  bool IsWaitingForReply();
  void CancelReplyRequest();

  enum Job : int { kStartJob, kSaveJob, kLoadJob, kDeleteJob, kScanJob, kJobCount };
  bool DoPostWork(Job job);
  void SetPostWorkFlag(Job job);
  void ClearPostWorkFlag(Job job);
  bool DoStartPostWork() { return DoPostWork(kStartJob); }
  void SetStartPostWorkFlag() { SetPostWorkFlag(kStartJob); }
  void ClearStartPostWorkFlag() { ClearPostWorkFlag(kStartJob); }
  bool DoSavePostWork() { return DoPostWork(kSaveJob); }
  void SetSavePostWorkFlag() { SetPostWorkFlag(kSaveJob); }
  void ClearSavePostWorkFlag() { ClearPostWorkFlag(kSaveJob); }
  bool DoLoadPostWork() { return DoPostWork(kLoadJob); }
  void SetLoadPostWorkFlag() { SetPostWorkFlag(kLoadJob); }
  void ClearLoadPostWorkFlag() { ClearPostWorkFlag(kLoadJob); }
  bool DoDeletePostWork() { return DoPostWork(kDeleteJob); }
  void SetDeletePostWorkFlag() { SetPostWorkFlag(kDeleteJob); }
  void ClearDeletePostWorkFlag() { ClearPostWorkFlag(kDeleteJob); }
  bool DoScanPostWork() { return DoPostWork(kScanJob); }
  void SetScanPostWorkFlag() { SetPostWorkFlag(kScanJob); }
  void ClearScanPostWorkFlag() { ClearPostWorkFlag(kScanJob); }

  // Copies at most 25 characters.
  void SetResultString(const char* result);
  // The names in table order, comma-separated; "scan_no_profile_info" without a list buffer,
  // table or names.
  void ConstructProfileList(int count, SavedFileInfo* files);

  // What the UI sets and reads.
  bool UsesDefaultReplies() const { return m_defaultReplies != 0; }
  void SetDefaultReplies(bool on) { m_defaultReplies = on ? 1 : 0; }
  void SetDialogDisplay(bool on) { m_dialogDisplay = on ? 1 : 0; }
  void SetNewProfile(bool on) { m_newProfile = on ? 1 : 0; }
  void SetOptionsShown(bool on) { m_optionsShown = on ? 1 : 0; }
  bool AreOptionsShown() const { return m_optionsShown != 0; }
  void SetOptionTextDrawn(bool on) { m_optionTextDrawn = on ? 1 : 0; }
  bool IsOptionTextDrawn() const { return m_optionTextDrawn != 0; }
  const TRCMsg& GetCurrentMessage() const { return m_current; }
  const SPlayerProfile& GetProfile() const { return m_profile; }
  const char* GetResultString() const { return m_resultString; }
  // The profile name the last load or delete job was given.
  const char* GetTargetName() const { return m_targetName; }
  // The last scan job was asked to show no messages.
  bool ScansQuietly() const { return m_scanQuietly != 0; }

 private:
  friend struct LoadSaveJobs;

  struct JobRecord {
    int postWork = 0;
    char context[kContextChars + 1] = {};
  };

  CLoadSaveMgr();
  ~CLoadSaveMgr();
  int StartJob(Job job, const char* context, Callback callback, void (*body)(ThreadJob&));
  // The end of every job: the queue drained, the result set, post-work flagged, not busy.
  void FinishJob(Job job, const char* result);
  void Deliver(Job job);

  static CLoadSaveMgr* m_loadSaveMgr;

  char m_resultString[28] = {};
  JobRecord m_jobs[kJobCount];
  char* m_pProfileList = nullptr;
  size_t m_profileListSize = 0;
  Callback m_callback = nullptr;
  char m_targetName[12] = "SLOT1";
  uint32_t m_targetDevice = 0;
  SPlayerProfile m_profile;
  int m_replyAvailable = 0;
  int m_waitingForReply = 0;
  uint8_t m_reply = 0;
  int m_busy = 0;
  int16_t m_scanMaximum = 0;
  int m_scanQuietly = 0;
  std::atomic<int> m_defaultReplies{1};
  std::atomic<int> m_dialogDisplay{0};
  std::atomic<int> m_newProfile{0};
  std::atomic<int> m_optionsShown{0};
  std::atomic<int> m_optionTextDrawn{0};
  std::deque<TRCMsg*> m_queue;
  TRCMsg m_current;
  MUTEX m_queueLock{};
  MUTEX m_replyLock{};
  MUTEX m_busyLock{};
  MUTEX m_postWorkLock{};
};

// Not null, not empty, and at least one character other than a blank.
bool ValidProfileName(const char* name);
// The game string table's text of the key (looked up without its leading '$') as UTF-16 of at
// most maxChars characters, terminated; null when the table has none.
const uint16_t* GetStringTableText(const char* key, uint16_t* out, int maxChars);
// Orders by file name, bytes compared unsigned.
int FileInfoCompare(const void* a, const void* b);
