// The render function every material member runs, world or mesh, skinned, single-draw,
// particle or UI: pcode; the state reset; the vertex descriptor on a new member or a changed
// index size of one of its attributes; formats, generators and channels on a new member; the
// arrays; the member's block; the undo of the variation steps. Also the keep and restore of the
// state values a fading draw changes, which the blocks of every member share.
#pragma once

#include <cstdint>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/pcode.h"
#include "platform/gx/gx.h"

namespace QelGLMaterials {

// One vertex attribute of a member: its format on GX_VTXFMT0 and, this draw, its array.
struct FrameAttribute {
  GXAttr attribute;
  GXCompCnt components;
  GXCompType type;
  uint8_t fractionBits;
  uint8_t stride;
  const void* array;
};

inline constexpr int kMaxFrameAttributes = 8;

// A member as the render function sees it. `member` is the member's own row, handed back to the
// two callbacks: `attributeAt` gives attribute i once the pcode has run, `runBlock` runs the
// block the computation index chooses (or none).
struct FrameMember {
  const void* member;
  void (*fill)(QelGLInternal::PCodeData& data);
  QelGLInternal::StaticData* statics;
  int computationSlot;
  int numAttributes;
  bool directMatrixIndex;  // skinned: the position-matrix index comes first, direct
  uint8_t channels;        // GXSetNumChans of a new material; 0: no vertex colour sources
  uint8_t numTexCoords;
  uint32_t vertexMask;
  FrameAttribute (*attributeAt)(const void* member, const QelGLInternal::PCodeData& data, int i);
  void (*runBlock)(const void* member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);
};

void RenderFrame(QelGL::GeoPrim* prim, const FrameMember& member);

// What a fading draw changes in its state, kept before and put back after it.
struct KeptState {
  QelGL::AlphaBlendMode alphaBlendMode;
  GXBlendMode blendMode;
  GXBlendFactor source, destination;
  GXLogicOp logicOp;
  QelGL::TransparencyMethod transparency;
  bool alphaTest;
  QelGL::AlphaTestMethod alphaTestMethod;
  int alphaCompare;
};

KeptState Keep(const QelGL::GeoPrimState& s);
// A kept custom blend mode restores the blend with its factors.
void Restore(QelGL::GeoPrimState& s, const KeptState& k);

}  // namespace QelGLMaterials
