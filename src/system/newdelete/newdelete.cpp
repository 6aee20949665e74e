// The game program's global operator new and delete: every C++ allocation goes through the
// labelled allocation API, labelled with the thread's current label or the operator's name.

#include <cstddef>
#include <new>

#include "platform/os/os.h"
#include "system/alloc.h"

namespace {

// Feeds the global new and delete operators into the labelled allocation API. NewBlock picks the
// label and the plain or aligned call, and may return null. The throwing forms go through
// NewOrDie, which panics on null, while the nothrow forms hand NewBlock's result straight to the
// caller. Each delete form ends in ZNK_free.
void* NewBlock(std::size_t size, const char* name, std::size_t alignment) {
  const char* label = ZNK_getallocid();
  if (!label) label = name;
  // An alignment of 0 means that none was asked for; only the align_val_t forms pass another
  // value.
  return alignment ? ZNK_allocalign(label, size, uint32_t(alignment), ZNK_ALLOC_STD)
                   : ZNK_alloc(label, size, ZNK_ALLOC_STD);
}

// Without exceptions a throwing operator new cannot report failure, and must not return null.
void* NewOrDie(std::size_t size, const char* name, std::size_t alignment) {
  void* p = NewBlock(size, name, alignment);
  // The panic names the operator, not the label under which the block was requested.
  if (!p) OSPanic(__FILE__, __LINE__, "%s: out of memory for %zu bytes", name, size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return NewOrDie(size, "operator new", 0); }
void* operator new[](std::size_t size) { return NewOrDie(size, "operator new[]", 0); }
// Being noexcept, this form may return null, and the new expression then skips the constructor.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size, "operator new", 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size, "operator new[]", 0); }
// Chosen for types aligned more strictly than the default for new, so a type with alignas(64)
// normally passes 64 here.
void* operator new(std::size_t size, std::align_val_t al) { return NewOrDie(size, "operator new", std::size_t(al)); }
void* operator new[](std::size_t size, std::align_val_t al) {
  return NewOrDie(size, "operator new[]", std::size_t(al));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return NewBlock(size, "operator new", std::size_t(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return NewBlock(size, "operator new[]", std::size_t(al));
}

void operator delete(void* p) noexcept { ZNK_free(p); }
void operator delete[](void* p) noexcept { ZNK_free(p); }
// The size is dropped: the pointer alone identifies the block to ZNK_free.
void operator delete(void* p, std::size_t) noexcept { ZNK_free(p); }
void operator delete[](void* p, std::size_t) noexcept { ZNK_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ZNK_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ZNK_free(p); }
// Aligned blocks are released by the same call as plain ones, so the alignment is not needed.
void operator delete(void* p, std::align_val_t) noexcept { ZNK_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { ZNK_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { ZNK_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { ZNK_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { ZNK_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { ZNK_free(p); }
