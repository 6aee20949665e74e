// Texture arrays from property text: any text (keys, value words, counts, numbers) through the
// run-time texture constructor, then destroyed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_seeds.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/typehooks.h"

namespace {

// A registered 4 x 4 8-bit image with a palette, in static memory below 4 GiB.
alignas(32) uint8_t g_image[16 + 32 + 16 + 16 + 32];
// Arrays are capped so that a large count is refused, not a host allocation of gigabytes.
void* HeapAllocate(uint32_t size, const char*) { return size <= (1u << 20) ? std::calloc(1, size) : nullptr; }
void HeapFree(void* memory, uint32_t) { std::free(memory); }

bool Setup() {
  QelGLInternal::QelGLMalloc = HeapAllocate;
  QelGLInternal::QelGLFree = HeapFree;
  SHAPE_createat(reinterpret_cast<SHAPE*>(g_image), 4, 4, 4, 16, 0, 0, 0);
  QelGL::DynamicLoader::RegisterVar("shape_ab", g_image);
  return true;
}

}  // namespace

// Seeds: an array of the registered image with every setting, a single texture whose palette
// comes from that image, and a missing image with settings that name unknown words.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "array",
                   "SetFilterMode=QelGL::FM_POINT;SHAPENAME=ab,3;UID=7;SetMIPMAPLODBias=1.5;"
                   "GCEXTOBJ_SetClampModeU=QelGL::GCCM_MIRROR;GCEXTOBJ_SetClampModeV=QelGL::GCCM_WRAP;"
                   "SetMIPMAPMode=QelGL::MMM_OFF;SetFilterMode=QelGL::FM_POINT;GCEXTOBJ_SetLODBiasClamp=true");
  fuzzseeds::Write(folder, "palette", "SHAPENAME=ab;CLUTNAME=ab;SetClampMode=QelGL::CM_CLAMP");
  fuzzseeds::Write(folder, "missing", "SHAPENAME=zz,0;SetClampMode=QelGL::NOPE;GCEXTOBJ_SetClampModeU=bad");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  fuzzseeds::RequireSetUp(ready, "tar_property");
  const std::string text(reinterpret_cast<const char*>(data), size);
  int count = 0;
  bool destroy = false;
  if (void* array = QelGLInternal::RuntimeAllocTARConstructor(text.c_str(), nullptr, count, destroy, "fuzz")) {
    QelGLInternal::RuntimeAllocTARDestructor(array, count);
  }
  return 0;
}
