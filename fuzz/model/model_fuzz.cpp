// Model files as a disc may hold them: any bytes loaded and linked, their models checked by the
// model constructor, then drawn (every part selector) into a log of primitives and destroyed.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/model.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/services.h"
#include "gfxlib/typehooks.h"
#include "writers/modelfile.h"
#include "writers/pcode.h"

namespace {

// Static memory lies below 4 GiB, where the loader's words can point.
constexpr size_t kMaxFile = 1 << 16;
alignas(32) uint8_t g_image[kMaxFile + 64];

uint32_t g_drawn;
// A primitive reached by a draw is read whole: its two pointer words and its one field.
void LogDraw(QelGL::GeoPrim* prim) {
  volatile uint8_t sink = 0;
  for (size_t i = 0; i < QelGL::GeoPrim::ImageSize(1); ++i) sink = sink + reinterpret_cast<uint8_t*>(prim)[i];
  ++g_drawn;
}
const char* const kFieldNames[] = {"Parameters", nullptr};
const int32_t kFieldSizes[] = {16};
QelGL::RenderMethod g_method(LogDraw, kFieldNames, kFieldSizes, "Fuzz_Method");

void* HeapAllocate(uint32_t size, const char*) { return std::calloc(1, size ? size : 1); }
void HeapFree(void* memory, uint32_t) { std::free(memory); }

// The models the loader constructed (and so checked) in this run: the only ones the game draws.
std::vector<void*> g_constructed;
void Construct(void* model, QelGL::DynamicLoader* loader, const char* name) {
  QelGLInternal::ModelConstructor(model, loader, name);
  g_constructed.push_back(model);
}

bool SetUp() {
  QelGLInternal::QelGLMalloc = HeapAllocate;
  QelGLInternal::QelGLFree = HeapFree;
  QelGL::gPrintVerboseness = -1;
  QelGL::DynamicLoader::RegisterVar("Fuzz_Method", &g_method);
  QelGL::DynamicLoader::gConsPool.AddType("Model", Construct, QelGLInternal::ModelDestructor);
  return true;
}

tools::ModelPrimDesc Prim() {
  return {"Fuzz_Method", tools::PCodeWriter().EnableBlock(1).End(), {{1, std::vector<uint8_t>(16, 0)}}};
}

// A parted model with variables, a per-variation texture, a patch and children of every list.
std::vector<uint8_t> SeedFile() {
  tools::ModelRecordsDesc desc;
  desc.scratchBytes = 4 * 96;
  desc.prims = {Prim(), Prim(), Prim()};
  tools::ModelRecordDesc root, a, b, c;
  root.parted = true;
  root.parts = {{0}, {1}};
  root.partMasks = {0x0005, 0x0002};
  root.partNames = {"wall", "roof"};
  root.variables = {{"Alpha", 1, {1, {0, 0, 0, 1}}}, {"TAR::x::Texture", 0, {1, {}, 0}}};
  root.shapes = {{"tex", {0}, {true}}};
  root.variation = 1;
  root.patches = {{tools::MODEL_VARIATION, 2}};
  root.childrenParentMatrix = {1};
  root.childrenOwnMatrix = {2};
  root.childrenCombined = {3};
  a.name.assign(1, 'a'), b.name.assign(1, 'b'), c.name.assign(1, 'c');
  a.parts = b.parts = c.parts = {{2}};
  desc.models = {root, a, b, c};
  return tools::WriteModelRecords(desc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "models", SeedFile());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  fuzzseeds::RequireSetUp(ready, "model");
  if (size > kMaxFile) return 0;
  // Static memory is not guarded by the sanitizer: everything past the file is poisoned.
  ASAN_UNPOISON_MEMORY_REGION(g_image, sizeof g_image);
  std::memcpy(g_image, data, size);
  ASAN_POISON_MEMORY_REGION(g_image + size, sizeof g_image - size);
  g_constructed.clear();
  QelGL::DynamicLoader loader(g_image, uint32_t(size), nullptr);
  const MATRIX4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  for (void* model : g_constructed)
    for (unsigned selector : {0u, 1u, 2u, 16u}) static_cast<QelGL::Model*>(model)->Draw(identity, selector);
  return 0;
}
