// Loans of the world's detail-cell memory to movies, loading screens and the UI.
#include <algorithm>

#include "compartment/compartment.h"
#include "compartment/worldobject.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"

BorrowMemToken CWorldObject::BorrowMemory(EBorrowFlags flags, int size) {
  BorrowMemToken token;
  token.m_pWorld = this;
  token.m_ppBorrowedMem = &m_pBorrowedMemory;
  if (m_pBorrowedMemory || size < 0) {
    SysPrintMsg("CWorldObject: loan of %d bytes refused\n", size);
    token.m_pWorld = nullptr;
    return token;
  }
  if (m_bHasDetail && uint64_t(size) > uint64_t(m_uSlotSize) * kMaxDetails) {
    // The lent block is the slot pool: nothing larger can be handed out.
    SysPrintMsg("CWorldObject: loan of %d bytes is larger than the %u of the detail slots\n", size,
                unsigned(m_uSlotSize * kMaxDetails));
    token.m_pWorld = nullptr;
    return token;
  }
  _ClearAcquireRequestQueueSync();
  if (!m_bHasDetail) {
    m_pBorrowedMemory = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size_t(size), 0x480));
    if (!m_pBorrowedMemory) {
      token.m_pWorld = nullptr;
      return token;
    }
    m_uBorrowFlags = flags;
    return token;
  }
  for (uint64_t offset = 0; offset < uint64_t(size); offset += m_uSlotSize) {
    const uint8_t* slot = m_pSlotPoolBase + offset;
    for (const DetailComp& d : m_acquiredDetails)
      if (d.m_pSlot == slot) QueueRelease(ReleaseRequest(ReleaseRequest::DETAIL, d.m_pCompartment));
  }
  m_uBorrowFlags = flags;
  m_pBorrowedMemory = m_pSlotPoolBase;
  return token;
}

bool BorrowMemToken::FinalizeMemoryAcquire() {
  if (m_bAcquired) return true;
  if (!m_pWorld) return false;
  CWorldObject& w = *m_pWorld;
  w._UpdateReleaseRequestService();
  if (!w.m_releaseQueue.empty()) return false;
  if (w.m_bHasDetail) {
    // Nothing may be loaded into the lent block while the loan lasts.
    while (!w.m_freeSlots.empty()) {
      w.m_loanSlots.push_back(w.m_freeSlots.back());
      w.m_freeSlots.pop_back();
    }
  }
  m_bAcquired = true;
  return true;
}

void CWorldObject::ReturnBorrowedMemory() {
  if (m_bHasDetail) {
    // Lowest slot first again, as the pool hands them out.
    std::sort(m_loanSlots.begin(), m_loanSlots.end(), std::greater<>());
    for (uint8_t* slot : m_loanSlots) m_freeSlots.push_back(slot);
    m_loanSlots.clear();
  } else {
    ZNK_free(m_pBorrowedMemory);
  }
  m_pBorrowedMemory = nullptr;
  m_uBorrowFlags = 0;
}
