// What each mesh, skinned, single-draw, particle and UI member's unit builds on: its render function and
// blocks, made from the member's row.
#pragma once

#include "gfxlib/materials/memberframe_local.h"

namespace QelGLMaterials {

template <const MemberRow& M>
void Render(QelGL::GeoPrim* prim) {
  RenderMember(prim, M);
}

// The blocks of a member whose own set-up is still to come: the bare skeleton.
template <const MemberRow& M>
void CompBlock000(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  SkeletonBlock(M, data, statics);
}
template <const MemberRow& M>
void CompBlock003(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  SkeletonBlock(M, data, statics);
}
template <const MemberRow& M>
void CompBlock004(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  SkeletonBlock(M, data, statics);
}

// The blocks of a member with its own set-up: the skeleton around the hooks.
template <const MemberRow& M, const BlockHooks& H>
void HookedBlock(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  SkeletonBlock(M, data, statics, H);
}

// Attribute rows in the formats the members use.
constexpr MemberAttribute FieldArray(GXAttr attribute, int slot, uint8_t stride, GXCompCnt components, GXCompType type,
                                     uint8_t fractionBits) {
  return {attribute, ArraySource::kField, int8_t(slot), 0, stride, components, type, fractionBits};
}
constexpr MemberAttribute VolatileCopy(GXAttr attribute, int slot, uint8_t copy, uint8_t stride, GXCompCnt components,
                                       GXCompType type, uint8_t fractionBits) {
  return {attribute, ArraySource::kCopy, int8_t(slot), copy, stride, components, type, fractionBits};
}
constexpr MemberAttribute LitColours(GXAttr attribute) {
  return {attribute, ArraySource::kLit, -1, 0, 4, GX_CLR_RGBA, GX_RGBA8, 0};
}

}  // namespace QelGLMaterials
