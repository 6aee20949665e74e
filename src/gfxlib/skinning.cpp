/*
 * Blends palette matrices by weight for a matrix slot and feeds the blend, multiplied by the model
 * view, into the graphics processor's command stream. The three public functions share one path:
 * slot and palette are checked, the record is blended into a local Blend, the normal entry is
 * written where one is wanted, and twelve floats go out. Nothing is kept between calls, so slots
 * can be sent in any order. Unusable arguments end in a debug print before the first byte is sent,
 * which keeps the stream whole.
 */
#include "gfxlib/skinning.h"

#include <bit>

#include "gfxlib/services.h"
#include "platform/gx/gx.h"

namespace {

// An XF register load of 12 words; the fifth byte, the address, follows.
constexpr uint8_t kXFLoad12Header[4] = {0x10, 0x00, 0x0B, 0x00};
constexpr int kWordsPerPositionMatrix = 12;

struct Blend {
  float m[4][4];
};

// The index stays in the float: 0x3F000003 reads as 0.5 plus three units of the last place, about
// 0.50000018, and PaletteIndex gives 3 for the same word.
float Weight(const SkinWeightRecord& record, int k) { return std::bit_cast<float>(uint32_t(record.weight[k])); }

uint32_t PaletteIndex(const SkinWeightRecord& record, int k) { return uint32_t(record.weight[k]) & 0xFF; }

// The indices the slot reads; one past the palette makes the slot matrix 0 alone.
bool IndicesInPalette(const SkinWeightRecord& record, bool single, uint32_t paletteCount) {
  const int used = single ? 1 : 3;
  for (int k = 0; k < used; ++k) {
    if (PaletteIndex(record, k) < paletteCount) continue;
    QelGL::PrintMessage(0, "Skinning: palette index %u is past the %u matrices; the slot uses matrix 0\n",
                        PaletteIndex(record, k), paletteCount);
    return false;
  }
  return true;
}

Blend BlendPalette(const SkinWeightRecord& record, const MATRIX4* palette, uint32_t paletteCount) {
  Blend b;
  // Index bits count here too: 0x00000005, a zero weight with index 5, is a tiny nonzero float and
  // takes the three-matrix path.
  const bool single = Weight(record, 1) == 0.0f;
  if (!IndicesInPalette(record, single, paletteCount)) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) b.m[r][c] = palette[0].m[r][c];
    return b;
  }
  const MATRIX4& a = palette[PaletteIndex(record, 0)];
  if (single) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) b.m[r][c] = a.m[r][c];
    return b;
  }
  const MATRIX4& m1 = palette[PaletteIndex(record, 1)];
  const MATRIX4& m2 = palette[PaletteIndex(record, 2)];
  const float w0 = Weight(record, 0);
  const float w1 = Weight(record, 1);
  const float w2 = Weight(record, 2);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) b.m[r][c] = w0 * a.m[r][c] + w1 * m1.m[r][c] + w2 * m2.m[r][c];
  return b;
}

// Normals get the blend alone; the model view is not applied here.
void WriteNormalEntry(const Blend& b, MATRIX4& out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = b.m[r][c];
}

// The first three rows of the model view's transpose times the blend, straight into the
// command stream as slot's position matrix.
void SendPositionMatrix(const Blend& b, const MATRIX4& mv, int slot) {
  // The header announces twelve words, so the address and all twelve floats must follow with no
  // other FIFO write between them, or the processor would take other commands for matrix data.
  for (uint8_t byte : kXFLoad12Header) GXWGFifoU8(byte);
  // Slot 2 starts at word 24; slot 20 starts at word 240 and ends at 251.
  GXWGFifoU8(static_cast<uint8_t>(slot * kWordsPerPositionMatrix));
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      // k picks a column of the model view because that matrix is stored for row vectors. For c =
      // 3 the term r = 3 brings in its translation, mv.m[3][k], scaled by the blend's m[3][3].
      for (int r = 0; r < 4; ++r) sum += b.m[r][c] * mv.m[r][k];
      GXWGFifoF32(sum);
    }
  }
}

bool SlotUsable(int slot, const MATRIX4* palette, uint32_t paletteCount) {
  if (slot < 0 || slot >= kMaxSkinSlots) {
    QelGL::PrintMessage(0, "Skinning: there is no matrix slot %d\n", slot);
    return false;
  }
  if (!palette || paletteCount == 0) {
    QelGL::PrintMessage(0, "Skinning: no palette matrices\n");
    return false;
  }
  return true;
}

}  // namespace

void SkinGenMVPosMNrmMatrix(const SkinWeightRecord& record, int slot, const MATRIX4* palette, uint32_t paletteCount,
                            const MATRIX4& modelView, MATRIX4& normalOut) {
  if (!SlotUsable(slot, palette, paletteCount)) return;
  const Blend b = BlendPalette(record, palette, paletteCount);
  WriteNormalEntry(b, normalOut);
  SendPositionMatrix(b, modelView, slot);
}

void SkinGenerateMatrices(const SkinWeightRecord& record, int slot, const MATRIX4* palette, uint32_t paletteCount,
                          const MATRIX4& modelView) {
  if (!SlotUsable(slot, palette, paletteCount)) return;
  SendPositionMatrix(BlendPalette(record, palette, paletteCount), modelView, slot);
}

void SkinPosMatricesOut(const SkinWeightRecord* records, int count, const MATRIX4* palette, uint32_t paletteCount,
                        const MATRIX4* modelView, MATRIX4* normalOut) {
  if (count < 1 || count > kMaxSkinSlots) {
    QelGL::PrintMessage(0, "SkinPosMatricesOut: %d matrix slots; there are 1 to %d\n", count, kMaxSkinSlots);
    return;
  }
  if (!records || !modelView || !normalOut) {
    QelGL::PrintMessage(0, "SkinPosMatricesOut: no weights, model view or normal output\n");
    return;
  }
  // Slot 0 is in range, so this tests the palette alone, and a bad one prints one message instead
  // of one per slot.
  if (!SlotUsable(0, palette, paletteCount)) return;
  for (int slot = 0; slot < count; ++slot)
    SkinGenMVPosMNrmMatrix(records[slot], slot, palette, paletteCount, *modelView, normalOut[slot]);
}
