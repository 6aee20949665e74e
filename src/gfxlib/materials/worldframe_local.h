// The frame the world members share: their field tables, vertex attributes and texture layers
// as one description per member, and the render entry that description drives. Each member's
// unit keeps its own tables, statics, blocks and render method; this header only gives them
// one shape.
//
// Byte order of linked data. A field of a world geoprim points either at data of the model
// file or at a variable the program registered by name (the binding column of kWorldFields):
//  - the model file's own data (Parameters, the vertex arrays, State, Offset, RenderFlags,
//    FixedAlphaBlend, EnvMapType, the falloff colours, GeomName_ActiveLights, the
//    GeomName_MatAnim matrices, GeomName_ComputationIndex) lies in the file's stored order:
//    every word big-endian, read with StoredWord / StoredFloat;
//  - engine variables (MVMatrix, ViewMatrix, Lights, ProjInfo, the projector's texture and
//    matrix, the fog and fade textures and parameters, SplayTexture) are the program's own
//    objects in host order, read in place through EngineValue.
// Texture objects are QelGL::TAR records whichever side they come from, read through that class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corelib/byteorder.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendermethod.h"
#include "platform/gx/gx.h"

namespace QelGLMaterials {

enum class WorldBinding : uint8_t {
  kModelData,       // the geoprim's own data in the file
  kModelVariable,   // a variable of the model (its textures, lights list, matrices, index)
  kEngineVariable,  // an object the program registered under `engineVariable`
};

struct WorldFieldInfo {
  const char* name;
  int32_t size;  // bytes of one element
  WorldBinding binding;
  const char* engineVariable;
};

// Every field a world member may have, with the binding world models give it.
inline constexpr WorldFieldInfo kWorldFields[] = {
    {"Parameters", 16, WorldBinding::kModelData, nullptr},
    {"MVMatrix", 64, WorldBinding::kEngineVariable, "QelGL::ViewPort::gpModelViewMatrix"},
    {"ViewMatrix", 64, WorldBinding::kEngineVariable, "QelGL::ViewPort::gpViewMatrix"},
    {"Lights", 16, WorldBinding::kEngineVariable, "Compartment::Lights"},
    {"Coordinates", 6, WorldBinding::kModelData, nullptr},
    {"Colours", 4, WorldBinding::kModelData, nullptr},
    {"Normals", 3, WorldBinding::kModelData, nullptr},
    {"UV", 4, WorldBinding::kModelData, nullptr},
    {"UV1", 4, WorldBinding::kModelData, nullptr},
    {"UV2", 4, WorldBinding::kModelData, nullptr},
    {"State", 60, WorldBinding::kModelData, nullptr},
    {"GeomName_Texture", 88, WorldBinding::kModelVariable, nullptr},
    {"GeomName_Texture1", 88, WorldBinding::kModelVariable, nullptr},
    {"GeomName_Texture2", 88, WorldBinding::kModelVariable, nullptr},
    {"SplayTexture", 88, WorldBinding::kEngineVariable, "CEnvmap::pSplayTexture"},
    {"EnvMapType", 16, WorldBinding::kModelData, nullptr},
    {"FalloffCoefficient", 16, WorldBinding::kModelData, nullptr},
    {"StartFalloffColor", 16, WorldBinding::kModelData, nullptr},
    {"EndFalloffColor", 16, WorldBinding::kModelData, nullptr},
    {"ProjInfo", 16, WorldBinding::kEngineVariable, "CProjector::ProjectionInfo"},
    {"GeomName_ProjectiveTexture", 88, WorldBinding::kEngineVariable, "gQRV3ProjectorTexture"},
    {"GeomName_TextureProjectionMatrix", 64, WorldBinding::kEngineVariable, "gQRVProjectorMatrix"},
    {"Offset", 16, WorldBinding::kModelData, nullptr},
    {"RenderFlags", 16, WorldBinding::kModelData, nullptr},
    {"FixedAlphaBlend", 16, WorldBinding::kModelData, nullptr},
    {"FogTexture", 88, WorldBinding::kEngineVariable, "CFog::fogTexture"},
    {"FogParams", 16, WorldBinding::kEngineVariable, "CFog::fogParams"},
    {"FadeTexture", 88, WorldBinding::kEngineVariable, "Compartment::FadeTexture"},
    {"FadeParams", 16, WorldBinding::kEngineVariable, "Compartment::FadeParams"},
    {"GeomName_ActiveLights", 16, WorldBinding::kModelVariable, nullptr},
    {"GeomName_MatAnim0", 64, WorldBinding::kModelVariable, nullptr},
    {"GeomName_MatAnim1", 64, WorldBinding::kModelVariable, nullptr},
    {"GeomName_MatAnim2", 64, WorldBinding::kModelVariable, nullptr},
    {"GeomName_ComputationIndex", 4, WorldBinding::kModelVariable, nullptr},
};

inline constexpr int kNumWorldFields = int(sizeof kWorldFields / sizeof kWorldFields[0]);

// The index into kWorldFields; -1 for a name no world member has.
constexpr int WorldFieldIndex(std::string_view name) {
  for (int i = 0; i < kNumWorldFields; ++i)
    if (name == kWorldFields[i].name) return i;
  return -1;
}

template <size_t N>
constexpr int NumFields(const char* const (&names)[N]) {
  int n = 0;
  while (size_t(n) < N && names[n]) ++n;
  return n;
}

// True when every name is a world field of the size given beside it.
template <size_t N, size_t M>
constexpr bool AreWorldFields(const char* const (&names)[N], const int32_t (&sizes)[M]) {
  if (size_t(NumFields(names)) != M) return false;
  for (size_t i = 0; i < M; ++i) {
    const int f = WorldFieldIndex(names[i]);
    if (f < 0 || kWorldFields[f].size != sizes[i]) return false;
  }
  return true;
}

// The slot of `name` in a member's null-ended field list; -1 when absent.
template <size_t N>
constexpr int SlotOf(const char* const (&names)[N], std::string_view name) {
  for (size_t i = 0; i < N && names[i]; ++i)
    if (name == names[i]) return int(i);
  return -1;
}

// One row of the world vertex attributes, all on GX_VTXFMT0.
struct WorldAttributeRow {
  const char* field;
  GXAttr attribute;
  GXCompCnt components;
  GXCompType type;
  uint8_t fractionBits;
  uint8_t stride;
  uint8_t indexSwitch;  // the pcode switch that makes the attribute's indices 8-bit
  uint32_t maskBit;
  int8_t texCoord;  // k for texture coordinates k, else -1
};

// In the order a member lists its attributes.
inline constexpr WorldAttributeRow kWorldAttributeRows[] = {
    {"Coordinates", GX_VA_POS, GX_POS_XYZ, GX_U16, 6, 6, 10, 0x200, -1},
    {"Colours", GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0, 4, 14, 0x1000, -1},
    {"Normals", GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6, 3, 11, 0x400, -1},
    {"UV", GX_VA_TEX0, GX_TEX_ST, GX_S16, 10, 4, 16, 0x4000, 0},
    {"UV1", GX_VA_TEX1, GX_TEX_ST, GX_S16, 10, 4, 17, 0x8000, 1},
    {"UV2", GX_VA_TEX2, GX_TEX_ST, GX_S16, 10, 4, 18, 0x10000, 2},
};
inline constexpr int kMaxWorldAttributes = int(sizeof kWorldAttributeRows / sizeof kWorldAttributeRows[0]);

struct WorldAttributes {
  struct Entry {
    uint8_t row;   // into kWorldAttributeRows
    uint8_t slot;  // the member's field holding the array
  };
  uint8_t count = 0;
  Entry entries[kMaxWorldAttributes] = {};
  uint32_t mask = 0;
  uint8_t numTexCoords = 0;
};

// The attributes a member's fields name, in the table's order.
template <size_t N>
constexpr WorldAttributes AttributesOf(const char* const (&names)[N]) {
  WorldAttributes a;
  for (int row = 0; row < kMaxWorldAttributes; ++row) {
    const int slot = SlotOf(names, kWorldAttributeRows[row].field);
    if (slot < 0) continue;
    a.entries[a.count++] = {uint8_t(row), uint8_t(slot)};
    a.mask |= kWorldAttributeRows[row].maskBit;
    if (kWorldAttributeRows[row].texCoord >= 0) ++a.numTexCoords;
  }
  return a;
}

// When a layer's texture matrix is loaded.
enum class MatrixLoad : uint8_t {
  kNone,                // no matrix: the generated environment-map layer, bound by its own set-up
  kOnBlockChange,       // while mStateChanged is set
  kEveryDraw,           // before the stage programme
  kEveryDrawAtBinding,  // right after the layer's binding test
};

struct WorldLayer {
  int8_t texture;      // slot of the texture field
  int8_t coordinates;  // slot of its UV field; -1 when generated
  int8_t matrix;       // slot of its GeomName_MatAnim field; -1 when none
  GXTexMtx matrixRegister;
  MatrixLoad load;
  GXTexMapID map;
};

using CompBlock = void (*)(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);

// The slots of the fields the computation blocks read; -1 for a field the member lacks.
struct WorldSlots {
  int8_t parameters, mvMatrix, viewMatrix, lights, state, offset, renderFlags, fixedAlphaBlend;
  int8_t projInfo, projectiveTexture, projectionMatrix;
  int8_t fogTexture, fogParams, fadeTexture, fadeParams, activeLights;
  int8_t splayTexture, envMapType;
  int8_t startFalloffColour, endFalloffColour;  // both present: the member has the falloff
};

template <size_t N>
constexpr WorldSlots SlotsOf(const char* const (&names)[N]) {
  auto at = [&](std::string_view name) { return int8_t(SlotOf(names, name)); };
  return {at("Parameters"),
          at("MVMatrix"),
          at("ViewMatrix"),
          at("Lights"),
          at("State"),
          at("Offset"),
          at("RenderFlags"),
          at("FixedAlphaBlend"),
          at("ProjInfo"),
          at("GeomName_ProjectiveTexture"),
          at("GeomName_TextureProjectionMatrix"),
          at("FogTexture"),
          at("FogParams"),
          at("FadeTexture"),
          at("FadeParams"),
          at("GeomName_ActiveLights"),
          at("SplayTexture"),
          at("EnvMapType"),
          at("StartFalloffColor"),
          at("EndFalloffColor")};
}

// The layer stages a member's normal passes build around the shared ones. A member with the
// falloff colours adds its falloff stages after them (see WorldBlock003).
enum class WorldProgramme : uint8_t {
  kColour,       // vertex colour, the fixed alpha folded into stage 0
  kTexture,      // layer 0 over the vertex colour
  kOneBitAlpha,  // layer 0 with its alpha cut at 240
  kLightmap,     // layer 0, then layer 1 combined by RenderFlags word 2
  // Every layer lit by the vertex colour, each further layer laid over those below by its own
  // mode (RenderFlags word k + 1) and with its own fixed alpha; a layer whose matrix load is
  // kNone is the environment map, its coordinates generated by the environment-map set-up.
  kMultiLayer,
};

// What drives the frame for one member.
struct WorldMember {
  const char* name;
  const char* const* fieldNames;
  const int32_t* fieldSizes;
  int numFields;
  int computationSlot;
  WorldAttributes attributes;
  const WorldLayer* layers;
  int numLayers;
  void (*fill)(QelGLInternal::PCodeData& data);  // the member's statics
  QelGLInternal::StaticData* statics;
  CompBlock block003;
  CompBlock block004;
  CompBlock block005;
  WorldSlots slots;
  WorldProgramme programme;
  bool premultiplyStage;  // blend type 3 ends the programme with colour x alpha
};

// The slot of a field of the member; -1 when it has none.
int FieldSlot(const WorldMember& member, std::string_view name);

// The shared render function (renderframe.h) on a world member's row: pcode; the state reset
// on a change of member or computation index; the vertex descriptor on a new member or a
// changed index size of one of its attributes; formats and generators on a new member; the
// arrays; the block of computation index 3, 4 or 5 (any other draws nothing); the undo of the
// variation steps.
void RenderWorldMember(QelGL::GeoPrim* prim, const WorldMember& member);

// The three computation blocks of a member (normal pass, normal pass with hardware lights,
// projective-texture pass). A falloff member's blocks 003 and 004 are one pass: no hardware
// lights in either, the falloff lit per vertex through colour channel 1 and light 7 from the
// eye, the normal matrix in both, and the falloff stages between its layers and the fade.
void WorldBlock003(const WorldMember& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);
void WorldBlock004(const WorldMember& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);
void WorldBlock005(const WorldMember& member, QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics);

// Word `i` of a field of the model's own data (stored order); 0 when the field has no data.
inline uint32_t StoredWord(const QelGL::GeoPrim::Field& field, uint32_t i) {
  const auto* p = static_cast<const uint8_t*>(field.data.get());
  return p ? corelib::LoadBE<uint32_t>(p + 4 * i) : 0;
}
inline float StoredFloat(const QelGL::GeoPrim::Field& field, uint32_t i) {
  const auto* p = static_cast<const uint8_t*>(field.data.get());
  return p ? corelib::LoadBE<float>(p + 4 * i) : 0.0f;
}
// An engine variable bound to a field (host order); null when unbound.
template <class T>
const T* EngineValue(const QelGL::GeoPrim::Field& field) {
  return static_cast<const T*>(field.data.get());
}

}  // namespace QelGLMaterials
