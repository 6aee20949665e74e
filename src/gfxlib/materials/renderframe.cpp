/*
 * Draws one primitive for a material member, sending vertex set-up again only when it has to. The
 * pcode fills a fresh PCodeData for the draw, while the member's StaticData lasts between draws
 * and remembers the index sizes last sent. Comparing the two decides whether a new descriptor is
 * needed. The pcode must run before the attributes are read, and set-up must be finished before
 * the member's block runs. Keep and Restore stand apart from this path and bracket a temporary
 * change of blend and alpha state.
 */
#include "gfxlib/materials/renderframe_local.h"

#include "gfxlib/rendermethod.h"
#include "gfxlib/services.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"

namespace QelGLMaterials {

using QelGL::GeoPrimState;
using QelGL::GeoPrimStateExtension;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

namespace {

struct Attributes {
  FrameAttribute at[kMaxFrameAttributes];
  int count = 0;
};

Attributes AttributesOf(const FrameMember& member, const PCodeData& data) {
  Attributes a;
  // Attributes beyond the eighth are dropped, which keeps the loop inside the fixed array.
  a.count = member.numAttributes < kMaxFrameAttributes ? member.numAttributes : kMaxFrameAttributes;
  for (int i = 0; i < a.count; ++i) a.at[i] = member.attributeAt(member.member, data, i);
  return a;
}

void ResetState() {
  constexpr GXColor kOpaqueWhite = {255, 255, 255, 255};
  GXSetChanAmbColor(GX_COLOR0A0, kOpaqueWhite);
  GXSetChanMatColor(GX_COLOR0A0, kOpaqueWhite);
  QelGL::TevStage::ResetToDefault();
  QelGL::TARExtension::ResetTexCoordGens();
}

// Only the member's own attributes count: a switch of an attribute it does not draw changes
// nothing it sends.
bool IndexSizesChanged(const Attributes& a, const PCodeData& data, const StaticData& statics) {
  // A negative n marks an attribute without an index-size switch, which can never force a new
  // descriptor.
  for (int i = 0; i < a.count; ++i) {
    const int n = QelGLInternal::IndexSizeSwitch(a.at[i].attribute);
    if (n >= 0 && data.mSwitch[n] != statics.mLastSwitch[n]) return true;
  }
  return false;
}

void SendDescriptor(const FrameMember& member, const Attributes& a, const PCodeData& data, StaticData& statics) {
  // Without the clear, attributes enabled by an earlier member would remain in the descriptor.
  GXClearVtxDesc();
  if (member.directMatrixIndex) GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
  for (int i = 0; i < a.count; ++i) {
    const GXAttr attribute = a.at[i].attribute;
    const int n = QelGLInternal::IndexSizeSwitch(attribute);
    const bool bytes = n >= 0 && data.mSwitch[n];
    // Remembered for IndexSizesChanged: if a switch goes from false to true, the next draw sends
    // GX_INDEX8 once and then finds the values equal.
    if (n >= 0) statics.mLastSwitch[n] = data.mSwitch[n];
    GXSetVtxDesc(attribute, bytes ? GX_INDEX8 : GX_INDEX16);
  }
}

void SetUpVertex(const FrameMember& member, const Attributes& a, StaticData& statics) {
  for (int i = 0; i < a.count; ++i) {
    const FrameAttribute& f = a.at[i];
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, f.attribute, f.components, f.type, f.fractionBits);
    if (f.attribute >= GX_VA_TEX0 && f.attribute <= GX_VA_TEX7) {
      // GX_VA_TEX1 gives k = 1, so texture coordinate 1 is made from input 1 through the identity
      // matrix.
      const int k = f.attribute - GX_VA_TEX0;
      QelGL::TARExtension::SetTexCoordGen(GX_TEXCOORD0 + k, GX_TG_MTX2x4, GX_TG_TEX0 + k, GX_IDENTITY, false,
                                          GX_PTIDENTITY);
    }
  }
  QelGL::TARExtension::SetNumTexGens(member.numTexCoords);
  GXSetNumChans(member.channels);
  // Leaves out the matrix index of a skinned member, which is direct data and not an index.
  statics.mIndicesPerVertex = uint32_t(a.count);
  statics.mVertexMask = member.vertexMask;
  statics.mDescriptorSet = true;
  GeoPrimStateExtension::SetCurrentVertex(member.vertexMask, GeoPrimStateExtension::kRecordOnly);
  // Only ever switched on here; a member with no channels leaves the flag as it was.
  if (member.channels != 0) statics.mVertexColour = true;
}

void SetArrays(const Attributes& a) {
  for (int i = 0; i < a.count; ++i) QelGL::RenderMethod::SetArray(a.at[i].attribute, a.at[i].array, a.at[i].stride);
}

}  // namespace

void RenderFrame(QelGL::GeoPrim* prim, const FrameMember& member) {
  PCodeData data{};
  member.fill(data);
  // A reservation lives for one draw: a pcode that reserves nothing this time must not find the
  // block of an earlier draw, which later copies in the volatile buffer may overlie.
  for (uint32_t i = 0; i < data.mNumVariableBlocks; ++i) data.mVariableBlocks[i] = nullptr;
  QelGLInternal::ProcessPCode(data, prim, member.computationSlot);
  StaticData& statics = *member.statics;
  const Attributes attributes = AttributesOf(member, data);

  // Comes before SetUpVertex, because the reset would wipe the texture coordinate generators set
  // there.
  if (data.mStateChanged) ResetState();
  if (data.mNewMaterial || IndexSizesChanged(attributes, data, statics)) {
    // Cleared before the block runs, so that the block sees that the vertex set-up has changed.
    data.mUnchanged = false;
    SendDescriptor(member, attributes, data, statics);
  }
  if (data.mNewMaterial) SetUpVertex(member, attributes, statics);
  // Done on every draw, since the arrays may move even when the formats stay the same.
  SetArrays(attributes);
  member.runBlock(member.member, data, statics);
  QelGLInternal::UndoVariation(data);
}

KeptState Keep(const GeoPrimState& s) {
  // The blend factors are read whatever the mode is, but Restore uses them only for ABM_CUSTOM.
  KeptState k{};
  s.GetAlphaBlendMode(k.alphaBlendMode);
  s.GetBlendMode(k.blendMode, k.source, k.destination, k.logicOp);
  s.GetTransparencyMethod(k.transparency);
  s.GetAlphaTestEnable(k.alphaTest);
  s.GetAlphaTestMethod(k.alphaTestMethod);
  s.GetAlphaCompareValue(k.alphaCompare);
  return k;
}

void Restore(GeoPrimState& s, const KeptState& k) {
  if (k.alphaBlendMode == QelGL::ABM_CUSTOM)
    s.SetBlendMode(k.blendMode, k.source, k.destination, k.logicOp);
  else
    s.SetAlphaBlendMode(k.alphaBlendMode);
  s.SetTransparencyMethod(k.transparency);
  s.SetAlphaTestEnable(k.alphaTest);
  s.SetAlphaTestMethod(k.alphaTestMethod);
  s.SetAlphaCompareValue(k.alphaCompare);
}

}  // namespace QelGLMaterials
