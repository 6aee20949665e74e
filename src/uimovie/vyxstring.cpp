#include "uimovie/vyxstring.h"

#include "uimovie/stringpool.h"

namespace {
// Buffers up to this capacity stay with a recycled string for reuse.
constexpr uint32_t kKeptCapacity = 33;
}  // namespace

VyxString::VyxString() : VyxValueNoGC(kVyxTypeString), m_pNext(nullptr) {}

VyxString::~VyxString() = default;

VyxString* VyxString::Create() {
  VyxString* made = StringPool::spFirstFree;
  if (!made) return new VyxString();
  StringPool::spFirstFree = made->m_pNext;
  made->m_pNext = nullptr;
  made->setRefCount(0);
  made->setGCRoot(0);  // it left the pool before it was killed
  made->QueueForRelease();
  if (!made->m_string.IsEmpty()) made->m_string.ReserveSize(0);
  return made;
}

void VyxString::ReturnToFreeList() {
  m_pNext = StringPool::spFirstFree;
  StringPool::spFirstFree = this;
  if (m_string.GetCapacity() > kKeptCapacity) m_string.Clear();
}
