/*
 * Turns a world member's description into a call of the shared RenderFrame. RenderWorldMember
 * passes the member as an untyped row along with two callbacks; WorldAttributeAt and RunWorldBlock
 * cast that row back to WorldMember, so nothing else may be passed as the row. The computation
 * index in the pcode data then picks which of the member's own blocks runs.
 */
#include "gfxlib/materials/renderframe_local.h"
#include "gfxlib/materials/worldframe_local.h"

namespace QelGLMaterials {

using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

int FieldSlot(const WorldMember& member, std::string_view name) {
  for (int i = 0; i < member.numFields; ++i)
    if (name == member.fieldNames[i]) return i;
  return -1;
}

namespace {

// A member may list up to kMaxWorldAttributes entries, and the frame must have room for them all.
static_assert(kMaxWorldAttributes <= kMaxFrameAttributes);

FrameAttribute WorldAttributeAt(const void* member, const PCodeData& data, int i) {
  const WorldAttributes::Entry& e = static_cast<const WorldMember*>(member)->attributes.entries[i];
  const WorldAttributeRow& row = kWorldAttributeRows[e.row];
  return {row.attribute, row.components, row.type, row.fractionBits, row.stride, data.mFields[e.slot].data.get()};
}

void RunWorldBlock(const void* row, PCodeData& data, StaticData& statics) {
  const WorldMember& member = *static_cast<const WorldMember*>(row);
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
  const WorldAttributes& a = member.attributes;
  RenderFrame(prim, {&member, member.fill, member.statics, member.computationSlot, a.count, false, 1, a.numTexCoords,
                     a.mask, WorldAttributeAt, RunWorldBlock});
}

}  // namespace QelGLMaterials
