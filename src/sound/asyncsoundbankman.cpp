/*
 * Loads extra sound banks into a few equal memory slots, one bank at a time, and gives up the
 * oldest bank when all slots are full. A request either waits in its controller's queue or takes a
 * slot, which becomes the loading area that AysncMainRamBankMalloc cuts blocks from. Update polls
 * the load, registers the finished bank under its key and starts the next queued request. A
 * controller needs SetMemory, then InitBankMemory, then registration with the loader before its
 * first bank can load.
 */
#include "sound/asyncsoundbankman.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "audiolib/sndbankload.h"
#include "corelib/sysprint.h"
#include "sound/soundman.h"

VarietySoundMemoryController g_VarietySoundMemoryController;
AsyncSoundBankMan g_AsyncSoundBankMan(nullptr, 0);

// Handles of loaded banks in the order they were registered, the next to evict first. This list
// and the queue are static, so all instances of the class would share them.
int VarietySoundMemoryController::s_oldestbank[kMaxSlots] = {};
int VarietySoundMemoryController::s_numOldestBank = 0;
cbankitem VarietySoundMemoryController::s_pendingbanks[kMaxPending] = {};
int VarietySoundMemoryController::s_numpendingBanksSize = 0;

namespace {

// The slot being loaded: its start, size and fill level.
unsigned char* g_LoadingMainRamBankMem = nullptr;
int g_LoadingMainRamBankMemSize = 0;
int g_LoadingMainRamBankMemOffset = 0;

template <size_t N>
void CopyName(char (&out)[N], const char* name) {
  std::snprintf(out, N, "%s", name ? name : "");
}

// Bump allocation in [base, base + limit); null for a request that does not fit.
void* Bump(unsigned char* base, int limit, int& offset, int size) {
  // Compares with the room left instead of adding, so a huge size cannot overflow the sum. With a
  // limit of 1000 and an offset of 900, a request for 200 exceeds the 100 left and the offset
  // stays at 900.
  if (!base || size < 0 || offset > limit || size > limit - offset) {
    SysPrintMsg("Sound bank memory: %d bytes do not fit (%d of %d used)\n", size, offset, limit);
    return nullptr;
  }
  void* block = base + offset;
  offset += size;
  return block;
}

}  // namespace

void* MainRamBankMalloc(int size) { return Bump(g_MainRamBankMem, kMainRamBankMemBytes, g_MainRamBankMemOffset, size); }

void* AysncMainRamBankMalloc(int size) {
  return Bump(g_LoadingMainRamBankMem, g_LoadingMainRamBankMemSize, g_LoadingMainRamBankMemOffset, size);
}

// ---- memory controllers

SoundMemoryController::SoundMemoryController() { Reset(); }

// The address and size are kept, since they describe the slot's place in the block and the next
// bank needs them.
void SoundMemoryController::EmptySlot(Slot& slot) {
  slot.name[0] = '\0';
  slot.key = -1;
  slot.handle = -1;
  slot.tag = 0;
  slot.state = SLOT_FREE;
}

void SoundMemoryController::Reset() {
  for (Slot& slot : m_slots) EmptySlot(slot);
}

bool SoundMemoryController::IsbankLoaded(int key) const {
  // Free slots carry the key -1, so the question makes sense only for a real bank number.
  return std::any_of(std::begin(m_slots), std::end(m_slots), [key](const Slot& s) { return s.key == key; });
}

void VarietySoundMemoryController::InitBankMemory(int count, int align) {
  m_slotCount = std::clamp(count, 0, kMaxSlots);
  if (m_size != 0 && m_slotCount > 0 && align > 0) {
    // Rounds each slot down to whole alignment units. For 1000 bytes, an alignment of 64 and 3
    // slots: 15 units, 5 per slot, so 320 bytes each at offsets 0, 320 and 640, with 40 bytes left
    // over.
    m_slotSize = align * (m_size / align / m_slotCount);
    for (int i = 0; i < m_slotCount; ++i) {
      m_slots[i].address = m_base + i * m_slotSize;
      m_slots[i].size = m_slotSize;
    }
  }
  s_numOldestBank = 0;
  s_numpendingBanksSize = 0;
}

VarietySoundMemoryController::Slot* VarietySoundMemoryController::SlotOfHandle(int handle) {
  for (int i = 0; i < m_slotCount; ++i)
    if (m_slots[i].handle == handle) return &m_slots[i];
  return nullptr;
}

void VarietySoundMemoryController::ForgetOldest(int handle) {
  int* end = std::remove(s_oldestbank, s_oldestbank + s_numOldestBank, handle);
  s_numOldestBank = int(end - s_oldestbank);
}

