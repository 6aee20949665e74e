// How the two blocks of a mesh member light the rasterised vertex colour. Block 003 leaves it
// unlit; block 004 adds the member's lighting: per-vertex irradiance computed here into the
// lit-colour buffer (colour channel 1), up to three hardware lights on colour channel 0, or only
// the normal matrix. The blocks differ in nothing else, so each member's row says which kind it
// is and the computation-block skeleton calls the steps below at their places.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfxlib/materials/worldframe_local.h"
#include "gfxlib/pcode.h"
#include "platform/gx/gx.h"

namespace QelGLMaterials {

enum class MeshLighting : uint8_t {
  kOwn,             // not a mesh member: its blocks do their own lighting
  kNone,            // both blocks the same code
  kIrradiance,      // block 004 lights every vertex on the processor into the lit-colour buffer
  kUnlitProgramme,  // irradiance fields, but block 004 draws as block 003
  kHardwareLights,  // block 004 lights colour channel 0 with the lights of "LightSources"
  kNormalMatrix,    // block 004 is block 003 plus the normal matrix
  kFalloff,         // both blocks light the falloff ramp themselves; only the overbright flags here
};

// When the unlit colour channels and the overbright flags are set: at a state reset only, or on
// every draw.
enum class LightingTime : uint8_t { kStateReset, kEveryDraw };

// The slots of the fields the lighting reads; -1 for a field the member lacks.
struct LightingSlots {
  int8_t parameters = -1, renderFlags = -1, mvMatrix = -1, viewMatrix = -1, modelMatrix = -1, irradBlock = -1,
         directNormals = -1, lightSources = -1;
};

struct MeshLightingRow {
  MeshLighting kind = MeshLighting::kOwn;
  LightingTime time = LightingTime::kStateReset;
  uint8_t unlitChannels = 0;  // GXSetNumChans of block 003 after its programme; 0 leaves the count
  LightingSlots slots;
};

template <size_t N>
constexpr MeshLightingRow MeshLightingOf(MeshLighting kind, LightingTime time, uint8_t unlitChannels,
                                         const char* const (&names)[N]) {
  auto at = [&](const char* name) { return int8_t(SlotOf(names, name)); };
  return {kind,
          time,
          unlitChannels,
          {at("Parameters"), at("RenderFlags"), at("MVMatrix"), at("ViewMatrix"), at("ModelMatrix"), at("IrradBlock"),
           at("DirectNormals"), at("LightSources")}};
}

// True when the row has the fields its kind reads.
constexpr bool HasLightingFields(const MeshLightingRow& row) {
  const LightingSlots& s = row.slots;
  switch (row.kind) {
    case MeshLighting::kIrradiance:
      return s.parameters >= 0 && s.modelMatrix >= 0 && s.irradBlock >= 0 && s.directNormals >= 0;
    case MeshLighting::kHardwareLights:
      return s.renderFlags >= 0 && s.mvMatrix >= 0 && s.viewMatrix >= 0 && s.lightSources >= 0;
    case MeshLighting::kNormalMatrix:
      return s.mvMatrix >= 0;
    default:
      return true;
  }
}

// ---- the steps the skeleton calls (`lit`: block 004 runs) ----------------------------------

// Before the member's texture programme: the hardware fog by the first render flag (hardware-light
// members), the unlit colour channels and the overbright flags.
void LightingBeforeProgramme(const MeshLightingRow& row, const QelGLInternal::PCodeData& data,
                             const QelGLInternal::StaticData& statics, bool lit);
// After the programme: the colour-channel count.
void LightingAfterProgramme(const MeshLightingRow& row, bool lit);
// After the state is used and before the position matrix: the irradiance of every vertex.
void LightingBeforePositionMatrix(const MeshLightingRow& row, const char* member, const QelGLInternal::PCodeData& data,
                                  bool lit);
// After the position matrix: the normal matrix and the hardware lights.
void LightingAfterPositionMatrix(const MeshLightingRow& row, const QelGLInternal::PCodeData& data, bool lit);

// ---- the parts, for the members' own blocks, the tests and the benchmark ---------------------

// Both colour channels unlit: from the vertex colours once a member has set vertexColourSources,
// else one channel from the registers.
void UnlitColourChannels(bool vertexColourSources);

// Switches the current render context's hardware fog to `on` when it differs.
void SetContextFog(bool on);

// The ten coefficient rows of "IrradBlock" (red, green, blue, unread) and the model matrix's
// upper 3 x 3 in row-vector form, scaled by 1/64 so that the normal bytes go in as they are.
struct IrradianceInputs {
  float rows[10][4];
  float model[3][3];
};
IrradianceInputs IrradianceInputsOf(const float* irradBlock, const float* modelMatrix);

// The lit colour of one vertex: (red, green, blue, 255) in memory order as a big-endian word.
uint32_t IrradianceColour(const IrradianceInputs& in, const int8_t* normal);

// The lit-colour block the pcode reserved this draw and, in `room`, how many colour words fit in
// it before the end of the current volatile buffer; null when there is none.
uint8_t* LitColourBlock(const QelGLInternal::PCodeData& data, uint32_t& room);

// Writes `total` colour words to the write-gather port: those of the first `lit` normals (three
// bytes each), then opaque black.
void WriteIrradianceColours(const IrradianceInputs& in, const int8_t* normals, uint32_t lit, uint32_t total);

// Loads the lights of a 28-float "LightSources" block whose colour is not black, positioned 2^20
// out along each light vector in view space, and answers their mask.
uint32_t LoadHardwareLights(const float* lightSources, const float* viewMatrix);

}  // namespace QelGLMaterials
