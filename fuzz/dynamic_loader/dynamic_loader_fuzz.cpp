// Model files as the dynamic loader meets them on a disc: any bytes, cut into one or two blocks,
// parsed, linked against a few registered names and a run-time constructor, then destroyed.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/propertyparser.h"
#include "gfxlib/services.h"
#include "writers/modelfile.h"

namespace {

// Static memory lies below 4 GiB, where the loader's words can point.
constexpr size_t kMaxFile = 1 << 16;
alignas(32) uint8_t g_image[kMaxFile + 64];

int g_objects[8];
int g_variable;

void* HeapAllocate(uint32_t size, const char*) { return std::calloc(1, size ? size : 1); }
void HeapFree(void* memory, uint32_t) { std::free(memory); }

void* RuntimeConstruct(const char* text, QelGL::DynamicLoader*, int& argument, bool& needsDestroy, const char*) {
  QelGLInternal::PropertyParser parser(text);
  needsDestroy = parser.Find("UID") != nullptr;
  argument = parser.GetCount();
  return parser.GetCount() ? &g_objects[argument % 8] : nullptr;
}
void RuntimeDestroy(void*, int) {}
// A constructor reads the whole object it was given, as the real ones do.
void Construct(void* object, QelGL::DynamicLoader*, const char*) {
  volatile uint8_t sink = 0;
  for (size_t i = 0; i < 4; ++i) sink = sink + static_cast<uint8_t*>(object)[i];
}
void Destroy(void*) {}

bool SetUp() {
  QelGLInternal::QelGLMalloc = HeapAllocate;
  QelGLInternal::QelGLFree = HeapFree;
  QelGL::gPrintVerboseness = -1;  // every bad file is reported; printing would only slow the runs
  QelGL::DynamicLoader::RegisterVar("Fuzz::Variable", &g_variable);
  QelGL::DynamicLoader::RegisterVar("QelGL::ViewPort::gpViewMatrix", &g_variable);
  QelGL::DynamicLoader::RegisterVar("Fuzz::Null", nullptr);
  QelGL::DynamicLoader::gRuntimeAllocConsPool.AddType("QelGL::TAR", RuntimeConstruct, RuntimeDestroy);
  QelGL::DynamicLoader::gConsPool.AddType("Model", Construct, Destroy);
  return true;
}

void* Resolver(const char* name, bool& found) {
  found = std::strcmp(name, "Fuzz::Callback") == 0;
  return found ? &g_variable : nullptr;
}

// A file linking a typed model, a typed texture with run-time allocation text, a registered
// variable, the callback's name and an unresolved one, through every relocation type.
std::vector<uint8_t> SeedFile() {
  tools::ModelFileDesc desc;
  std::vector<uint8_t> data(96, 0);
  const char text[] = "RUNTIME_ALLOC:: UID 7";
  std::memcpy(data.data() + 48, text, sizeof text);
  desc.sections = {{".data", data}};
  desc.symbols = {{"model", "Model", 0, 0, 16},
                  {"tex0", "QelGL::TAR", 0, 48, sizeof text},
                  {"Fuzz::Variable", "", -1, 0, 0},
                  {"Fuzz::Callback", "", -1, 0, 0},
                  {"Fuzz::Missing", "", -1, 0, 0}};
  desc.relocations = {{0, 16, 2, 2}, {0, 20, 3, 4}, {0, 24, 0, 5}, {0, 28, 1, 6}, {0, 32, 4, 2}};
  return tools::WriteModelFile(desc);
}

}  // namespace

// Seeds: the file whole, and cut in two after its first 64 bytes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const std::vector<uint8_t> file = SeedFile();
  fuzzseeds::Write(folder, "whole", fuzzseeds::Prefixed({0, 0}, file));
  fuzzseeds::Write(folder, "split", fuzzseeds::Prefixed({0, 64}, file));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  fuzzseeds::RequireSetUp(ready, "dynamic_loader");
  if (size < 2 || size - 2 > kMaxFile) return 0;
  // The first two bytes choose where the file is cut (0: one block).
  const size_t cut = (size_t(data[0]) << 8 | data[1]) % (size - 1);
  const size_t length = size - 2;
  // Static memory is not guarded by the sanitizer: everything but the file's blocks is poisoned.
  ASAN_UNPOISON_MEMORY_REGION(g_image, sizeof g_image);
  std::memcpy(g_image, data + 2, length);
  if (cut == 0) {
    ASAN_POISON_MEMORY_REGION(g_image + length, sizeof g_image - length);
    QelGL::DynamicLoader loader(g_image, uint32_t(length), Resolver);
    int index = 0;
    void* address = nullptr;
    while (loader.GetNextAddr("Model", index, address)) {
    }
    loader.GetAddr("Model", "model", address);
  } else {
    // The second block lies apart from the first, as a split file does.
    const size_t first = cut < length ? cut : length;
    uint8_t* second = g_image + first + 32;
    std::memmove(second, g_image + first, length - first);
    ASAN_POISON_MEMORY_REGION(g_image + first, 32);
    ASAN_POISON_MEMORY_REGION(second + (length - first), sizeof g_image - (first + 32 + length - first));
    QelGL::DynamicLoader loader(g_image, uint32_t(first), second, true, Resolver, uint32_t(length - first));
    loader.Resolve();
    loader.Resolve();
  }
  return 0;
}
