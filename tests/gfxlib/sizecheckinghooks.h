// Allocation hooks for the graphics library's tests: they remember every block handed out and
// check each free against the size allocated.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"

struct SizeCheckingHooks {
  static std::map<void*, uint32_t>& Live() {
    static std::map<void*, uint32_t> live;
    return live;
  }
  static int& BadFrees() {
    static int bad = 0;
    return bad;
  }
  static void* Allocate(uint32_t size, const char*) {
    void* memory = std::malloc(size);
    std::memset(memory, 0xA5, size);  // the library must not rely on these hooks clearing
    Live()[memory] = size;
    return memory;
  }
  static void Free(void* memory, uint32_t size) {
    auto it = Live().find(memory);
    if (it == Live().end() || it->second != size) {
      ++BadFrees();
    } else {
      Live().erase(it);
    }
    std::free(memory);
  }

  // Installs the hooks for the scope of the object and puts back the ones it found.
  class Scope {
   public:
    Scope() : m_savedMalloc(QelGLInternal::QelGLMalloc), m_savedFree(QelGLInternal::QelGLFree) {
      // Names an earlier test left in the global pools were allocated through the hooks in place
      // before this scope: they go with those, so a device made here frees only its own blocks.
      QelGL::DynamicLoader::gSymbolPool.FreeMemory();
      QelGL::DynamicLoader::gConsPool.FreeMemory();
      QelGL::DynamicLoader::gRuntimeAllocConsPool.FreeMemory();
      QelGL::Device::SetNewOverride(Allocate);
      QelGL::Device::SetDeleteOverride(Free);
      Live().clear();
      BadFrees() = 0;
    }
    ~Scope() {
      QelGL::Device::SetNewOverride(m_savedMalloc);
      QelGL::Device::SetDeleteOverride(m_savedFree);
    }

   private:
    QelGLInternal::AllocateFunction m_savedMalloc;
    QelGLInternal::FreeFunction m_savedFree;
  };
};
