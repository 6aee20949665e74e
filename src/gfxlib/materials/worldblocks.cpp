// Holds only what the world members' render entry needs so far: each block takes the geoprim's
// state into the static data, as every block does, and records its call.
#include "gfxlib/materials/worldblocks.h"

namespace QelGLMaterials {

WorldBlockCall gLastWorldBlockCall;
uint32_t gWorldBlockCalls = 0;

namespace {

void Record(int block, const WorldMember& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  const int state = FieldSlot(member, "State");
  statics.mState = state >= 0 ? static_cast<QelGL::GeoPrimState*>(data.mFields[state].data.get()) : nullptr;
  gLastWorldBlockCall = {&member,
                         block,
                         data.mComputationIndex,
                         data.mNewMaterial,
                         data.mStateChanged,
                         data.mUnchanged,
                         data.mUsesDefaultPCode};
  ++gWorldBlockCalls;
}

}  // namespace

void WorldBlock003(const WorldMember& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  Record(3, member, data, statics);
}

void WorldBlock004(const WorldMember& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  Record(4, member, data, statics);
}

void WorldBlock005(const WorldMember& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  Record(5, member, data, statics);
}

}  // namespace QelGLMaterials
