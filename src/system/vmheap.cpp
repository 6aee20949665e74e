// The virtual-memory heap over auxiliary RAM.

#include "system/vmheap.h"

#include "corelib/mem.h"
#include "platform/ar/ar.h"
#include "platform/ar/vm.h"
#include "platform/os/os.h"

namespace {
// Virtual memory takes ARAM from 8 MiB above the application base up to the 16 MiB mark.
constexpr uint32_t kAramSplit = 0x800000;
}  // namespace

VirtualMemory& VirtualMemory::GetSingleton() {
  static VirtualMemory s_instance;
  return s_instance;
}

VirtualMemory::~VirtualMemory() { Shutdown(); }

bool VirtualMemory::Init() {
  if (m_initialised) return true;
  m_pageSize = kPageSize;
  m_aramStart = ARGetBaseAddress() + kAramSplit;
  m_aramSize = kAramSplit - ARGetBaseAddress();
  m_virtualBase = kVirtualBase;
  m_virtualSize = m_aramSize;
  if (!VMInit(m_pageSize, m_aramStart, m_aramSize)) return false;
  if (!VMAlloc(m_virtualBase, m_virtualSize)) {
    OSReport("VirtualMemory: the virtual range could not be mapped; no VM heap\n");
    VMQuit();
    return false;
  }
  VMSetPageReplacementPolicy(1);
  m_initialised = true;
  return true;
}

void VirtualMemory::CreateHeap() {
  if (m_memClass != 0) return;
  // The class lives in the mapped range: never build it over unmapped addresses.
  if (!Init()) return;
  uint32_t id = MEMCLASS_getfree();
  if (id >= MEM_MAXCLASSES) {
    OSReport("VirtualMemory: no free memory class for the VM heap\n");
    return;
  }
  void* base = reinterpret_cast<void*>(uintptr_t(m_virtualBase));
  if (MEMCLASS_create(id, "VM heap", base, m_virtualSize, 32, 32, 0, 0, 0, 1) == 0) return;
  m_memClass = id;
  m_freeAtCreation = uint32_t(MEM_totalunused(id));
  StoreAllPages();
}

void VirtualMemory::DestroyHeap() {
  if (m_memClass != 0) MEMCLASS_remove(m_memClass);
  m_memClass = 0;
}

void VirtualMemory::Shutdown() {
  DestroyHeap();
  if (m_initialised) {
    VMQuit();
    m_initialised = false;
  }
}

void* VirtualMemory::Malloc(unsigned size, bool high) {
  uint32_t cls = GetMemClass();
  // Class 0 is the main heap: without a VM heap the request fails rather than land there.
  if (cls == 0 || size > 0x7FFFFFFFu) return nullptr;
  return MEM_allocalign("VM", int32_t(size), 32, 0, cls | (high ? uint32_t(MEM_HIGH) : 0u));
}

void* VirtualMemory::Alloc(const char* label, int size, int flags) {
  uint32_t cls = GetMemClass();
  if (cls == 0) return nullptr;
  return MEM_allocalign(label, size, 32, 0, cls | (uint32_t(flags) & ~uint32_t(MEM_CLASSMASK)));
}

uint32_t VirtualMemory::GetMemClass() {
  CreateHeap();
  return m_memClass;
}

int VirtualMemory::FlushAll() {
  if (m_memClass == 0) return 0;
  int ok = MEMCLASS_purge(m_memClass);
  StoreAllPages();
  return ok;
}

void VirtualMemory::StoreAllPages() { VMStoreAllPages(); }
