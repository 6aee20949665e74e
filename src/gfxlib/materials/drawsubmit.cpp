#include "gfxlib/materials/drawsubmit_local.h"

#include <cstring>

#include "corelib/memimage.h"
#include "gfxlib/drawarray.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/services.h"
#include "platform/os/os.h"

namespace QelGLMaterials {

namespace {

using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

constexpr uint8_t kCallDisplayList = 0x40;
constexpr uint32_t kListNotBuilt = 0xFFFFFFFFu;
constexpr uint32_t kBatchGranule = 12;

uint32_t RoundUp32(uint32_t n) { return (n + 31) & ~31u; }

void WritePadding(uint32_t written) {
  for (uint32_t n = written; n % 32 != 0; ++n) GXWGFifoU8(0);
}

void CallListThroughFifo(uint32_t address, uint32_t size) {
  GXWGFifoU8(kCallDisplayList);
  GXWGFifoU32(address);
  GXWGFifoU32(size);
}

// Vertex i uses index i for all w attributes, written with the widest stores that fit.
void Write8BitIndices(uint32_t count, uint32_t w) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t b = uint8_t(i);
    switch (w) {
      case 4:
        GXWGFifoU32(b * 0x01010101u);
        break;
      case 3:
        GXWGFifoU16(uint16_t(b * 0x0101u));
        GXWGFifoU8(b);
        break;
      case 2:
        GXWGFifoU16(uint16_t(b * 0x0101u));
        break;
      default:
        for (uint32_t k = 0; k < w; ++k) GXWGFifoU8(b);
        break;
    }
  }
}

void Write16BitIndices(uint32_t count, uint32_t w) {
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t k = 0; k < w; ++k) GXWGFifoU16(uint16_t(i));
}

void DrawOwnDisplayList(const PCodeData& data) {
  if (data.mDisplayList == 0 || data.mDisplayListSize == 0) {
    // A primitive whose pcode names no display list has nothing to call.
    QelGL::PrintMessage(0, "materials: a primitive without a display list is not drawn\n");
    return;
  }
  if (data.mUnchanged)
    CallListThroughFifo(data.mDisplayList, data.mDisplayListSize);
  else
    GXCallDisplayList(reinterpret_cast<const void*>(uintptr_t(data.mDisplayList)), data.mDisplayListSize);
}

void BuildIndexList(uint8_t* list, uint32_t size, uint8_t code, uint32_t batch, uint32_t w) {
  std::memset(list, 0, size);
  list[0] = code;
  list[1] = uint8_t(batch >> 8);
  list[2] = uint8_t(batch);
  for (uint32_t v = 0; v < batch; ++v) std::memset(list + 3 + v * w, int(v), w);
  DCStoreRange(list, size);
}

// The primitive header and vertex i's index i, c times, for the vertices no batch took.
void SendDirect8(uint8_t code, uint32_t count, uint32_t w) {
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0);
  GXWGFifoU8(code);
  GXWGFifoU16(uint16_t(count));
  Write8BitIndices(count, w);
  WritePadding(3 + count * w);
}

void SendDirect16(uint8_t code, uint32_t count, uint32_t w) {
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0);
  GXWGFifoU8(code);
  GXWGFifoU16(uint16_t(count));
  Write16BitIndices(count, w);
  WritePadding(3 + 2 * count * w);
}

void DrawFromIndexList(uint8_t code, uint32_t count, uint32_t w, uint32_t batch, uint32_t vertexMask) {
  uint8_t* list = QelGL::gpDisplayList;
  const uint32_t size = QelGL::gDisplayListSize;
  QelGL::GeoPrimStateExtension::SetCurrentVertex(vertexMask, GX_INDEX8);
  uint32_t first = 0;
  std::memcpy(&first, list, sizeof first);
  if (first == kListNotBuilt) BuildIndexList(list, size, code, batch, w);
  const uint32_t callSize = RoundUp32(3 + batch * w);
  const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(list));
  // Consecutive strip batches share their last two vertices.
  const uint32_t advance = code == GX_TRIANGLESTRIP ? batch - 2 : batch;
  bool firstCall = true;
  while (count >= batch) {
    if (firstCall)
      GXCallDisplayList(list, callSize);
    else
      CallListThroughFifo(address, callSize);
    firstCall = false;
    count -= advance;
    QelGL::RenderMethod::IncrementArrays(int32_t(advance));
  }
  // After a list call the strip's last two vertices are left over; with nothing after them
  // there is nothing more to draw.
  const uint32_t drawn = firstCall ? 0 : batch - advance;
  if (count > drawn) SendDirect8(code, count, w);
}

}  // namespace

uint32_t IndexListBatch(uint32_t listSize, uint32_t w) {
  if (listSize < 3 || w == 0) return 0;
  uint32_t batch = (listSize - 3) / w / kBatchGranule * kBatchGranule;
  while (batch > 0 && RoundUp32(3 + batch * w) > listSize) batch -= kBatchGranule;
  return batch;
}

void SubmitGeometry(const PCodeData& data, const StaticData& statics, uint32_t vertexCount, bool displayListOnly) {
  if (displayListOnly || !data.mUsesDefaultPCode) {
    DrawOwnDisplayList(data);
    return;
  }
  if (vertexCount == 0) return;
  if (vertexCount > kMaxGeneratedVertices) {
    // The count and the indices go out as 16-bit values: a longer primitive would be cut and
    // the rest of its indices read as commands.
    QelGL::PrintMessage(0, "materials: %u vertices are more than a generated primitive holds\n", unsigned(vertexCount));
    return;
  }
  QelGL::PrimitiveType type = QelGL::PT_TRIANGLELIST;
  if (statics.mState) statics.mState->GetPrimitiveType(type);
  const uint8_t code = uint8_t(type);
  const uint32_t w = statics.mIndicesPerVertex;
  // A batch must keep at least three vertices after the strip's overlap, and the list's
  // address must fit the call command's 32-bit word.
  const uint32_t batch = QelGL::gpDisplayList ? IndexListBatch(QelGL::gDisplayListSize, w) : 0;
  if (batch > 0 && Ptr32Fits(QelGL::gpDisplayList + QelGL::gDisplayListSize - 1))
    DrawFromIndexList(code, vertexCount, w, batch, statics.mVertexMask);
  else
    SendDirect16(code, vertexCount, w);
}

}  // namespace QelGLMaterials
