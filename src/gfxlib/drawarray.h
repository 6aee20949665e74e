// Drawing any geometry primitive over vertex arrays its caller owns. The primitive's fields
// (its user variables) are named by their field names; long arrays go in batches of at most
// 65,535 vertices, consecutive strip batches sharing two.
//
// The graphics processor reads arrays in its own byte order (big-endian), and every address a
// primitive's field holds must lie below 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/coords.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendermethod.h"

namespace QelGL {

class DynamicModel;

// The index list cache an array drawer lends to render methods while it draws; null and 0
// otherwise.
extern uint8_t* gpDisplayList;
extern uint32_t gDisplayListSize;

class DrawArray {
 public:
  static constexpr int32_t kBatchMaximum = 65535;
  static constexpr uint32_t kIndexListCacheSize = 260;

  // Primitive type points; allocates the dynamic model and the index list cache.
  DrawArray();
  ~DrawArray();
  DrawArray(const DrawArray&) = delete;
  DrawArray& operator=(const DrawArray&) = delete;

  // Once only: a second call is refused (false), as is a null primitive or a failed allocation.
  bool SetGeoPrim(GeoPrim* prim);
  // Quads, triangles, lines, points, sprites and triangle strips; false (nothing changed) for
  // the others.
  bool SetPrimitiveType(PrimitiveType type);
  // The field that receives each batch's parameter record; false (none) when there is no field
  // of that name.
  bool SetParamName(const char* name);
  // Stride 0 fixes the field at `base` (count 1) at once; otherwise the field steps through the
  // array batch by batch, holding `count` elements, or the batch's vertex count for -1. False
  // for an unknown field or an address the field cannot hold.
  bool SetVar(const char* name, void* base, int stride, int count);
  bool SetVar(int index, void* base, int stride, int count);
  // Draws n vertices; false while the vertex buffers are marked written or before SetGeoPrim.
  bool Draw(int n);
  bool SetLocalMatrix(const MATRIX4& matrix);

  int32_t GetFieldIndex(const char* name) const;
  int32_t GetBatches() const { return m_batches; }
  int32_t GetElementCount() const { return m_elementCount; }
  void SetElementCount(int32_t count) { m_elementCount = count; }
  uint32_t GetPrimitiveType() const { return m_primitiveType; }

  // Stores every written array out of the data cache (those with a stride and a positive
  // count) and makes the processor's vertex cache forget them.
  void StoreWrittenBuffers() const;
  // Draw without the written-buffers check (Draw's work once that has passed).
  void DrawBatches(int n);

  // The vertex data was written since it was last stored; Draw refuses while set.
  uint32_t mBuffersWritten = 0;

  // The per-batch parameter record: word 0 the batch's vertex count.
  static uint32_t Elem_This[4];

  // Array drawers live in memory from the library's allocation hooks, which hand out addresses
  // below 4 GiB in the program; a delete passes the exact size.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

 private:
  struct UserVar {
    uint8_t* base;
    int32_t stride;
    int32_t count;
  };

  bool SetUpBatch(int32_t batch);

  uint32_t m_primitiveType = GX_POINTS;
  DynamicModel* m_model = nullptr;
  GeoPrim* m_prim = nullptr;
  UserVar* mUserVarData = nullptr;
  int32_t m_numFields = 0;
  int32_t m_batches = 0;
  int32_t m_totalVertices = 0;
  int32_t m_batchMaximum = kBatchMaximum;
  int32_t m_batchStep = kBatchMaximum;
  int32_t m_spareMaximum = kBatchMaximum;
  int32_t m_paramField = -1;
  int32_t m_overlap = 0;
  int32_t m_elementCount = 0;
  uint8_t* m_indexListCache = nullptr;
};

// Vertices consecutive batches of the primitive share: 0, 2 for strips, -1 when the primitive
// cannot be split.
int32_t PrimitiveOverlap(int32_t type);

}  // namespace QelGL
