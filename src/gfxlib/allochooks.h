// The two replaceable allocation hooks every object of the graphics library goes through.
#pragma once

#include <cstdint>

namespace QelGLInternal {

using AllocateFunction = void* (*)(uint32_t size, const char* tag);
using FreeFunction = void (*)(void* memory, uint32_t size);

// Every free passes the size that was allocated, so a game allocator may keep no headers.
extern AllocateFunction QelGLMalloc;
extern FreeFunction QelGLFree;

// Zero-filled memory from the core memory manager (objects rely on fields starting at 0).
void* DefaultMalloc(uint32_t size, const char* tag);
// Frees through the core memory manager; the size is not needed there.
void DefaultFree(void* memory, uint32_t size);

}  // namespace QelGLInternal