unsigned char* VarietySoundMemoryController::GetBankStorageAddr(const char* name, int key, int tag, int& size,
                                                                int& evictedHandle) {
  Slot* slot = nullptr;
  // The list counts only loaded banks, so a slot still loading is never evicted. With 3 slots and
  // handles 7, 8, 9 listed, 7 is given up and its slot reused; the new handle joins behind 9 once
  // registered.
  if (m_slotCount > 0 && s_numOldestBank >= m_slotCount) {
    const int oldest = s_oldestbank[0];
    ForgetOldest(oldest);
    evictedHandle = oldest;
    slot = SlotOfHandle(oldest);
  } else {
    for (int i = 0; i < m_slotCount && !slot; ++i)
      if (m_slots[i].state == SLOT_FREE) slot = &m_slots[i];
  }
  if (!slot || !slot->address) return nullptr;
  size = slot->size;
  slot->state = SLOT_LOADING;
  CopyName(slot->name, name);
  slot->tag = tag;
  // Set before the load starts, so IsbankLoaded already finds the bank and a repeated request does
  // nothing.
  slot->key = key;
  return slot->address;
}

void VarietySoundMemoryController::RegisterLoadedBank(int key, int handle) {
  // The slot is found by key, because the new handle is stored in it only now.
  for (int i = 0; i < m_slotCount; ++i) {
    if (m_slots[i].key != key) continue;
    m_slots[i].state = SLOT_LOADED;
    m_slots[i].handle = handle;
    if (s_numOldestBank < kMaxSlots) s_oldestbank[s_numOldestBank++] = handle;
    return;
  }
}

int VarietySoundMemoryController::FreeBankStorageAddr(int handle) {
  Slot* slot = SlotOfHandle(handle);
  if (!slot) return -1;
  EmptySlot(*slot);
  // Without this the handle could later come up for eviction and no slot would be found for it.
  ForgetOldest(handle);
  return handle;
}

int VarietySoundMemoryController::AddPendingBank(const char* name, int key, int tag) {
  for (int i = 0; i < s_numpendingBanksSize; ++i)
    if (s_pendingbanks[i].key == key) return 0;
  if (s_numpendingBanksSize == kMaxPending) {
    // Shifting down within the same array is allowed, because the destination begins before the
    // source. With 4 and 5 queued, a request for 6 leaves 5 and 6.
    std::copy(s_pendingbanks + 1, s_pendingbanks + kMaxPending, s_pendingbanks);
    --s_numpendingBanksSize;
  }
  cbankitem& item = s_pendingbanks[s_numpendingBanksSize++];
  CopyName(item.name, name);
  item.key = key;
  item.tag = tag;
  return 1;
}

void VarietySoundMemoryController::GetPendingBank(cbankitem& item) {
  if (s_numpendingBanksSize == 0) return;
  item = s_pendingbanks[0];
  std::copy(s_pendingbanks + 1, s_pendingbanks + s_numpendingBanksSize, s_pendingbanks);
  --s_numpendingBanksSize;
}

void VarietySoundMemoryController::ClearAllPendingBanks() {
  s_numpendingBanksSize = 0;
  // The eviction order goes too, while the slots stay as they are; a bank still in a slot can then
  // leave it only through FreeBankStorageAddr or Reset.
  s_numOldestBank = 0;
}

// ---- the loader

AsyncSoundBankMan::AsyncSoundBankMan(char* buffer, int size) : m_buffer(buffer), m_bufferSize(size) {}

void AsyncSoundBankMan::SetStreamBuff(char* buffer, int size) {
  m_buffer = buffer;
  m_bufferSize = size;
}

void AsyncSoundBankMan::SetSoundDataPath(const char* path) { CopyName(m_soundDataPath, path); }

int AsyncSoundBankMan::RegisterMemoryController(SoundMemoryController* controller) {
  if (m_numControllers == kMaxControllers) return -1;
  // Only the pointer is kept, so the controller must outlive its registration. The returned index
  // is what the load calls expect as their controller argument.
  m_controllers[m_numControllers] = controller;
  return m_numControllers++;
}

bool AsyncSoundBankMan::TakeSlot(SoundMemoryController& c, const char* name, int key, int tag) {
  int size = 0;
  int evicted = -1;
  unsigned char* area = c.GetBankStorageAddr(name, key, tag, size, evicted);
  // The evicted bank must leave the sound manager before the new load writes over its memory.
  if (evicted != -1) Velmora::SoundMan::Instance().RemoveSoundBank(evicted);
  if (!area) {
    SysPrintMsg("AsyncSoundBankMan: no slot for bank %s\n", name);
    return false;
  }
  // The allocator receives nothing but a size, so the slot reaches it through these variables. One
  // set is enough because only one load runs at a time.
  g_LoadingMainRamBankMem = area;
  g_LoadingMainRamBankMemSize = size;
  g_LoadingMainRamBankMemOffset = 0;
  return true;
}

