/*
 * Lights the vertex colour of a mesh member's draw in steps that the block skeleton calls in
 * order: before the texture programme, after it, before the position matrix and after it. Each
 * step looks at the row's kind and at `lit`, and passes over the kinds it does not serve.
 * Irradiance is worked out on the processor and streamed into the buffer reserved for the draw,
 * while hardware lights become GX light objects on channel 0. The steps hand nothing to each other
 * directly: their results live in the GX registers, the overbright flags and the context's fog
 * switch.
 */
#include "gfxlib/materials/meshlighting.h"

#include <algorithm>

#include "gfxlib/device.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/irradiance.h"
#include "gfxlib/materials/conversions_local.h"
#include "gfxlib/materials/memberframe_local.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/services.h"
#include "gfxlib/tevstage.h"
#include "gfxlib/transform.h"

namespace QelGLMaterials {

using QelGL::Irradiance;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

namespace {

constexpr int kHardwareLightCount = 3;
// Three light vectors of four floats from 0, three colours of four from 12 and the ambient colour
// from 24: 12 + 12 + 4 = 28.
constexpr int kLightSourceFloats = 28;
constexpr int kAmbientFloat = 24;
constexpr int kLightColourFloat = 12;
// Far enough out that the light's direction is the same at every vertex of a model.
constexpr float kDirectionalDistance = 1048576.0f;
constexpr uint32_t kOpaqueBlack = 0x000000FFu;

template <class T>
const T* Engine(const PCodeData& data, int slot) {
  return static_cast<const T*>(MemberFieldData(data, slot));
}

// Overbright colours everywhere but in the blocks whose light is already on the right scale: the
// irradiance lit blocks (not doubled) and the lit falloff block. Alpha is never doubled.
bool OverbrightColours(MeshLighting kind, bool lit) {
  return !lit || !(kind == MeshLighting::kIrradiance || kind == MeshLighting::kFalloff);
}

void LoadNormalMatrix(const PCodeData& data, int mvMatrixSlot) {
  Mtx rows;
  ProcessorRows(EngineMatrixAt(data, mvMatrixSlot), rows);
  GXLoadNrmMtxImm(rows, GX_PNMTX0);
}

// A null block reads as 28 zeros, which gives black ambient and an empty light mask, so the draw
// still gets a defined channel set-up.
void HardwareLightChannels(const float* lightSources, const float* viewMatrix) {
  static constexpr float kNoLights[kLightSourceFloats] = {};
  const float* block = lightSources ? lightSources : kNoLights;
  GXSetNumChans(1);
  GXSetChanMatColor(GX_COLOR0A0, {255, 255, 255, 255});
  GXSetChanAmbColor(GX_COLOR0A0, {TruncatingByte(block[kAmbientFloat]), TruncatingByte(block[kAmbientFloat + 1]),
                                  TruncatingByte(block[kAmbientFloat + 2]), 255});
  const uint32_t mask = LoadHardwareLights(block, viewMatrix);
  // Ambient comes from the register and the material from the vertex, so the result is vertex
  // colour x clamped (ambient + lights). Alpha is the vertex alpha, unlit.
  GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, GX_SRC_VTX, mask, GX_DF_CLAMP, GX_AF_NONE);
  GXSetChanCtrl(GX_ALPHA0, false, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
}

void LightIrradianceVertices(const MeshLightingRow& row, const char* member, const PCodeData& data) {
  const QelGL::GeoPrim::Field* parameters = MemberFieldAt(data, row.slots.parameters);
  const auto count = int32_t(parameters ? StoredWord(*parameters, 1) : 0);
  if (count <= 0) return;
  uint32_t room = 0;
  uint8_t* block = LitColourBlock(data, room);
  if (!block) {
    QelGL::PrintMessage(0, "%s: no lit-colour buffer reserved; %d vertices left unlit\n", member, int(count));
    return;
  }
  uint32_t total = uint32_t(count);
  // Cut to the room left, so the stream cannot run past the buffer: 120 vertices with room for 100
  // write 100 words.
  if (total > room) {
    QelGL::PrintMessage(0, "%s: %u lit colours run past the volatile buffer; %u written\n", member, total, room);
    total = room;
  }
  const QelGL::GeoPrim::Field* normals = MemberFieldAt(data, row.slots.directNormals);
  const auto* normalBytes = static_cast<const int8_t*>(normals ? normals->data.get() : nullptr);
  const uint32_t normalCount = normalBytes ? normals->count : 0;
  // Only vertices with a normal are lit. The others still get a word each, because the vertex
  // stream reads one colour per vertex.
  const uint32_t lit = std::min(total, normalCount);
  if (lit < uint32_t(count))
    QelGL::PrintMessage(0, "%s: %d vertices to light, %u normals; the rest are black\n", member, int(count), lit);

  const IrradianceInputs in =
      IrradianceInputsOf(Engine<float>(data, row.slots.irradBlock), Engine<float>(data, row.slots.modelMatrix));
  // The size announced is in bytes and must match what is written in between:
  // WriteIrradianceColours sends exactly `total` words of four bytes.
  QelGL::RenderContextExtension::StartDataStuffing(block, 4 * total);
  WriteIrradianceColours(in, normalBytes, lit, total);
  QelGL::RenderContextExtension::StopDataStuffing();
}

}  // namespace

uint8_t* LitColourBlock(const PCodeData& data, uint32_t& room) {
  room = 0;
  uint8_t* block = data.mNumVariableBlocks > 0 ? data.mVariableBlocks[0] : nullptr;
  const QelGL::GCBuffer* buffer = QelGL::RenderContextExtension::GetCurrentVolatileBuffer();
  // The block has to lie inside the current volatile buffer, otherwise the room to its end would
  // mean nothing.
  if (!block || !buffer || !buffer->mbegin || block < buffer->mbegin || block >= buffer->mbegin + buffer->msize)
    return nullptr;
  // Whole words only: 10 bytes before the end leave room for 2 colours.
  room = uint32_t((buffer->mbegin + buffer->msize - block) / 4);
  return block;
}

void UnlitColourChannels(bool vertexColourSources) {
  const GXColorSrc source = vertexColourSources ? GX_SRC_VTX : GX_SRC_REG;
  // With vertex sources the channel count stays as it is; the register case sets it to one here.
  if (!vertexColourSources) GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, false, source, source, GX_LIGHT_NULL, GX_DF_CLAMP, GX_AF_NONE);
  GXSetChanCtrl(GX_COLOR1A1, false, source, source, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
}

void SetContextFog(bool on) {
  QelGL::RenderContextBase* context = QelGLInternal::DevicePrivate::gpCurrentContext;
  QelGL::RenderContextExtensionBase* extension = context ? context->GetExtension() : nullptr;
  if (!extension) return;
  // Switched only on a difference, so a draw whose fog already matches does not touch the context.
  // Without a context or its extension the call does nothing.
  bool current = false;
  extension->GetFogEnable(current);
  if (current != on) extension->SetFogEnable(on);
}

IrradianceInputs IrradianceInputsOf(const float* irradBlock, const float* modelMatrix) {
  IrradianceInputs in{};
  // Without a block there is no light: every lit vertex is black.
  if (irradBlock)
    for (int k = 0; k < Irradiance::kNumRows; ++k)
      for (int c = 0; c < 4; ++c) in.rows[k][c] = irradBlock[4 * k + c];
  // 1/64: a normal byte of 64 stands for 1.0. Folding the scale into the matrix saves a multiply
  // per component for every vertex.
  constexpr float kNormalUnit = 0.015625f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      in.model[r][c] = (modelMatrix ? modelMatrix[4 * r + c] : (r == c ? 1.0f : 0.0f)) * kNormalUnit;
  return in;
}

// Evaluates a quadratic in the world normal for each colour. With an identity model matrix the
// bytes (0, 0, 64) become (0, 0, 1), so only the constant, zz and z rows (0, 3 and 9) contribute.
uint32_t IrradianceColour(const IrradianceInputs& in, const int8_t* normal) {
  const float x = normal[0], y = normal[1], z = normal[2];
  // The world normal, not renormalised: a scaled model matrix scales the light's terms with it.
  const float wx = x * in.model[0][0] + y * in.model[1][0] + z * in.model[2][0];
  const float wy = x * in.model[0][1] + y * in.model[1][1] + z * in.model[2][1];
  const float wz = x * in.model[0][2] + y * in.model[1][2] + z * in.model[2][2];
  const float terms[Irradiance::kNumRows] = {1.0f, wx * wx, wy * wy, wz * wz, wx * wy, wx * wz, wy * wz, wx, wy, wz};
  uint32_t word = 0xFFu;
  for (int c = 0; c < 3; ++c) {
    float v = 0.0f;
    for (int k = 0; k < Irradiance::kNumRows; ++k) v += in.rows[k][c] * terms[k];
    // Red goes to bits 24 to 31, green to 16 to 23 and blue to 8 to 15, above the alpha already
    // set in the low byte.
    word |= uint32_t(SaturatingByte(v)) << (24 - 8 * c);
  }
  return word;
}

// `lit` must not exceed `total`, or more words go out than the caller announced;
// LightIrradianceVertices ensures it by taking the minimum.
void WriteIrradianceColours(const IrradianceInputs& in, const int8_t* normals, uint32_t lit, uint32_t total) {
  for (uint32_t i = 0; i < lit; ++i) GXWGFifoU32(IrradianceColour(in, normals + 3 * i));
  for (uint32_t i = lit; i < total; ++i) GXWGFifoU32(kOpaqueBlack);
}

// `lightSources` must not be null, but a null view matrix counts as the identity.
uint32_t LoadHardwareLights(const float* lightSources, const float* viewMatrix) {
  QelGL::Transform view;
  if (viewMatrix)
    std::copy(viewMatrix, viewMatrix + 16, &view.m[0][0]);
  else
    view.BuildIdentity();
  GXLightObj light{};
  uint32_t mask = 0;
  for (int i = 0; i < kHardwareLightCount; ++i) {
    const float* colour = lightSources + kLightColourFloat + 4 * i;
    // A black light adds nothing, so it is neither loaded nor put in the mask.
    if (colour[0] == 0.0f && colour[1] == 0.0f && colour[2] == 0.0f) continue;
    GXInitLightColor(&light, {TruncatingByte(colour[0]), TruncatingByte(colour[1]), TruncatingByte(colour[2]), 255});
    const float* vector = lightSources + 4 * i;
    COORD4 p{vector[0], vector[1], vector[2], vector[3]};
    view.TransformPoint(p, p);
    GXInitLightPos(&light, p.x * kDirectionalDistance, p.y * kDirectionalDistance, p.z * kDirectionalDistance);
    // The bit follows the light's place in the block, not the number loaded: if light 1 is black,
    // lights 0 and 2 give the mask 1 | 4 = 5.
    const uint32_t bit = uint32_t(GX_LIGHT0) << i;
    GXLoadLightObjImm(&light, GXLightID(bit));
    mask |= bit;
  }
  return mask;
}

// ---- the steps ------------------------------------------------------------------------------

void LightingBeforeProgramme(const MeshLightingRow& row, const PCodeData& data, const StaticData& statics, bool lit) {
  if (row.kind == MeshLighting::kOwn) return;
  if (row.kind == MeshLighting::kHardwareLights) {
    // The fog switch follows a render flag that can differ from draw to draw, so it is set ahead
    // of the state-reset test below.
    const QelGL::GeoPrim::Field* flags = MemberFieldAt(data, row.slots.renderFlags);
    SetContextFog(FloatFlag(flags ? StoredFloat(*flags, 0) : 0.0f) != 0);
  }
  if (row.time == LightingTime::kStateReset && !data.mStateChanged) return;
  const bool hardwareLit = lit && row.kind == MeshLighting::kHardwareLights;
  // Falloff members load their own channels, and a hardware-lit draw gets its channels after the
  // position matrix, so neither is set to unlit here.
  if (row.kind != MeshLighting::kFalloff && !hardwareLit) UnlitColourChannels(statics.mVertexColour);
  QelGL::TevStage::SetPS2StyleOverBright(OverbrightColours(row.kind, lit), false);
}

void LightingAfterProgramme(const MeshLightingRow& row, bool lit) {
  // The lit colours arrive on the second colour channel, so two must be rasterised. This comes
  // after the programme because programmes set a channel count themselves.
  if (lit && row.kind == MeshLighting::kIrradiance)
    GXSetNumChans(2);
  else if (!lit && row.unlitChannels != 0 && row.kind != MeshLighting::kOwn)
    GXSetNumChans(row.unlitChannels);
}

void LightingBeforePositionMatrix(const MeshLightingRow& row, const char* member, const PCodeData& data, bool lit) {
  if (lit && row.kind == MeshLighting::kIrradiance) LightIrradianceVertices(row, member, data);
}

void LightingAfterPositionMatrix(const MeshLightingRow& row, const PCodeData& data, bool lit) {
  // The other kinds need no normals on the graphics processor: irradiance has already used them on
  // the main processor.
  if (!lit || (row.kind != MeshLighting::kHardwareLights && row.kind != MeshLighting::kNormalMatrix)) return;
  LoadNormalMatrix(data, row.slots.mvMatrix);
  if (row.kind == MeshLighting::kHardwareLights) {
    HardwareLightChannels(Engine<float>(data, row.slots.lightSources), Engine<float>(data, row.slots.viewMatrix));
    QelGL::TevStage::SetPS2StyleOverBright(true, false);
  }
}

}  // namespace QelGLMaterials
