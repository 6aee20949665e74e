// Arbitrary pcode over a test primitive: a program that ends inside its bytes runs through the
// interpreter for three primitives (a new material, the same again, the same after its fields
// moved), whatever fields, entries, blocks and switches it names. Every field payload and the
// volatile buffer are blocks of their own, so a read or write past one is caught; the buffer is
// small enough that uploads often wait and start it over.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "fuzz_seeds.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/services.h"
#include "platform/gx/gx.h"
#include "system/alloc.h"
#include "writers/pcode.h"

namespace {

using QelGL::GeoPrim;
using QelGLInternal::PCodeData;

struct Material : QelGLInternal::MaterialStatics<Material, 4, 2, 2> {
  static const uint8_t gDefaultPCode[];
};
const uint8_t Material::gDefaultPCode[] = {0x03, 0x00, 0x0C, 0x01, 0x04, 0xFF, 0xFF, 0x00};

void Render(GeoPrim* prim) {
  PCodeData data{};
  Material::Fill(data);
  QelGLInternal::ProcessPCode(data, prim, 4);
  QelGLInternal::UndoVariation(data);
}

const char* const kFieldNames[] = {"Positions", "Colours", "Params", "Matrix", "ComputationIndex", nullptr};
const int32_t kFieldSizes[] = {12, 4, 8, 64, 2};
QelGL::RenderMethod s_method(Render, kFieldNames, kFieldSizes, "PCodeFuzz::Material");

// Each field holds its count of elements of up to 255 bytes; the parameter record's second word
// asks for 40 elements.
constexpr uint32_t kCounts[5] = {3, 3, 1, 1, 1};
alignas(32) uint8_t s_field0[3 * 255];
alignas(32) uint8_t s_field1[3 * 255];
alignas(32) uint8_t s_field2[255];
alignas(32) uint8_t s_field3[255];
alignas(32) uint8_t s_field4[255];
uint8_t* const kFields[5] = {s_field0, s_field1, s_field2, s_field3, s_field4};

// The program lies at the end of this block, so reading past it leaves the block.
constexpr size_t kMaxPCode = 4096;
uint8_t s_pcode[kMaxPCode];

constexpr uint32_t kBufferSize = 24576;
std::vector<u8> s_fifo(0x10000);

struct Primitive {
  uint8_t image[GeoPrim::ImageSize(5)];
  GeoPrim* get() { return reinterpret_cast<GeoPrim*>(image); }
};

void Build(Primitive& prim, const uint8_t* pcode) {
  prim.get()->m_renderMethod.Set(&s_method);
  prim.get()->m_pcode.Set(pcode);
  for (int f = 0; f < 5; ++f) {
    prim.get()->GetFields()[f].count = kCounts[f];
    prim.get()->GetFields()[f].data.Set(kFields[f]);
  }
}

void WriteSeeds(const char* folder) {
  using tools::PCodeWriter;
  fuzzseeds::Write(folder, "default", std::vector<uint8_t>(Material::gDefaultPCode, Material::gDefaultPCode + 8));
  fuzzseeds::Write(folder, "every_opcode",
                   PCodeWriter()
                       .Nop()
                       .Variation(3, 64)
                       .Upload({{0, 12}, {1, 4}, {3, 64}})
                       .EnableBlock(1)
                       .ConstantBlocks({{100, 4}, {3, 12}})
                       .VariableBlocks({{2, 8}})
                       .DisplayList(0x1000, 0x40)
                       .Switch(10)
                       .Switch(14)
                       .End());
  fuzzseeds::Write(folder, "refused",
                   PCodeWriter()
                       .Upload({{0, 255}, {1, 255}, {2, 255}, {3, 255}, {4, 255}})
                       .VariableBlocks({{9, 4}})
                       .EnableBlock(8)
                       .Switch(24)
                       .ConstantBlocks({{0xFFFF, 255}})
                       .Raw({9})
                       .End());
  fuzzseeds::Write(folder, "world", std::vector<uint8_t>{0x00, 0x00});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mallocinit();
  GXInit(s_fifo.data(), static_cast<u32>(s_fifo.size()));
  QelGL::gPrintVerboseness = -1;  // every refusal would print
  for (int f = 0; f < 5; ++f) std::memset(kFields[f], f + 1, f < 2 ? 3 * 255 : 255);
  corelib::StoreBE<uint32_t>(s_field2 + 4, 40);
  corelib::StoreBE<int16_t>(s_field4, 3);
  if (const char* folder = fuzzseeds::Folder()) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxPCode) return 0;
  if (!QelGLInternal::CheckPCode(data, size, QelGLInternal::kAnyPCode)) return 0;
  fuzzseeds::PassedFirstCheck();
  uint8_t* pcode = s_pcode + kMaxPCode - size;
  std::memcpy(pcode, data, size);

  std::vector<uint8_t> memory(kBufferSize);
  QelGL::GCBuffer buffer("fuzz");
  buffer.mbegin = memory.data();
  buffer.mcurrent = buffer.mbegin;
  buffer.msize = kBufferSize;
  QelGL::RenderContextExtension::gVolatileBuffers[0] = &buffer;
  GeoPrim::gLastIdentifier = nullptr;
  GeoPrim::gLastCompBlockIdx = -1;
  QelGLInternal::CurrentVariation = 0;  // moved fields would point outside their payloads

  Primitive prim;
  Build(prim, pcode);
  Render(prim.get());
  Render(prim.get());
  prim.get()->GetFields()[1].data.Set(s_field0);  // a changed source is copied again
  Render(prim.get());

  QelGL::RenderContextExtension::gVolatileBuffers[0] = nullptr;
  return 0;
}
