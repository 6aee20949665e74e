#pragma once
// The save layer: the game's side of the memory card. One counted object owns the scratchpad
// protocol, the two text tables of the save messages and the adapters the card library is
// configured with. Its operations are blocking loops over an Issue and Check pair that the
// console back end implements; between checks they wait, and while waiting they hand the
// player's reply to a library question back to the back end. The loops run on the background
// job thread, except the start-up check after a return from the boot loader, which runs on the
// main thread.

#include <atomic>
#include <cstdint>

#include "character/resource.h"

class ThreadJob;
class MCAllocator;
class MCThread;
class MCMutex;
struct SPlayerProfile;

class CMemoryCard : public Dornal::Resource {
 public:
  // Check results.
  enum : int { kCheckRunning = 0, kCheckWaitingForReply = 1, kCheckFinished = 2, kCheckIssueAgain = 4 };
  // The profile slot word that asks a save for the first available device.
  static constexpr uint32_t kChooseFirstDevice = 2989;

  // Called for every file of ours that a scan finds.
  class ScanTask {
   public:
    virtual ~ScanTask() = default;
    virtual void Execute(const char* fileName, unsigned deviceIndex, uint32_t time) = 0;
  };

  // A card slot as the save layer and the autosave see it.
  class Device {
   public:
    // 0 ready, 1 no card, 2 damaged, 3 broken or foreign encoding, 4 not a memory card.
    enum Status : int { kReady = 0, kNoCard = 1, kDamaged = 2, kBroken = 3, kWrongDevice = 4, kUnformatted = 5 };

    virtual const uint16_t* GetName() const = 0;
    virtual unsigned GetIndex() const = 0;
    virtual bool IsAvailable() const = 0;
    // Both answer and clear their flag.
    virtual bool WasJustInserted() = 0;
    virtual bool WasJustRemoved() = 0;
    virtual void GetStats(unsigned& freeBlocks, unsigned& freeFiles) const = 0;
    virtual int GetStatus() const = 0;
    // The status as a text for the UI, in one static buffer.
    virtual const char* GetStatusText() const = 0;
    virtual void IssueCache() = 0;
    virtual int CheckCache() = 0;
    virtual bool IsSelectable() const = 0;
    virtual ~Device() = default;

    static unsigned GetDeviceCount();
    // Null past the table.
    static Device* GetDevice(unsigned index);
    // Probes the slot and refreshes the device: always with force, else only when the probe
    // result changed. Does nothing while a save-layer loop runs.
    static void Update(bool force, ThreadJob& job);
    static void Update_RebootVersion(bool force);
  };

  // Builds the console back end.
  static CMemoryCard* Alloc();

  CMemoryCard();
  CMemoryCard(const CMemoryCard&) = delete;
  CMemoryCard& operator=(const CMemoryCard&) = delete;
  ~CMemoryCard() override;

  virtual void TellTheConsoleToShutUp(bool /*quiet*/) {}
  virtual bool IsAutosaveEnabledOnStart() { return true; }
  virtual void IssueStart() = 0;
  virtual int CheckStart() = 0;
  virtual void IssueSave(const char* name, unsigned device) = 0;
  virtual int CheckSave() = 0;
  virtual int CheckAutosave() = 0;
  virtual bool SaveSuccessful() const = 0;
  virtual void IssueLoad(const char* name, unsigned device) = 0;
  virtual int CheckLoad() = 0;
  virtual bool LoadSuccessful() const = 0;
  virtual void IssueDelete(const char* name, unsigned device) = 0;
  virtual int CheckDelete() = 0;
  virtual bool DeleteSuccessful() const = 0;
  virtual void IssueScan(ScanTask& task, const Device* device) = 0;
  virtual int CheckScan() = 0;
  virtual void IssueTRCScan(ScanTask& task, const Device* device) { IssueScan(task, device); }
  virtual int CheckTRCScan() { return CheckScan(); }
  // Replies are the library index of the chosen option, 0 to 3.
  virtual void ProcessReply(unsigned reply) = 0;
  virtual unsigned DefaultReply() const = 0;
  virtual bool DeclinedToSave() const = 0;
  virtual bool WasDataWritten() const { return SaveSuccessful(); }
  virtual bool DeclinedToDelete() const = 0;
  virtual bool WasDataErased() const { return DeleteSuccessful(); }

  // The sg_misc.loc table (null when it could not be loaded).
  const void* GetMiscTextDatabase() const;
  // Chooses the language columns of both tables in the multi-language edition.
  void SetLanguageForMultiLangLOCFiles();

  bool IsBusy() const;
  // Minimal interaction answers at once with the default; otherwise the next Wait delivers it.
  void RequestReply();
  void CancelReplyRequest();
  bool WaitingForReply() const;
  // One step of a job loop: delivers a reply that arrived, then yields one timer tick.
  void Wait(ThreadJob& job);

  // Once per program run; later calls answer true at once.
  bool OnStartup(ThreadJob& job);
  void OnEnterInteractiveMode(ThreadJob& /*job*/) {}
  // 1 written, 2 nothing written, -2 declined, -1 failed.
  int Save(SPlayerProfile& profile, ThreadJob& job);
  int Autosave(SPlayerProfile& profile, ThreadJob& job);
  // The profile is changed only when the load checked good.
  bool Load(const char* name, unsigned device, SPlayerProfile& profile, ThreadJob& job);
  // 1 erased, 2 nothing erased, -2 declined, -1 failed.
  int Delete(const char* name, unsigned device, ThreadJob& job);
  // device < 0: every device from the first.
  void ScanQuietly(ScanTask& task, ThreadJob& job, int device);
  // As ScanQuietly, also on devices that are not available, each device taking at least 1 s.
  void ScanVisibly(ScanTask& task, ThreadJob& job, int device);
  void Cache(Device* device, ThreadJob& job);

  // The main-thread forms: they never deliver replies (start-up runs with minimal interaction).
  bool OnStartup_RebootVersion();
  void Cache_RebootVersion(Device* device);
  void Wait_RebootVersion();

  // The scratchpad's CRC matches its game data and its version word is this build's.
  static bool ScratchpadDataOkay();
  static uint8_t* GetScratchpad();
  // 20,324: a save file's payload.
  static uint32_t GetScratchpadSize();

 private:
  template <class Issue, class Check>
  int RunLoop(ThreadJob& job, Issue issue, Check check);
  template <class Issue, class Check, class WaitStep>
  int RunStartup(Issue issue, Check check, WaitStep wait);

  MCAllocator* m_pAllocator = nullptr;
  MCThread* m_pThread = nullptr;
  MCMutex* m_pMutex = nullptr;

 protected:
  MCAllocator* Allocator() const { return m_pAllocator; }
  MCThread* ThreadFactory() const { return m_pThread; }
  MCMutex* MutexFactory() const { return m_pMutex; }
};

// The library's text callback: the text of SaveGame.loc, else of sg_misc.loc, else null.
const uint16_t* MCLocaleGetStrCallback(int id);

extern void* g_pTextDatabase;
extern void* g_pMiscTextDatabase;
extern std::atomic<bool> g_bIsBusy;
extern std::atomic<bool> g_bWaitingForReply;
extern std::atomic<bool> g_bMinimalInteraction;

extern Dornal::Resource::Pointer<CMemoryCard> g_hMemoryCard;
