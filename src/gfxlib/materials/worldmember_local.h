// What each world member's unit builds on: its statics and the per-member render entry and
// blocks, made from the member's description.
#pragma once

#include "gfxlib/materials/worldframe_local.h"
#include "gfxlib/rendermethod.h"

namespace QelGLMaterials {

// A member's statics: no volatile uploads, no reserved blocks, and the empty default pcode (an
// immediate end).
template <class Member>
struct WorldStatics : QelGLInternal::MaterialStatics<Member, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[2] = {0, 0};
};

template <const WorldMember& M>
void Render(QelGL::GeoPrim* prim) {
  RenderWorldMember(prim, M);
}

template <const WorldMember& M>
void CompBlock003(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  WorldBlock003(M, data, statics);
}

template <const WorldMember& M>
void CompBlock004(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  WorldBlock004(M, data, statics);
}

template <const WorldMember& M>
void CompBlock005(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  WorldBlock005(M, data, statics);
}

}  // namespace QelGLMaterials
