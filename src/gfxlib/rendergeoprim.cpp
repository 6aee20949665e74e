// The render path every material shares: what happens around the material's own vertex set-up,
// arrays and computation blocks.
#include <cstring>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/pcode.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"

namespace QelGLInternal {

namespace {

struct IndexSwitch {
  GXAttr attribute;
  int number;
};

constexpr IndexSwitch kIndexSwitches[] = {
    {GX_VA_POS, 10},  {GX_VA_NRM, 11},  {GX_VA_CLR0, 14}, {GX_VA_CLR1, 15}, {GX_VA_TEX0, 16}, {GX_VA_TEX1, 17},
    {GX_VA_TEX2, 18}, {GX_VA_TEX3, 19}, {GX_VA_TEX4, 20}, {GX_VA_TEX5, 21}, {GX_VA_TEX6, 22}, {GX_VA_TEX7, 23},
};

// Every index-size switch counts, not only those of the material's own attributes: the
// descriptor is set again whenever any of them differs from what it was last set with.
bool IndexSizesChanged(const PCodeData& data, const StaticData& statics) {
  for (const IndexSwitch& s : kIndexSwitches)
    if (data.mSwitch[s.number] != statics.mLastSwitch[s.number]) return true;
  return false;
}

void SetIndexedDescriptor(const PCodeData& data, StaticData& statics, const MaterialDraw& material) {
  GXClearVtxDesc();
  for (uint32_t i = 0; i < material.numIndexedAttributes; ++i) {
    const GXAttr attribute = material.indexedAttributes[i];
    const int n = IndexSizeSwitch(attribute);
    GXSetVtxDesc(attribute, n >= 0 && data.mSwitch[n] ? GX_INDEX8 : GX_INDEX16);
  }
  std::memcpy(statics.mLastSwitch, data.mSwitch, sizeof statics.mLastSwitch);
}

}  // namespace

int IndexSizeSwitch(GXAttr attribute) {
  for (const IndexSwitch& s : kIndexSwitches)
    if (s.attribute == attribute) return s.number;
  return -1;
}

void RenderGeoPrim(QelGL::GeoPrim* prim, const MaterialDraw& material) {
  PCodeData data{};
  material.fill(data);
  ProcessPCode(data, prim, material.computationField);
  StaticData& statics = *material.statics;

  if (data.mStateChanged) {
    constexpr GXColor kOpaqueWhite = {255, 255, 255, 255};
    GXSetChanAmbColor(GX_COLOR0A0, kOpaqueWhite);
    GXSetChanMatColor(GX_COLOR0A0, kOpaqueWhite);
    QelGL::TevStage::ResetToDefault();
    QelGL::TARExtension::ResetTexCoordGens();
  }
  if (data.mNewMaterial || IndexSizesChanged(data, statics)) {
    data.mUnchanged = false;
    SetIndexedDescriptor(data, statics, material);
  }
  if (data.mNewMaterial) {
    material.setUpVertex(statics);
    QelGL::GeoPrimStateExtension::SetCurrentVertex(statics.mVertexMask, QelGL::GeoPrimStateExtension::kRecordOnly);
    statics.mDescriptorSet = true;
  }
  material.setArrays(data, statics);
  material.computationBlock(data, statics);
  UndoVariation(data);
}

}  // namespace QelGLInternal
