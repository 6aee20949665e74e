// One frame of 10,000 primitives whose pcode uploads their positions and colours (64 bytes
// each, every source a new one) through the interpreter into the volatile buffer, beside a
// plain memcpy of the same bytes into the same buffer.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gfxlib/gcbuffer.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendermethod.h"
#include "platform/gx/gx.h"

namespace {

using QelGL::GeoPrim;

// The constructor of Frame points global renderer state at its own buffer and fills in 10,000
// primitive images that refer to static source arrays. Each iteration rewinds with Begin, then
// either runs the interpreter once per primitive or copies the same sources directly. Both sides
// count 64 bytes per primitive, 640,000 per iteration, so their throughputs compare directly.
constexpr int kPrimitives = 10000;
constexpr uint32_t kPositionBytes = 4 * 12;
constexpr uint32_t kColourBytes = 4 * 4;
constexpr uint32_t kBytesPerPrimitive = kPositionBytes + kColourBytes;

struct Material : QelGLInternal::MaterialStatics<Material, 2, 0, 0> {
  static const uint8_t gDefaultPCode[];
};
const uint8_t Material::gDefaultPCode[] = {0x03, 0x00, 0x0C, 0x01, 0x04, 0xFF, 0xFF, 0x00};

// The benchmark calls ProcessPCode itself, so this function only gives the render method something
// to hold.
void Render(GeoPrim*) {}
const char* const kFieldNames[] = {"Positions", "Colours", nullptr};
// Bytes per element, in the order of the names: with a count of 4, the fields come to 48 and 16
// bytes.
const int32_t kFieldSizes[] = {12, 4};
QelGL::RenderMethod s_method(Render, kFieldNames, kFieldSizes, "PCodeBench::Material");

// Sources in static data: primitives keep 32-bit addresses.
alignas(32) uint8_t s_positions[kPrimitives][kPositionBytes];
// The alignment holds for the array, not for each row: rows are 16 bytes apart, so row 1 starts 16
// bytes past a 32-byte boundary.
alignas(32) uint8_t s_colours[kPrimitives][kColourBytes];
uint8_t s_images[kPrimitives][GeoPrim::ImageSize(2)];

GeoPrim* Primitive(int i) { return reinterpret_cast<GeoPrim*>(s_images[i]); }

struct Frame {
  // 96 bytes per primitive leave 32 beyond the 64 uploaded, and the last 64 leave room for
  // aligning the start.
  std::vector<uint8_t> memory = std::vector<uint8_t>(kPrimitives * 96 + 64);
  QelGL::GCBuffer buffer{"bench"};

  Frame() {
    // Static because GXInit receives its address and the memory has to outlast this constructor.
    static std::vector<u8> fifo(0x40000);
    GXInit(fifo.data(), static_cast<u32>(fifo.size()));
    buffer.mbegin = memory.data();
    buffer.msize = uint32_t(memory.size());
    // The global refers to a member, so this Frame must stay alive while pcode is processed.
    QelGL::RenderContextExtension::gVolatileBuffers[0] = &buffer;
    for (int i = 0; i < kPrimitives; ++i) {
      std::memset(s_positions[i], i & 0xFF, kPositionBytes);
      std::memset(s_colours[i], ~i & 0xFF, kColourBytes);
      GeoPrim* prim = Primitive(i);
      prim->m_renderMethod.Set(&s_method);
      prim->m_pcode.Set(nullptr);
      prim->GetFields()[0].count = 4u;
      prim->GetFields()[0].data.Set(s_positions[i]);
      prim->GetFields()[1].count = 4u;
      prim->GetFields()[1].data.Set(s_colours[i]);
    }
  }
  void Begin() {
    // Two frames of 640,000 bytes would not fit in the 960,064 available, so each one starts again
    // at the beginning.
    buffer.mcurrent = buffer.mbegin;
    // These statics outlive an iteration. Clearing them keeps a frame from starting with the last
    // primitive of the one before.
    GeoPrim::gLastIdentifier = nullptr;
    GeoPrim::gLastCompBlockIdx = -1;
  }
};

void BM_ProcessPCodeUploads(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) {
    frame.Begin();
    for (int i = 0; i < kPrimitives; ++i) {
      QelGLInternal::PCodeData data{};
      Material::Fill(data);
      QelGLInternal::ProcessPCode(data, Primitive(i), -1);
      benchmark::DoNotOptimize(data.mVolatileData);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPrimitives * kBytesPerPrimitive);
}
BENCHMARK(BM_ProcessPCodeUploads)->Unit(benchmark::kMicrosecond);

// The reference: the same bytes copied with memcpy, at the same 32-byte aligned places.
void BM_MemcpyOfTheUploadedBytes(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) {
    frame.Begin();
    uint8_t* at = frame.buffer.mbegin;
    for (int i = 0; i < kPrimitives; ++i) {
      // Rounds up to a multiple of 32: 100 becomes 128, and 128 stays. As each step adds 64, only
      // the first rounding can move the pointer.
      at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(at) + 31) & ~uintptr_t(31));
      std::memcpy(at, s_positions[i], kPositionBytes);
      std::memcpy(at + kPositionBytes, s_colours[i], kColourBytes);
      at += kBytesPerPrimitive;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPrimitives * kBytesPerPrimitive);
}
BENCHMARK(BM_MemcpyOfTheUploadedBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
