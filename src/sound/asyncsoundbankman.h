#pragma once
// Variety banks: numbered extra banks ("L%d.abk") that the level swaps in and out while it runs,
// held by a memory controller in equal slots of the bank block behind the static banks, and loaded
// in the background by the asynchronous bank loader with a one-deep queue per controller.

#include "sound/gamesound_local.h"

// The audio library's priority for bank loads in the background.
inline constexpr int kAsyncBankLoadPriority = 110;

// A queued bank request.
struct cbankitem {
  char name[kSoundPathChars];
  int key;  // the bank number; -1 none
  int tag;  // -1 none
};

class SoundMemoryController {
 public:
  static constexpr int kMaxSlots = 4;
  enum SlotState { SLOT_FREE = 0, SLOT_LOADING = 1, SLOT_LOADED = 2 };

  struct Slot {
    char name[kSoundPathChars];
    int key;     // -1 free
    int handle;  // -1 none
    unsigned char* address;
    int tag;
    int size;
    int state;
  };

  SoundMemoryController();
  virtual ~SoundMemoryController() = default;
  // The storage of a slot for the bank, marked loading; null when no slot can take it. When every
  // slot holds a loaded bank the oldest is given up: its handle comes back in `evictedHandle`.
  virtual unsigned char* GetBankStorageAddr(const char* name, int key, int tag, int& size, int& evictedHandle) = 0;
  // Empties the slot of that bank; the handle, -1 when no slot holds it.
  virtual int FreeBankStorageAddr(int handle) = 0;
  virtual void RegisterLoadedBank(int key, int handle) = 0;
  // Moves the first queued request into `item` (left as it is when none is queued).
  virtual void GetPendingBank(cbankitem& item) = 0;
  virtual void ClearAllPendingBanks() = 0;
  virtual void InitBankMemory(int count, int align) = 0;
  // 0 when that bank is queued already, else 1 (with two queued the older is dropped).
  virtual int AddPendingBank(const char* name, int key, int tag) = 0;

  void Reset();
  // Whether a slot, in any state, holds that bank.
  bool IsbankLoaded(int key) const;

  void SetMemory(unsigned char* base, int size) {
    m_base = base;
    m_size = size;
  }
  int SlotCount() const { return m_slotCount; }
  int AsyncPriority() const { return m_priority; }
  int SlotSize() const { return m_slotSize; }
  const Slot& GetSlot(int i) const { return m_slots[i]; }

 protected:
  static void EmptySlot(Slot& slot);

  unsigned char* m_base = nullptr;
  int m_size = 0;
  int m_slotCount = 0;
  int m_priority = kAsyncBankLoadPriority;
  Slot m_slots[kMaxSlots];
  int m_slotSize = 0;
};

class VarietySoundMemoryController : public SoundMemoryController {
 public:
  static constexpr int kMaxPending = 2;

  unsigned char* GetBankStorageAddr(const char* name, int key, int tag, int& size, int& evictedHandle) override;
  int FreeBankStorageAddr(int handle) override;
  void RegisterLoadedBank(int key, int handle) override;
  void GetPendingBank(cbankitem& item) override;
  void ClearAllPendingBanks() override;
  void InitBankMemory(int count, int align) override;
  int AddPendingBank(const char* name, int key, int tag) override;

  static int PendingCount() { return s_numpendingBanksSize; }
  static const cbankitem& Pending(int i) { return s_pendingbanks[i]; }
  static int OldestCount() { return s_numOldestBank; }

 private:
  Slot* SlotOfHandle(int handle);
  void ForgetOldest(int handle);

  static int s_oldestbank[kMaxSlots];
  static int s_numOldestBank;
  static cbankitem s_pendingbanks[kMaxPending];
  static int s_numpendingBanksSize;
};

extern VarietySoundMemoryController g_VarietySoundMemoryController;

class AsyncSoundBankMan {
 public:
  static constexpr int kMaxControllers = 3;
  enum LoadState { STATE_IDLE = 0, STATE_LOADING = 1, STATE_FINISHED = 2 };

  AsyncSoundBankMan(char* buffer, int size);
  void SetStreamBuff(char* buffer, int size);
  // The controller's index, or -1 when all are taken.
  int RegisterMemoryController(SoundMemoryController* controller);
  // -1 without a controller; 1 otherwise (started, queued, or nothing to do). A bank with no
  // slot to go to is refused: the loader stays idle and the slots keep what they hold.
  int LoadAsyncSoundBank(const char* name, int controller, int tag, int key);
  // As above for a bank image already in memory (no path, no test for the bank being loaded).
  int LoadAsyncSoundBankMem(const char* name, unsigned char* data, int size, int controller, int tag, int key);
  // Each frame: ends a finished load and starts the next queued request.
  void Update();
  void ClearAllPendingBanks();
  // Both forget the registered controllers.
  void Reset();
  void Shutdown();

  void SetSoundDataPath(const char* path);
  int GetState() const { return m_state; }
  int LoadingKey() const { return m_loadingKey; }
  int ControllerCount() const { return m_numControllers; }
  // The bank last asked for, queued or not.
  const char* LastBankName() const { return m_lastBankName; }

 private:
  // The loading area of a slot for the bank, with an evicted bank removed first; false when no slot.
  bool TakeSlot(SoundMemoryController& c, const char* name, int key, int tag);
  void StartedLoading(int controller, int loadId, int key);

  char* m_buffer;
  int m_bufferSize;
  SoundMemoryController* m_controllers[kMaxControllers] = {};
  int m_numControllers = 0;
  int m_state = STATE_IDLE;
  int m_loadingKey = -1;
  int m_loadId = -1;
  int m_loadingController = -1;
  char m_lastBankName[kSoundPathChars] = {};
  char m_soundDataPath[kSoundPathChars] = {};
};

extern AsyncSoundBankMan g_AsyncSoundBankMan;

// Bump allocation in the main-memory bank block; null past its end (or before it exists).
void* MainRamBankMalloc(int size);
// Bump allocation in the slot being loaded; null past the slot's end.
void* AysncMainRamBankMalloc(int size);
