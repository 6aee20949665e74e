#pragma once
// The sample banks in use, one handle per bank slot: the static bank, the level and variety banks,
// and one bank at a time loaded asynchronously while the level runs. Entries find their bank through
// a mask of candidate slots (bit k names slot k + 1).

#include <cstdint>

namespace Velmora {

class SoundEntryBank;

// Bank slots and the files they hold (data path + pattern).
enum EUberBankTypes : int {
  BANK_SLOT_FIRST_LEVEL = 1,  // 1-27: "%sl%d.abk", level and variety banks
  BANK_SLOT_LAST_LEVEL = 27,
  BANK_SLOT_A = 28,       // "%sa.abk"
  BANK_SLOT_B = 29,       // "%sb.abk"
  BANK_SLOT_C = 30,       // "%sc.abk"
  BANK_SLOT_STATIC = 31,  // "%sscr.abk"
  BANK_SLOT_STREAM = 32,  // "%sstr.ast", the level stream file
};

using BankAllocFn = void* (*)(int size);

class BankMan {
 public:
  static constexpr int kNumSlots = 33;
  static constexpr int kEmpty = -12;

  BankMan();
  // Forgets the header copies (freeing only owned ones); the banks stay in the library.
  ~BankMan();
  BankMan(const BankMan&) = delete;
  BankMan& operator=(const BankMan&) = delete;

  // Adds the bank image of `size` bytes and keeps a copy of its header from `alloc`. The handle,
  // or -1 (nothing stays added) when the bank or the header copy cannot be had.
  int AddStaticSoundBank(unsigned char* bank, int size, BankAllocFn alloc, EUberBankTypes slot);
  // Starts loading the named bank file into `buffer`; the handle or a negative result. -1 while a
  // load runs or for a slot above 30.
  int LoadAsyncSoundBank(int slot, const char* name, void* buffer, int size, BankAllocFn alloc);
  // A bank already in memory: as AddStaticSoundBank, for slots 0-30.
  int LoadAsyncSoundBank(int slot, unsigned char* bank, int size, BankAllocFn alloc);
  // 0 no load running, 1 still loading, 2 loaded, -1 failed.
  int GetAsyncLoadStatus();
  bool GetAsyncIsLoaded(EUberBankTypes slot) const;
  void RemoveSoundBank(int handle);
  void RemoveSoundBanks();
  // True when a bit of the mask names a loaded slot; slots 1-27 count as empty during an
  // asynchronous load.
  bool IsBankLoaded(uint32_t mask) const;
  // The handle of the first loaded candidate slot of the entry's mask (-12 none); each empty
  // candidate before it adds 1 to the entry's bank slot index.
  int GetBankHandle(SoundEntryBank& e) const;

  int SlotHandle(int slot) const { return slot >= 0 && slot < kNumSlots ? m_handles[slot] : kEmpty; }
  const void* HeaderCopy(int slot) const { return slot >= 0 && slot < kNumSlots ? m_headers[slot] : nullptr; }
  int BankCount() const { return m_count; }
  bool IsAsyncLoading() const { return m_asyncLoading != 0; }

 private:
  // Slots examined for a mask bit while an asynchronous load runs.
  bool SlotCounts(int slot) const { return !(m_asyncLoading && slot <= BANK_SLOT_LAST_LEVEL); }
  void ForgetHeader(int slot);

  int m_handles[kNumSlots];
  void* m_headers[kNumSlots];
  int m_owned[kNumSlots];
  int m_count = 0;
  int m_asyncLoading = 0;
  int m_asyncSlot = -1;
};

}  // namespace Velmora
