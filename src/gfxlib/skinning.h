// Skinning matrices: for each matrix slot of a skinned primitive, up to three matrices of the
// skeleton's palette blended by their weights, sent to the graphics processor times the model
// view as that slot's position matrix, their rotation part written out for the normals.
#pragma once

#include <cstdint>

#include "corelib/coords.h"
#include "corelib/memimage.h"

// One slot's weights as the "Weights" field stores them. Each weight is an f32 whose lowest 8
// bits hold its palette index; the weights are used as stored, index bits included (they move
// only the last mantissa bits). A weight 1 of exactly 0.0 makes the slot index 0's matrix alone.
struct SkinWeightRecord {
  be<uint32_t> weight[3];
  be<uint32_t> unused;
};
static_assert(sizeof(SkinWeightRecord) == 16);

// The slot address goes out as one byte of 12 x slot words: slots past 20 would write into
// other registers of the transform unit.
inline constexpr int kMaxSkinSlots = 21;

// Slots 0 to count - 1 from records[0..count - 1]: position matrices sent, normal entries
// normalOut[0..count - 1] written (rows and columns 0 to 2 only). Palette matrices are in the
// processor's column form (translation in column 3); modelView is a row-vector matrix.
// A count outside 1..21, a missing pointer or an empty palette sends and writes nothing (debug
// print). A record naming a matrix at or past paletteCount makes its slot use matrix 0 (debug
// print).
void SkinPosMatricesOut(const SkinWeightRecord* records, int count, const MATRIX4* palette, uint32_t paletteCount,
                        const MATRIX4* modelView, MATRIX4* normalOut);
// One slot of SkinPosMatricesOut; a slot outside 0..20 sends and writes nothing (debug print).
void SkinGenMVPosMNrmMatrix(const SkinWeightRecord& record, int slot, const MATRIX4* palette, uint32_t paletteCount,
                            const MATRIX4& modelView, MATRIX4& normalOut);
// The same without the normal entry.
void SkinGenerateMatrices(const SkinWeightRecord& record, int slot, const MATRIX4* palette, uint32_t paletteCount,
                          const MATRIX4& modelView);
