// The frame the mesh, skinned, single-draw, particle and UI members share: one row of data per
// member (fields, vertex attributes, channels, computation field, block choice) and the render
// function and computation-block skeleton that row drives. Each member's unit keeps its own
// tables, statics, default pcode and blocks; this header only gives them one shape.
//
// Byte order of linked data, as for the world members: a field holding the model file's own
// data (Parameters, Offset, the vertex arrays) lies in the file's stored order, every word
// big-endian (read with StoredWord / StoredFloat); a field bound to an object the program
// registered by name (MVMatrix, ViewMatrix, GlobalColorScale ...) is read in place in host
// order (EngineValue). Texture fields are QelGL::TAR records either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corelib/coords.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/meshlighting.h"
#include "gfxlib/materials/renderframe_local.h"
#include "gfxlib/materials/worldframe_local.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendermethod.h"
#include "platform/gx/gx.h"

namespace QelGLMaterials {

// Where an attribute's array lies this draw.
enum class ArraySource : uint8_t {
  kField,  // the data of the member's field `slot`
  kCopy,   // the volatile copy `copy` of field `slot`
  kLit,    // the lit-colour buffer the pcode's opcode 6 reserved (Parameters word 1 colours)
};

struct MemberAttribute {
  GXAttr attribute;
  ArraySource source;
  int8_t slot;  // the field the array comes from (for kLit: -1)
  uint8_t copy;
  uint8_t stride;
  GXCompCnt components;
  GXCompType type;
  uint8_t fractionBits;
};

// Which computation index runs which of a member's blocks.
enum class BlockChoice : uint8_t {
  kMesh,    // 3: blocks[0] (block 003), 4: blocks[1] (block 004)
  kSkin,    // 0: blocks[0] (block 000)
  kAlways,  // blocks[0] (block 000) whatever the index
};

// The slots of the fields the skeleton reads; -1 for a field the member lacks.
struct MemberSlots {
  int8_t parameters, mvMatrix, offset, state, globalColorScale;
};

template <size_t N>
constexpr MemberSlots MemberSlotsOf(const char* const (&names)[N]) {
  auto at = [&](std::string_view name) { return int8_t(SlotOf(names, name)); };
  return {at("Parameters"), at("MVMatrix"), at("Offset"), at("State"), at("GlobalColorScale")};
}

// Texture fields a load flag binds: load flag k binds texture k of this list. Fields of the
// fog, the splay and the refraction are the member blocks' own business.
inline constexpr std::string_view kUnloadedTextures[] = {"FogTexture", "SplayTexture", "RefractiveTexture"};
inline constexpr int kMaxLoadedTextures = 4;

struct MemberTextures {
  int8_t count = 0;
  int8_t slots[kMaxLoadedTextures] = {-1, -1, -1, -1};
};

template <size_t N, size_t M>
constexpr MemberTextures LoadedTexturesOf(const char* const (&names)[N], const int32_t (&sizes)[M]) {
  MemberTextures t;
  for (size_t i = 0; i < M && names[i]; ++i) {
    if (sizes[i] != 88) continue;
    bool unloaded = false;
    for (std::string_view u : kUnloadedTextures) unloaded = unloaded || u == names[i];
    if (!unloaded && t.count < kMaxLoadedTextures) t.slots[t.count++] = int8_t(i);
  }
  return t;
}

// True when the names and sizes agree in count, the render function takes that many
// attributes, and every field-sourced attribute names a field whose element size is its stride.
template <size_t N, size_t M, size_t A>
constexpr bool AttributesFitFields(const char* const (&names)[N], const int32_t (&sizes)[M],
                                   const MemberAttribute (&attributes)[A]) {
  if (size_t(NumFields(names)) != M || A > size_t(kMaxFrameAttributes)) return false;
  for (const MemberAttribute& a : attributes) {
    if (a.source == ArraySource::kLit) {
      if (a.slot != -1 || a.stride != 4) return false;
      continue;
    }
    if (a.slot < 0 || size_t(a.slot) >= M) return false;
    if (a.source == ArraySource::kField && sizes[a.slot] != a.stride) return false;
  }
  return true;
}

// An attribute's bit in the vertex masks of GeoPrimStateExtension::SetCurrentVertex.
constexpr uint32_t VertexMaskBit(GXAttr attribute) {
  using E = QelGL::GeoPrimStateExtension;
  switch (attribute) {
    case GX_VA_POS:
      return E::kPositionBit;
    case GX_VA_NRM:
      return E::kNormalBit;
    case GX_VA_CLR0:
      return E::kColour0Bit;
    case GX_VA_CLR1:
      return E::kColour1Bit;
    default:
      return attribute >= GX_VA_TEX0 && attribute <= GX_VA_TEX7 ? E::kTexture0Bit << (attribute - GX_VA_TEX0) : 0;
  }
}

// The vertex mask SetCurrentVertex takes for the attributes (the direct matrix index is bit 0).
template <size_t A>
constexpr uint32_t VertexMaskOf(const MemberAttribute (&attributes)[A], bool directMatrixIndex) {
  uint32_t mask = directMatrixIndex ? 1u : 0u;
  for (const MemberAttribute& a : attributes) mask |= VertexMaskBit(a.attribute);
  return mask;
}
static_assert(VertexMaskBit(GX_VA_TEX1) == 0x8000 && VertexMaskBit(GX_VA_CLR0) == 0x1000);

template <size_t A>
constexpr uint8_t TexCoordsOf(const MemberAttribute (&attributes)[A]) {
  uint8_t n = 0;
  for (const MemberAttribute& a : attributes)
    if (a.attribute >= GX_VA_TEX0 && a.attribute <= GX_VA_TEX7) ++n;
  return n;
}

using CompBlock = void (*)(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);

// What drives the frame for one member.
struct MemberRow {
  const char* name;
  const char* const* fieldNames;
  const int32_t* fieldSizes;
  int numFields;
  const MemberAttribute* attributes;
  int numAttributes;
  bool directMatrixIndex;  // skinned: the position-matrix index comes first, direct
  uint8_t channels;        // GXSetNumChans of a new material; 0: no vertex colour sources
  uint8_t numTexCoords;
  uint32_t vertexMask;
  int computationSlot;  // -1: none
  BlockChoice choice;
  void (*fill)(QelGLInternal::PCodeData& data);
  QelGLInternal::StaticData* statics;
  CompBlock blocks[2];
  MemberSlots slots;
  MemberTextures textures;
  MeshLightingRow lighting{};  // mesh members: how block 004 lights the vertex colour
  // "Parameters" is the immediate drawers' own record, written in host order; every other
  // member's lies in the model file's stored order.
  bool hostOrderParameters = false;
};

// The slot of a field of the member; -1 when it has none.
int MemberFieldSlot(const MemberRow& member, std::string_view name);

// The field at a slot this draw, and its data; null for a slot the primitive lacks.
const QelGL::GeoPrim::Field* MemberFieldAt(const QelGLInternal::PCodeData& data, int slot);
const void* MemberFieldData(const QelGLInternal::PCodeData& data, int slot);

// A matrix field in row-vector form, identity when the primitive lacks it or it is unbound: an
// engine variable read in host order, or the model's own data in its stored order.
MATRIX4 EngineMatrixAt(const QelGLInternal::PCodeData& data, int slot);
MATRIX4 StoredMatrixAt(const QelGLInternal::PCodeData& data, int slot);

// a then b, row-vector 4 x 4.
inline MATRIX4 Multiply(const MATRIX4& a, const MATRIX4& b) {
  MATRIX4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// The first three rows of a row-vector matrix's transpose, as the processor loads it.
void ProcessorRows(const MATRIX4& rowVector, Mtx out);

// Identity, then the "Offset" translation, then "MVMatrix": loaded into GX_PNMTX0 and made current.
void LoadMemberPositionMatrix(const MemberRow& member, const QelGLInternal::PCodeData& data);

// The shared render function (renderframe.h) on a member's row: pcode; the state reset; the
// vertex descriptor on a new member or a changed index size of one of its attributes; formats,
// generators and channels on a new member; the arrays; the block the computation index chooses
// (none: nothing drawn); the undo of the variation steps.
void RenderMember(QelGL::GeoPrim* prim, const MemberRow& member);

// A member block's own part between the skeleton's steps: the set-up before the counts, and
// what it restores after the draw. Either may be null.
struct BlockHooks {
  void (*setUp)(const MemberRow& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);
  void (*afterDraw)(const MemberRow& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);
  bool keepsFadeChanges = false;  // the fade's changes to "State" stay after the draw
  // The set-up loads the position matrices itself (the skinned members' blended palette).
  bool ownPositionMatrices = false;
  // Checked before anything is sent; false skips the draw. Null: always drawn.
  bool (*drawable)(const MemberRow& member, const QelGLInternal::PCodeData& data) = nullptr;
  // The set-up binds the textures itself: the load flags' maps are not the list's order.
  bool ownTextures = false;
};

// The computation-block skeleton: fade test and keep, state, the mesh lighting's channels and
// overbright flags, the member's set-up, counts, state use, current vertex, the lit colours,
// position matrix, normal matrix and hardware lights, textures by load flag, stages, the draw,
// the restore of what the fade kept.
void SkeletonBlock(const MemberRow& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics,
                   const BlockHooks& hooks = {nullptr, nullptr});

// The vertices a primitive on the default pcode draws: Parameters word 0, but no more than any
// of its vertex arrays holds.
uint32_t GeneratedVertexCount(const MemberRow& member, const QelGLInternal::PCodeData& data);

// The block a member runs, and the vertices its draw generated, for whoever watches the render
// function.
struct MemberBlockCall {
  const MemberRow* member = nullptr;
  int block = 0;
  uint32_t count = 0;
};
// Sees each block as it is chosen (count 0) and again at its draw; none is installed in the
// game. Null removes the observer.
using MemberBlockObserver = void (*)(const MemberBlockCall& call, void* context);
void SetMemberBlockObserver(MemberBlockObserver observer, void* context);

}  // namespace QelGLMaterials
