#include "uimovie/vyxgc.h"

#include <cstring>

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxvalue_local.h"
#include "uimovie/vyxvaluevector.h"

VyxValue* VyxGC::sFirstVyxValue = nullptr;
int gbGarbageCollectThisFrame = 0;
VyxNativeHash* gpObjRegistrationHash = nullptr;

namespace {

// The two words in front of every collected value; both point at values, not at their links.
struct GCLinks {
  VyxValue* previous;
  VyxValue* next;
};

GCLinks* LinksOf(const VyxValue* value) {
  return reinterpret_cast<GCLinks*>(const_cast<char*>(reinterpret_cast<const char*>(value)) - sizeof(GCLinks));
}

// The marking work list: values marked whose references are still to be visited. It lives only
// during a marking and comes from the runtime's allocator.
struct WorkList {
  VyxValue** items = nullptr;
  int count = 0;
  int capacity = 0;
};
WorkList sWork;

void Push(VyxValue* value) {
  if (sWork.count == sWork.capacity) {
    const int grown = sWork.capacity ? sWork.capacity * 2 : 256;
    auto** items = static_cast<VyxValue**>(gVyxFuncs.memAlloc(unsigned(sizeof(VyxValue*) * size_t(grown))));
    if (sWork.count) std::memcpy(static_cast<void*>(items), sWork.items, sizeof(VyxValue*) * size_t(sWork.count));
    gVyxFuncs.memFree(sWork.items);
    sWork.items = items;
    sWork.capacity = grown;
  }
  sWork.items[sWork.count++] = value;
}

void DrainReleaseVector() {
  if (gpValuesToRelease) gpValuesToRelease->ReleaseValues();
}

void ClearFreeLists() {
  VyxBoolean::ClearPool();
  VyxInteger::ClearPool();
  VyxFloat::ClearPool();
  StringPool::ClearTemporaryPool();
}

// PreDestroy and DestroyGCPointers of every listed value that is unmarked (or of all), with
// deletions by counting suspended so that no value is freed under the walk.
void DestroyPointers(bool unmarkedOnly) {
  const int suspended = VyxValue::sbSuspendRefcountDeletions;
  VyxValue::sbSuspendRefcountDeletions = 1;
  for (VyxValue* v = VyxGC::sFirstVyxValue; v; v = LinksOf(v)->next) {
    if (unmarkedOnly && v->getGCMark()) continue;
    v->PreDestroy();
    v->DestroyGCPointers();
  }
  VyxValue::sbSuspendRefcountDeletions = suspended;
}

}  // namespace

void VyxGC::Initialize() { sFirstVyxValue = nullptr; }

void VyxGC::AddGCVyxValue(VyxValue* value) {
  GCLinks* links = LinksOf(value);
  links->previous = nullptr;
  links->next = sFirstVyxValue;
  if (sFirstVyxValue) LinksOf(sFirstVyxValue)->previous = value;
  sFirstVyxValue = value;
}

void VyxGC::RemoveGCVyxValue(VyxValue* value) {
  GCLinks* links = LinksOf(value);
  if (links->previous) LinksOf(links->previous)->next = links->next;
  if (links->next) LinksOf(links->next)->previous = links->previous;
  if (sFirstVyxValue == value) sFirstVyxValue = links->next;
  links->previous = nullptr;
  links->next = nullptr;
}

VyxValue* VyxGC::GetPrevious(const VyxValue* value) { return LinksOf(value)->previous; }
VyxValue* VyxGC::GetNext(const VyxValue* value) { return LinksOf(value)->next; }

void VyxGC::MarkValue(VyxValue* value) {
  if (!value || value->getGCMark()) return;
  value->setGCMark(true);
  Push(value);
}

void VyxGC::MarkPending() {
  while (sWork.count > 0) sWork.items[--sWork.count]->RegisterReferences();
  gVyxFuncs.memFree(sWork.items);
  sWork = WorkList();
}

void VyxGC::CleanUnreachable() {
  DrainReleaseVector();
  for (VyxValue* v = sFirstVyxValue; v; v = LinksOf(v)->next) {
    if (v->getGCRoot() != 0) MarkValue(v);
  }
  VyxRegisterGlobalReferences();
  MarkPending();

  DestroyPointers(true);

  VyxValue* v = sFirstVyxValue;
  while (v) {
    if (v->getGCMark()) {
      v->setGCMark(false);
      v = LinksOf(v)->next;
      continue;
    }
    VyxValue* previous = LinksOf(v)->previous;
    v->DeleteThis();
    v = previous ? LinksOf(previous)->next : sFirstVyxValue;
  }

  DrainReleaseVector();
  ClearFreeLists();
}

void VyxGC::CleanAll() {
  DrainReleaseVector();
  DestroyPointers(false);
  DrainReleaseVector();
  while (VyxValue* first = sFirstVyxValue) {
    RemoveGCVyxValue(first);
    first->DeleteThis();
  }
  DrainReleaseVector();
  ClearFreeLists();
}

void* _VyxGlobalNewGC(unsigned size) {
  auto* block = static_cast<char*>(VyxAllocObject(unsigned(size + sizeof(GCLinks))));
  auto* value = reinterpret_cast<VyxValue*>(block + sizeof(GCLinks));
  VyxGC::AddGCVyxValue(value);
  return value;
}

void _VyxGlobalDeleteGC(void* value, unsigned size) {
  if (!value) return;
  VyxGC::RemoveGCVyxValue(static_cast<VyxValue*>(value));
  gVyxFuncs.memFreeSized(static_cast<char*>(value) - sizeof(GCLinks), unsigned(size + sizeof(GCLinks)));
}

void VyxInitializeGC() { VyxGC::Initialize(); }

void VyxPartialGarbageCollection() { gbGarbageCollectThisFrame = 1; }

void VyxRegisterGlobalReferences() {
  if (gpPool) gpPool->RegisterReferences();
  if (gpObjRegistrationHash) gpObjRegistrationHash->RegisterReferences(nullptr);
}