void AsyncSoundBankMan::StartedLoading(int controller, int loadId, int key) {
  m_state = STATE_LOADING;
  m_loadingController = controller;
  m_loadId = loadId;
  m_loadingKey = key;
}

int AsyncSoundBankMan::LoadAsyncSoundBank(const char* name, int controller, int tag, int key) {
  if (m_numControllers == 0 || controller < 0 || controller >= m_numControllers) return -1;
  CopyName(m_lastBankName, name);
  SoundMemoryController& c = *m_controllers[controller];
  if (c.IsbankLoaded(key) || key == m_loadingKey) return 1;
  if (m_state == STATE_LOADING) {
    c.AddPendingBank(name, key, tag);
    return 1;
  }
  char path[kSoundPathChars];
  const int n = std::snprintf(path, sizeof path, "%s%s", m_soundDataPath, name);
  // Tested before TakeSlot, so an overlong path neither evicts a bank nor leaves a slot marked as
  // loading.
  if (n < 0 || n >= int(sizeof path)) {
    SysPrintMsg("AsyncSoundBankMan: bank path too long: %s\n", name);
    return 1;
  }
  if (!TakeSlot(c, name, key, tag)) return 1;
  SNDBANK_asyncpriority(c.AsyncPriority());
  const int loadId =
      Velmora::SoundMan::Instance().LoadAsyncSoundBank(key, path, m_buffer, m_bufferSize, AysncMainRamBankMalloc);
  StartedLoading(controller, loadId, key);
  return 1;
}

int AsyncSoundBankMan::LoadAsyncSoundBankMem(const char* name, unsigned char* data, int size, int controller, int tag,
                                             int key) {
  if (m_numControllers == 0 || controller < 0 || controller >= m_numControllers) return -1;
  CopyName(m_lastBankName, name);
  SoundMemoryController& c = *m_controllers[controller];
  if (c.IsbankLoaded(key)) return 1;
  if (m_state == STATE_LOADING) {
    // The queue keeps the name, key and tag but not the image, so Update later loads this bank by
    // its path.
    c.AddPendingBank(name, key, tag);
    return 1;
  }
  if (!TakeSlot(c, name, key, tag)) return 1;
  const int loadId = Velmora::SoundMan::Instance().LoadAsyncSoundBank(key, data, size, AysncMainRamBankMalloc);
  StartedLoading(controller, loadId, key);
  return 1;
}

void AsyncSoundBankMan::Update() {
  if (m_state != STATE_LOADING) return;
  const int status = Velmora::SoundMan::Instance().GetAsyncLoadStatus();
  // In BankMan, 2 means that a background load has just finished and 0 that none is under way, as
  // after adding a bank from memory; 1 means still running.
  if (status != 2 && status != 0) return;
  m_state = STATE_FINISHED;
  if (m_loadingController >= 0 && m_loadingController < m_numControllers)
    m_controllers[m_loadingController]->RegisterLoadedBank(m_loadingKey, m_loadId);
  m_loadingKey = -1;
  // The last controller with a request wins; only its request is taken, so the others' requests
  // wait in their queues for a later turn instead of being lost.
  for (int i = m_numControllers - 1; i >= 0; --i) {
    // GetPendingBank leaves the item untouched when its queue is empty, so the key -1 set here
    // marks that case.
    cbankitem item{{}, -1, -1};
    m_controllers[i]->GetPendingBank(item);
    if (item.key == -1 || item.tag < 0) continue;
    // The state has already left STATE_LOADING; otherwise this call would only queue the request
    // again.
    LoadAsyncSoundBank(item.name, i, item.tag, item.key);
    return;
  }
}

void AsyncSoundBankMan::ClearAllPendingBanks() {
  for (int i = 0; i < m_numControllers; ++i) m_controllers[i]->ClearAllPendingBanks();
}

void AsyncSoundBankMan::Reset() {
  // Controllers must be registered again before the next load, which answers -1 until then. The
  // stream buffer and data path are kept.
  m_numControllers = 0;
  m_state = STATE_IDLE;
  m_loadingKey = -1;
  m_loadingController = -1;
}

void AsyncSoundBankMan::Shutdown() { Reset(); }
