/*
 * Keeps the table that ties each bank slot to its audio library handle and, for static banks, to a
 * copy of the bank's header. Static banks are added from memory, while others load in the
 * background one at a time and are polled with GetAsyncLoadStatus. Sound entries name their banks
 * by a bit mask, in which bit n stands for slot n + 1, and the lookups turn that mask into a
 * handle.
 */
#include "sound/bankman.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "audiolib/sndbank.h"
#include "audiolib/sndbankload.h"
#include "corelib/sysprint.h"
#include "sound/soundentrykinds_local.h"

namespace Velmora {

namespace {

constexpr int kLastLoadableSlot = 30;

// A copy of the bank's header in memory from `alloc`; null when it cannot be had.
void* CopyHeader(int handle, BankAllocFn alloc) {
  void* header = alloc ? alloc(SNDbankheadersize(handle)) : nullptr;
  if (header) SNDbankheadercopy(header, handle);
  return header;
}

}  // namespace

BankMan::BankMan() {
  std::fill(std::begin(m_handles), std::end(m_handles), kEmpty);
  std::fill(std::begin(m_headers), std::end(m_headers), nullptr);
  std::fill(std::begin(m_owned), std::end(m_owned), 0);
}

BankMan::~BankMan() {
  for (int slot = 0; slot < kNumSlots; ++slot) ForgetHeader(slot);
}

void BankMan::ForgetHeader(int slot) {
  // A header from the caller's allocator must not reach std::free, so only a slot marked as owned
  // is freed.
  if (m_owned[slot]) std::free(m_headers[slot]);
  m_headers[slot] = nullptr;
  m_owned[slot] = 0;
}

int BankMan::AddStaticSoundBank(unsigned char* bank, int size, BankAllocFn alloc, EUberBankTypes slot) {
  if (slot < 0 || slot >= kNumSlots) return -1;
  int handle = -1;
  if (SNDbankadd(&handle, bank, size) < 0) return -1;
  void* header = CopyHeader(handle, alloc);
  if (!header) {
    // Unknown to the manager, the bank would hold its audio memory until shut-down.
    SysPrintMsg("BankMan: no memory for the header of the bank in slot %d\n", int(slot));
    SNDbankremove(handle);
    return -1;
  }
  m_handles[slot] = handle;
  m_headers[slot] = header;
  m_owned[slot] = 0;
  ++m_count;
  return handle;
}

int BankMan::LoadAsyncSoundBank(int slot, const char* name, void* buffer, int size, BankAllocFn alloc) {
  if (m_asyncLoading || slot < 0 || slot > kLastLoadableSlot) return -1;
  const int handle = SNDBANK_asyncload(name, 0, buffer, size, alloc);
  if (handle < 0) return handle;
  // The slot is taken as soon as the load starts; GetAsyncLoadStatus tells when it has ended.
  m_handles[slot] = handle;
  m_asyncSlot = slot;
  m_asyncLoading = 1;
  ++m_count;
  return handle;
}

int BankMan::LoadAsyncSoundBank(int slot, unsigned char* bank, int size, BankAllocFn alloc) {
  if (slot < 0 || slot > kLastLoadableSlot) return -1;
  int handle = -1;
  if (SNDbankadd(&handle, bank, size) < 0) return -1;
  if (handle < 0) return handle;
  // Recorded before the header copy, because RemoveSoundBank finds the bank through this table if
  // the copy fails.
  m_handles[slot] = handle;
  ++m_count;
  // The copy is the caller's memory; the manager does not keep it.
  if (!CopyHeader(handle, alloc)) {
    SysPrintMsg("BankMan: no memory for the header of the bank in slot %d\n", slot);
    RemoveSoundBank(handle);
    return -1;
  }
  return handle;
}

int BankMan::GetAsyncLoadStatus() {
  if (!m_asyncLoading) return 0;
  const int done = SNDBANK_asyncdone();
  if (done == 0) return 1;
  // The end of a load is reported once, as 2 or -1; the next call answers 0.
  m_asyncLoading = 0;
  return done > 0 ? 2 : -1;
}

bool BankMan::GetAsyncIsLoaded(EUberBankTypes slot) const {
  return slot >= 0 && slot < kNumSlots && m_handles[slot] != kEmpty;
}

// An unknown handle changes nothing. kEmpty must not be passed, as it would match an empty slot
// and lower m_count.
void BankMan::RemoveSoundBank(int handle) {
  for (int slot = 0; slot < kNumSlots; ++slot) {
    if (m_handles[slot] != handle) continue;
    SNDbankremove(handle);
    m_handles[slot] = kEmpty;
    ForgetHeader(slot);
    --m_count;
    return;
  }
}

void BankMan::RemoveSoundBanks() {
  for (int slot = 0; slot < kNumSlots; ++slot)
    if (m_handles[slot] != kEmpty) RemoveSoundBank(m_handles[slot]);
}

bool BankMan::IsBankLoaded(uint32_t mask) const {
  for (int bit = 0; bit < 32; ++bit) {
    const int slot = bit + 1;
    // A mask of 5 has bits 0 and 2 set and so asks for slots 1 and 3; one filled slot is enough.
    if ((mask >> bit & 1u) && SlotCounts(slot) && m_handles[slot] != kEmpty) return true;
  }
  return false;
}

int BankMan::GetBankHandle(SoundEntryBank& e) const {
  const uint32_t mask = uint32_t(e.GetBankType());
  for (int bit = 0; bit < 32; ++bit) {
    const int slot = bit + 1;
    if (!SlotCounts(slot) || !(mask >> bit & 1u)) continue;
    if (m_handles[slot] != kEmpty) return m_handles[slot];
    // Each empty slot passed over moves the entry's slot index on by one. With mask 6 and slot 2
    // empty, the index grows by 1 and the handle of slot 3 is returned.
    e.AddBankSlotIndex(1);
  }
  return kEmpty;
}

}  // namespace Velmora
