#include <algorithm>

#include "gfxlib/materials/conversions_local.h"
#include "gfxlib/materials/meshlighting.h"
#include "gfxlib/materials/meshprogramme_local.h"
#include "gfxlib/materials/skinblocks_local.h"
#include "gfxlib/materials/splitpalette_local.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "gfxlib/skinning.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"

namespace QelGLMaterials {

using QelGL::TevStage;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

namespace {

constexpr float kNormalUnit = 1.0f / 64.0f;

enum class Skin : bool { kCharacter, kPlayer };

const QelGL::GeoPrim::Field* Field(const MemberRow& member, const PCodeData& data, std::string_view name) {
  return MemberFieldAt(data, MemberFieldSlot(member, name));
}

template <class T>
T* Data(const MemberRow& member, const PCodeData& data, std::string_view name) {
  return static_cast<T*>(const_cast<void*>(MeshField(member, data, name)));
}

uint32_t RecordCount(const MemberRow& member, const PCodeData& data) {
  const QelGL::GeoPrim::Field* weights = Field(member, data, "Weights");
  return weights && weights->data ? uint32_t(weights->count) : 0;
}

// Parameters word 1: the vertices lit this draw.
uint32_t LitVertexCount(const MemberRow& member, const PCodeData& data) {
  const QelGL::GeoPrim::Field* parameters = Field(member, data, "Parameters");
  return parameters ? StoredWord(*parameters, 1) : 0;
}

// The vertices whose record and normal the lighting reads: the lit ones both arrays hold.
uint32_t ReadableVertices(const MemberRow& member, const PCodeData& data) {
  const QelGL::GeoPrim::Field* indices = Field(member, data, "MtxIndices");
  const QelGL::GeoPrim::Field* normals = Field(member, data, "DirectNormals");
  if (!indices || !indices->data || !normals || !normals->data) return 0;
  return std::min({LitVertexCount(member, data), uint32_t(indices->count), uint32_t(normals->count)});
}

// Each record fills one of the ten normal matrices and every lit vertex names one of the records:
// anything else would read or write past them, so the draw is skipped before anything is sent.
bool RecordsFit(const MemberRow& member, const PCodeData& data) {
  const uint32_t records = RecordCount(member, data);
  if (records < 1 || records > kMaxSkinRecords) {
    QelGL::PrintMessage(0, "%s: %u weight records; a draw takes 1 to %u. Not drawn\n", member.name, records,
                        kMaxSkinRecords);
    return false;
  }
  if (!MeshField(member, data, "PalletMatrix") || !MeshField(member, data, "MVMatrix") ||
      !MeshField(member, data, "NrmMatrices")) {
    QelGL::PrintMessage(0, "%s: no palette, model view or normal matrices. Not drawn\n", member.name);
    return false;
  }
  const auto* indices = Data<const uint8_t>(member, data, "MtxIndices");
  const uint32_t n = ReadableVertices(member, data);
  for (uint32_t i = 0; i < n; ++i) {
    if (indices[i] < records) continue;
    QelGL::PrintMessage(0, "%s: vertex %u names weight record %u of %u. Not drawn\n", member.name, i,
                        unsigned(indices[i]), records);
    return false;
  }
  return true;
}

void BlendPalette(const MemberRow& member, const PCodeData& data) {
  const QelGL::GeoPrim::Field* palette = Field(member, data, "PalletMatrix");
  SkinPosMatricesOut(Data<const SkinWeightRecord>(member, data, "Weights"), int(RecordCount(member, data)),
                     static_cast<const MATRIX4*>(palette->data.get()), uint32_t(palette->count),
                     Data<const MATRIX4>(member, data, "MVMatrix"), Data<MATRIX4>(member, data, "NrmMatrices"));
}

// The skin's lit stage halves: the overbright step doubles the last stage back to texture x light.
void AppendLightingStages(MeshProgramme& p, Skin skin) {
  MeshStage s;
  s.colour[0] = GX_CC_ZERO, s.colour[1] = GX_CC_CPREV, s.colour[2] = GX_CC_RASC, s.colour[3] = GX_CC_ZERO;
  if (skin == Skin::kPlayer) {
    AppendSwapped(p, s);
    s.channel = GX_COLOR1A1;
  } else {
    s.scale = GX_CS_DIVIDE_2;
  }
  s.alpha[0] = GX_CA_ZERO, s.alpha[1] = GX_CA_APREV, s.alpha[2] = GX_CA_RASA, s.alpha[3] = GX_CA_ZERO;
  AppendSwapped(p, s);
}

// s += x, t += y of "GeomName_StqAdjust" (the model's own variable); identity without it.
void LoadCoordinateAdjust(const MemberRow& member, const PCodeData& data) {
  const QelGL::GeoPrim::Field* adjust = Field(member, data, "GeomName_StqAdjust");
  const bool has = adjust && adjust->data;
  Mtx rows = {{1, 0, 0, has ? StoredFloat(*adjust, 0) : 0.0f},
              {0, 1, 0, has ? StoredFloat(*adjust, 1) : 0.0f},
              {0, 0, 1, has ? StoredFloat(*adjust, 2) : 0.0f}};
  GXLoadTexMtxImm(rows, GX_TEXMTX0, GX_MTX2x4);
  QelGL::TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0, false, GX_PTIDENTITY);
}

// Entry k = the model rotation (column-vector form) x entry k, upper 3 x 3.
void RotateNormalMatrices(const MemberRow& member, const PCodeData& data) {
  auto* entries = Data<MATRIX4>(member, data, "NrmMatrices");
  const auto* model = Data<const MATRIX4>(member, data, "ModelMatrix");
  if (!model) return;
  const uint32_t records = RecordCount(member, data);
  for (uint32_t k = 0; k < records; ++k) {
    MATRIX4& e = entries[k];
    float product[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        product[r][c] = model->m[0][r] * e.m[0][c] + model->m[1][r] * e.m[1][c] + model->m[2][r] * e.m[2][c];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) e.m[r][c] = product[r][c];
  }
}

struct SkinLight {
  const float* rows;  // "IrradBlock": ten rows of (R, G, B, unread); null: no light
  uint8_t alpha;
};

// E = C0 + C1 x^2 + C2 y^2 + C3 z^2 + C4 xy + C5 xz + C6 yz + C7 x + C8 y + C9 z, saturated; the
// normal is not renormalised.
uint32_t SkinColour(const SkinLight& light, const float (&n)[3]) {
  const float x = n[0], y = n[1], z = n[2];
  const float terms[10] = {1.0f, x * x, y * y, z * z, x * y, x * z, y * z, x, y, z};
  uint32_t word = light.alpha;
  for (int c = 0; c < 3 && light.rows; ++c) {
    float e = 0.0f;
    for (int k = 0; k < 10; ++k) e += light.rows[4 * k + c] * terms[k];
    word |= uint32_t(SaturatingByte(e)) << (24 - 8 * c);
  }
  return word;
}

// Every lit vertex's colour through the write-gather pipe into the lit-colour buffer; its record's
// normal matrix taken up only when the record changes. Vertices without a record or normal in
// their arrays are written black.
void LightVertices(const MemberRow& member, const PCodeData& data) {
  const uint32_t wanted = LitVertexCount(member, data);
  if (wanted == 0) return;
  uint32_t room = 0;
  uint8_t* block = LitColourBlock(data, room);
  if (!block) {
    QelGL::PrintMessage(0, "%s: no lit-colour buffer reserved; %u vertices left unlit\n", member.name, wanted);
    return;
  }
  const uint32_t total = std::min(wanted, room);
  const uint32_t lit = std::min(total, ReadableVertices(member, data));
  if (lit < wanted) QelGL::PrintMessage(0, "%s: %u vertices to light, %u lit\n", member.name, wanted, lit);
  const auto* alpha = Data<const float>(member, data, "QRVCharacterAlpha");
  const SkinLight light = {Data<const float>(member, data, "IrradBlock"), SaturatingByte(alpha ? alpha[3] : 1.0f)};
  const auto* indices = Data<const uint8_t>(member, data, "MtxIndices");
  const auto* normals = Data<const int8_t>(member, data, "DirectNormals");
  const auto* entries = Data<const MATRIX4>(member, data, "NrmMatrices");

  QelGL::RenderContextExtension::StartDataStuffing(block, 4 * total);
  int loaded = -1;
  float m[3][3] = {};
  for (uint32_t i = 0; i < lit; ++i) {
    if (indices[i] != loaded) {
      loaded = indices[i];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = entries[loaded].m[r][c] * kNormalUnit;
    }
    const int8_t* b = normals + 3 * i;
    float n[3];
    for (int r = 0; r < 3; ++r) n[r] = m[r][0] * b[0] + m[r][1] * b[1] + m[r][2] * b[2];
    GXWGFifoU32(SkinColour(light, n));
  }
  for (uint32_t i = lit; i < total; ++i) GXWGFifoU32(0x000000FFu);
  QelGL::RenderContextExtension::StopDataStuffing();
}

bool SplitPalette(const MemberRow& member, const PCodeData& data) {
  return HasSplitPalette(Data<const QelGL::TAR>(member, data, "Texture"));
}

void SkinSetUp(const MemberRow& member, PCodeData& data, StaticData& statics, Skin skin) {
  const bool split = SplitPalette(member, data);
  if (split) SetSplitSwapTables();
  BlendPalette(member, data);
  if (data.mStateChanged) {
    ResetMeshFog(member, data);
    UnlitColourChannels(statics.mVertexColour);
    TevStage::SetPS2StyleOverBright(true, false);
  }
  GXSetNumChans(skin == Skin::kPlayer ? 2 : 1);
  MeshProgramme p;
  AppendTextureColourStages(p, split);
  AppendLightingStages(p, skin);
  const bool fog = AppendFogFromParams(p, member, data, 1, 0);
  QelGL::TARExtension::SetNumTexGens(fog ? 2 : 1);
  p.SetActiveStages();
  LoadCoordinateAdjust(member, data);
  RotateNormalMatrices(member, data);
  LightVertices(member, data);
}

void CharacterSetUp(const MemberRow& member, PCodeData& data, StaticData& statics) {
  SkinSetUp(member, data, statics, Skin::kCharacter);
}
void PlayerSetUp(const MemberRow& member, PCodeData& data, StaticData& statics) {
  SkinSetUp(member, data, statics, Skin::kPlayer);
}

void AfterDraw(const MemberRow& member, PCodeData& data, StaticData&) {
  if (SplitPalette(member, data)) RestoreSwapTables();
}

}  // namespace

const BlockHooks kSkinBlocks = {CharacterSetUp, AfterDraw, false, true, RecordsFit};
const BlockHooks kPlayerSkinBlocks = {PlayerSetUp, AfterDraw, false, true, RecordsFit};

}  // namespace QelGLMaterials
