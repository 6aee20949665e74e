// Render states from arbitrary property text, as a model file's run-time symbols carry it: the
// words are looked up, the vertex numbers checked before they reach the processor, and the state
// made is sent and freed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/services.h"
#include "platform/gx/gx.h"
#include "system/alloc.h"

namespace {

std::vector<u8> s_fifo(0x10000);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mallocinit();
  GXInit(s_fifo.data(), static_cast<u32>(s_fifo.size()));
  QelGL::gPrintVerboseness = -1;  // every rejected word would print
  // Seeds: a state of common words, one of platform words, and one with bad values.
  if (const char* folder = fuzzseeds::Folder()) {
    fuzzseeds::Write(
        folder, "common",
        "SetCullEnable=true;SetPrimitiveType=QelGL::PT_QUADSTRIP;SetDepthTestMethod=QelGL::DTM_ALWAYS;"
        "SetAlphaTestMethod=QelGL::ATM_EQUAL;SetAlphaCompareValue=200;SetTransparencyMethod=QelGL::TM_ALPHA");
    fuzzseeds::Write(folder, "platform",
                     "GCEXTOBJ_SetZWritesEnable=false;GCEXTOBJ_SetCullDirection=QelGL::CD_CLOCKWISE;"
                     "GCEXTOBJ_SetBlendMode=QelGL::GCBM_BLEND;UID");
    fuzzseeds::Write(folder, "bad", "SetAlphaCompareValue=99999999999999;SetAlphaBlendMode=QelGL::ABM_ADD,;Unknown=1");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  int argument = 0;
  bool destroyWithLoader = false;
  void* state = QelGLInternal::RuntimeAllocGeoPrimStateConstructor(text.data(), nullptr, argument, destroyWithLoader,
                                                                   text.data());
  if (!state) return 0;
  fuzzseeds::PassedFirstCheck();
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  static_cast<QelGL::GeoPrimState*>(state)->Use();
  QelGLInternal::RuntimeAllocGeoPrimStateDestructor(state, argument);
  return 0;
}
