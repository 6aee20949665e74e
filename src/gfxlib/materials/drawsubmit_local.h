// The geometry submission every member's computation block ends with.
#pragma once

#include <cstdint>

#include "gfxlib/pcode.h"

namespace QelGLMaterials {

// The most vertices a generated primitive may have: counts and indices go out as 16-bit values.
inline constexpr uint32_t kMaxGeneratedVertices = 65535;

// A primitive with its own pcode draws its display list (called through the FIFO when nothing
// changed since the last draw). One on the default pcode draws `vertexCount` vertices of
// statics.mState's primitive type with generated indices: 8-bit batches from the immediate
// drawer's lent index list while one is lent, the rest (or all, without a list) sent directly
// and padded to 32 bytes. `displayListOnly` members always draw their display list.
void SubmitGeometry(const QelGLInternal::PCodeData& data, const QelGLInternal::StaticData& statics,
                    uint32_t vertexCount, bool displayListOnly);

// The vertices of a batch of the lent index list: the most whole groups of 12 whose indices fit
// after the 3-byte header and whose call (rounded up to 32 bytes) stays inside the list; 0 when
// none does.
uint32_t IndexListBatch(uint32_t listSize, uint32_t indicesPerVertex);

}  // namespace QelGLMaterials
