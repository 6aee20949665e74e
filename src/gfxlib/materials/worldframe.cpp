#include "gfxlib/materials/worldframe.h"

#include "gfxlib/geoprimstate.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"

namespace QelGLMaterials {

using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

int FieldSlot(const WorldMember& member, std::string_view name) {
  for (int i = 0; i < member.numFields; ++i)
    if (name == member.fieldNames[i]) return i;
  return -1;
}

namespace {

const WorldAttributeRow& Row(const WorldAttributes::Entry& e) { return kWorldAttributeRows[e.row]; }

void ResetState() {
  constexpr GXColor kOpaqueWhite = {255, 255, 255, 255};
  GXSetChanAmbColor(GX_COLOR0A0, kOpaqueWhite);
  GXSetChanMatColor(GX_COLOR0A0, kOpaqueWhite);
  QelGL::TevStage::ResetToDefault();
  QelGL::TARExtension::ResetTexCoordGens();
}

// Only the member's own attributes count: a switch of an attribute it does not draw changes
// nothing it sends.
bool IndexSizesChanged(const WorldAttributes& attributes, const PCodeData& data, const StaticData& statics) {
  for (int i = 0; i < attributes.count; ++i) {
    const uint8_t n = Row(attributes.entries[i]).indexSwitch;
    if (data.mSwitch[n] != statics.mLastSwitch[n]) return true;
  }
  return false;
}

void SendDescriptor(const WorldAttributes& attributes, const PCodeData& data, StaticData& statics) {
  GXClearVtxDesc();
  for (int i = 0; i < attributes.count; ++i) {
    const WorldAttributeRow& row = Row(attributes.entries[i]);
    statics.mLastSwitch[row.indexSwitch] = data.mSwitch[row.indexSwitch];
    GXSetVtxDesc(row.attribute, data.mSwitch[row.indexSwitch] ? GX_INDEX8 : GX_INDEX16);
  }
}

void SetUpVertex(const WorldAttributes& attributes, StaticData& statics) {
  for (int i = 0; i < attributes.count; ++i) {
    const WorldAttributeRow& row = Row(attributes.entries[i]);
    QelGL::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, row.attribute, row.components, row.type,
                                                     row.fractionBits);
    if (row.texCoord >= 0)
      QelGL::TARExtension::SetTexCoordGen(GX_TEXCOORD0 + row.texCoord, GX_TG_MTX2x4, GX_TG_TEX0 + row.texCoord,
                                          GX_IDENTITY, false, GX_PTIDENTITY);
  }
  QelGL::TARExtension::SetNumTexGens(attributes.numTexCoords);
  GXSetNumChans(1);
  statics.mIndicesPerVertex = attributes.count;
  statics.mVertexMask = attributes.mask;
  statics.mDescriptorSet = true;
  QelGL::GeoPrimStateExtension::SetCurrentVertex(attributes.mask, QelGL::GeoPrimStateExtension::kRecordOnly);
  statics.mVertexColour = true;
}

void SetArrays(const WorldAttributes& attributes, const PCodeData& data) {
  for (int i = 0; i < attributes.count; ++i) {
    const WorldAttributeRow& row = Row(attributes.entries[i]);
    QelGL::RenderMethod::SetArray(row.attribute, data.mFields[attributes.entries[i].slot].data.get(), row.stride);
  }
}

void RunBlock(const WorldMember& member, PCodeData& data, StaticData& statics) {
  switch (data.mComputationIndex) {
    case 3:
      member.block003(data, statics);
      break;
    case 4:
      member.block004(data, statics);
      break;
    case 5:
      member.block005(data, statics);
      break;
    default:
      break;  // no pass of this member
  }
}

}  // namespace

void RenderWorldMember(QelGL::GeoPrim* prim, const WorldMember& member) {
  PCodeData data{};
  member.fill(data);
  QelGLInternal::ProcessPCode(data, prim, member.computationSlot);
  StaticData& statics = *member.statics;
  const WorldAttributes& attributes = member.attributes;

  if (data.mStateChanged) ResetState();
  if (data.mNewMaterial || IndexSizesChanged(attributes, data, statics)) {
    data.mUnchanged = false;
    SendDescriptor(attributes, data, statics);
  }
  if (data.mNewMaterial) SetUpVertex(attributes, statics);
  SetArrays(attributes, data);
  RunBlock(member, data, statics);
  QelGLInternal::UndoVariation(data);
}

}  // namespace QelGLMaterials
