/*
 * Turns one MemberRow and the frame's PCodeData into a draw. RenderMember hands the row to
 * RenderFrame with two callbacks: AttributeAt describes the vertex arrays, and RunBlock picks the
 * member's block from the computation index. The member's block then comes back into
 * SkeletonBlock, which sets up state, lighting, matrices, textures and stages in a fixed order
 * before SubmitGeometry. RunBlock and SkeletonBlock share s_runningBlock, so the observer is told
 * of the right member only if the skeleton runs inside RunBlock.
 */
#include "gfxlib/materials/memberframe_local.h"

#include <algorithm>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/drawsubmit_local.h"
#include "gfxlib/materials/renderframe_local.h"
#include "gfxlib/services.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "gfxlib/transform.h"

namespace QelGLMaterials {

namespace {

MemberBlockCall s_runningBlock;
MemberBlockObserver s_blockObserver = nullptr;
void* s_blockObserverContext = nullptr;

void NotifyBlockObserver() {
  if (s_blockObserver) s_blockObserver(s_runningBlock, s_blockObserverContext);
}

}  // namespace

void SetMemberBlockObserver(MemberBlockObserver observer, void* context) {
  s_blockObserver = observer;
  s_blockObserverContext = context;
}

using QelGL::GeoPrimState;
using QelGL::GeoPrimStateExtension;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

int MemberFieldSlot(const MemberRow& member, std::string_view name) {
  for (int i = 0; i < member.numFields; ++i)
    if (name == member.fieldNames[i]) return i;
  return -1;
}

// The bound is the primitive's own field count, not the member's table, so a primitive linked with
// fewer fields yields null: slot 5 of 5 fields is out of range. The slot -1 of a field the member
// lacks ends here too, so callers need no test of their own.
const QelGL::GeoPrim::Field* MemberFieldAt(const PCodeData& data, int slot) {
  return slot >= 0 && uint32_t(slot) < data.mNumFields ? &data.mFields[slot] : nullptr;
}

const void* MemberFieldData(const PCodeData& data, int slot) {
  const QelGL::GeoPrim::Field* f = MemberFieldAt(data, slot);
  return f ? f->data.get() : nullptr;
}

// Copies the sixteen floats without swapping bytes, so it fits only fields bound to host-order
// engine variables; model data goes through StoredMatrixAt.
MATRIX4 EngineMatrixAt(const PCodeData& data, int slot) {
  const auto* m = static_cast<const MATRIX4*>(MemberFieldData(data, slot));
  return m ? *m : MATRIX4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

MATRIX4 StoredMatrixAt(const PCodeData& data, int slot) {
  MATRIX4 m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  if (const QelGL::GeoPrim::Field* f = MemberFieldAt(data, slot); f && f->data)
    for (uint32_t i = 0; i < 16; ++i) m.m[i / 4][i % 4] = StoredFloat(*f, i);
  return m;
}

// Row vectors keep the translation in the fourth row, and the transpose moves it to the fourth
// column: m[3][0] lands in out[0][3]. The source's fourth column is dropped, so the matrix has to
// be affine.
void ProcessorRows(const MATRIX4& rowVector, Mtx out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = rowVector.m[c][r];
}

// A missing or unbound field simply drops its factor; a primitive with neither loads the identity.
void LoadMemberPositionMatrix(const MemberRow& member, const PCodeData& data) {
  QelGL::Transform m;
  m.BuildIdentity();
  if (const QelGL::GeoPrim::Field* offset = MemberFieldAt(data, member.slots.offset); offset && offset->data)
    m.AppendTranslate(StoredFloat(*offset, 0), StoredFloat(*offset, 1), StoredFloat(*offset, 2));
  if (const auto* mv = static_cast<const MATRIX4*>(MemberFieldData(data, member.slots.mvMatrix)))
    m.PostMult(QelGL::Transform(*mv));
  Mtx rows;
  ProcessorRows(m, rows);
  GXLoadPosMtxImm(rows, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

namespace {

// Null means the attribute has no data this draw; GeneratedVertexCount relies on that to bring the
// count down to zero.
const void* ArrayBase(const MemberAttribute& a, const PCodeData& data) {
  switch (a.source) {
    case ArraySource::kField:
      return MemberFieldData(data, a.slot);
    case ArraySource::kCopy:
      return a.copy < data.mNumVolatiles ? data.mVolatileData[a.copy] : nullptr;
    case ArraySource::kLit:
      return data.mNumVariableBlocks > 0 ? data.mVariableBlocks[0] : nullptr;
  }
  return nullptr;
}

// RenderFrame carries the row as an untyped pointer, so this cast and the one in RunBlock hold
// only because RenderMember passes the address of a MemberRow.
FrameAttribute AttributeAt(const void* row, const PCodeData& data, int i) {
  const MemberAttribute& a = static_cast<const MemberRow*>(row)->attributes[i];
  return {a.attribute, a.components, a.type, a.fractionBits, a.stride, ArrayBase(a, data)};
}

// Block 0, 3 or 4, or -1 for an index without a block.
int ChosenBlock(BlockChoice choice, int32_t index) {
  switch (choice) {
    case BlockChoice::kMesh:
      return index == 3 || index == 4 ? int(index) : -1;
    case BlockChoice::kSkin:
      return index == 0 ? 0 : -1;
    case BlockChoice::kAlways:
      return 0;
  }
  return -1;
}

void RunBlock(const void* row, PCodeData& data, StaticData& statics) {
  const MemberRow& member = *static_cast<const MemberRow*>(row);
  const int block = ChosenBlock(member.choice, data.mComputationIndex);
  if (block < 0) return;
  // The count goes back to 0 here, so the observer never sees the previous draw's count beside the
  // new member.
  s_runningBlock = {&member, block, 0};
  NotifyBlockObserver();
  // Blocks 0 and 3 both live in blocks[0]; only block 4 uses blocks[1].
  const CompBlock run = member.blocks[block == 4 ? 1 : 0];
  if (run) run(data, statics);
}

// ---- the block skeleton -------------------------------------------------------------------

// A mesh primitive fades while the global colour scale's fourth component is below 1.
bool Fading(const MemberRow& member, const PCodeData& data) {
  // An unbound scale counts as not fading, and so does a fourth component of exactly 1.
  const float* scale = static_cast<const float*>(MemberFieldData(data, member.slots.globalColorScale));
  return scale && scale[3] < 1.0f;
}

void BindTextures(const MemberRow& member, const PCodeData& data) {
  for (int k = 0; k < member.textures.count; ++k) {
    // A texture that is switched off does not shift the later ones: with flag 0 off and flag 1 on,
    // texture 1 still goes to GX_TEXMAP1.
    if (!data.mBlockEnable[k]) continue;
    auto* texture = static_cast<QelGL::TAR*>(const_cast<void*>(MemberFieldData(data, member.textures.slots[k])));
    if (!texture) continue;
    if (k == 0)
      texture->Use();
    else
      QelGL::TARExtension::Use(texture, GXTexMapID(GX_TEXMAP0 + k), uint32_t(k));
  }
}

}  // namespace

void RenderMember(QelGL::GeoPrim* prim, const MemberRow& member) {
  RenderFrame(
      prim, {&member, member.fill, member.statics, member.computationSlot, member.numAttributes,
             member.directMatrixIndex, member.channels, member.numTexCoords, member.vertexMask, AttributeAt, RunBlock});
}

namespace {

uint32_t ParametersWord(const MemberRow& member, const QelGL::GeoPrim::Field& parameters, uint32_t i) {
  if (!member.hostOrderParameters) return StoredWord(parameters, i);
  const auto* words = EngineValue<uint32_t>(parameters);
  return words ? words[i] : 0;
}

}  // namespace

// Starts from the count asked for and lowers it to the shortest array. With 120 asked for, 100
// positions and 120 lit colours, it reports the shortfall and returns 100. Once an array without
// data has set it to 0, the later minimums cannot raise it again.
uint32_t GeneratedVertexCount(const MemberRow& member, const PCodeData& data) {
  const QelGL::GeoPrim::Field* parameters = MemberFieldAt(data, member.slots.parameters);
  if (!parameters) return 0;
  const uint32_t wanted = ParametersWord(member, *parameters, 0);
  uint32_t count = wanted;
  for (int i = 0; i < member.numAttributes; ++i) {
    const MemberAttribute& a = member.attributes[i];
    if (!ArrayBase(a, data)) {
      // An array without data (an unbound field, no volatile buffer this frame) has no vertex.
      count = 0;
    } else if (a.source == ArraySource::kLit) {
      // The lit-colour buffer has no field whose count could be read, so its length comes from
      // Parameters word 1.
      count = std::min(count, ParametersWord(member, *parameters, 1));
    } else if (const QelGL::GeoPrim::Field* f = MemberFieldAt(data, a.slot)) {
      // A volatile copy is limited by the count of the field it was copied from.
      count = std::min(count, uint32_t(f->count));
    } else {
      count = 0;
    }
  }
  if (count < wanted)
    QelGL::PrintMessage(0, "%s: %u vertices asked for, the vertex arrays hold %u\n", member.name, unsigned(wanted),
                        unsigned(count));
  return count;
}

void SkeletonBlock(const MemberRow& member, PCodeData& data, StaticData& statics, const BlockHooks& hooks) {
  if (hooks.drawable && !hooks.drawable(member, data)) return;
  auto* state = static_cast<GeoPrimState*>(const_cast<void*>(MemberFieldData(data, member.slots.state)));
  // Must be set before setUp runs, because the mesh hooks dereference statics.mState.
  statics.mState = state;
  if (!state) {
    QelGL::PrintMessage(0, "%s: a primitive without a state is not drawn\n", member.name);
    return;
  }
  // The fade test and the copy of the state are taken before the lighting and setUp can change the
  // state, so Restore puts back the values from before this draw.
  const bool fading = Fading(member, data);
  const KeptState kept = Keep(*state);

  // The same condition under which RunBlock picks blocks[1] of a mesh member.
  const bool lit = member.choice == BlockChoice::kMesh && data.mComputationIndex == 4;
  LightingBeforeProgramme(member.lighting, data, statics, lit);
  if (hooks.setUp) hooks.setUp(member, data, statics);
  LightingAfterProgramme(member.lighting, lit);
  // Waits for setUp, which may still write to the state, as Glow does with its blend and cull
  // settings.
  state->Use();
  if (!statics.mDescriptorSet) GeoPrimStateExtension::SetCurrentVertex(statics.mVertexMask, GX_INDEX16);
  LightingBeforePositionMatrix(member.lighting, member.name, data, lit);
  if (!hooks.ownPositionMatrices) LoadMemberPositionMatrix(member, data);
  LightingAfterPositionMatrix(member.lighting, data, lit);
  if (!hooks.ownTextures) BindTextures(member, data);
  QelGL::TevStage::SetHardware();

  const bool displayListOnly = member.choice == BlockChoice::kSkin;
  // Vertices are generated only on the default pcode; skinned members pass 0 and are drawn from
  // their display list alone.
  const uint32_t count = data.mUsesDefaultPCode && !displayListOnly ? GeneratedVertexCount(member, data) : 0;
  s_runningBlock.count = count;
  NotifyBlockObserver();
  SubmitGeometry(data, statics, count, displayListOnly);

  if (hooks.afterDraw) hooks.afterDraw(member, data, statics);
  if (fading && !hooks.keepsFadeChanges) Restore(*state, kept);
}

}  // namespace QelGLMaterials
