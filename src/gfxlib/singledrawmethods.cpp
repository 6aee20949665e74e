// The render methods of the Begin/End drawers: unlit vertices with float positions and RGBA8
// colours (SingleDrawGouraud), and the same with a texture and float texture coordinates
// (SingleDrawTexture). Their primitives run the default pcode, which copies the vertex arrays
// into the volatile buffer, and the method generates the indices: through the array drawer's
// index list when one is lent, else one by one.
//
// Byte order of the fields: the vertex arrays are read by the processor (big-endian); the
// parameter record, the matrix, the state and the texture are the program's own objects.
#include <cstring>

#include "gfxlib/device.h"
#include "gfxlib/drawarray.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/singledraw.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "platform/os/os.h"

namespace QelGLInternal {

namespace {

using QelGL::GeoPrimStateExtension;
using QelGL::RenderMethod;

// Where each member keeps the fields its block reads; -1 for none.
struct FieldSlots {
  int parameters, mvMatrix, texture, state;
};
constexpr FieldSlots kGouraudSlots = {0, 1, -1, 4};
constexpr FieldSlots kTextureSlots = {0, 1, 5, 6};

const char* const kGouraudFields[] = {"Parameters", "MVMatrix", "Coordinates", "Colours", "State", nullptr};
const int32_t kGouraudSizes[] = {16, 64, 12, 4, 60};
const char* const kTextureFields[] = {"Parameters", "MVMatrix", "Coordinates", "Colours",
                                      "UV",         "Texture",  "State",       nullptr};
const int32_t kTextureSizes[] = {16, 64, 12, 4, 8, 88, 60};

struct SingleDrawGouraud : MaterialStatics<SingleDrawGouraud, 2, 0, 0> {
  static const uint8_t gDefaultPCode[];
};
// Copy Coordinates (12-byte elements) and Colours (4).
const uint8_t SingleDrawGouraud::gDefaultPCode[] = {0x03, 0x02, 0x0C, 0x03, 0x04, 0xFF, 0xFF, 0x00, 0x00};

struct SingleDrawTexture : MaterialStatics<SingleDrawTexture, 3, 0, 0> {
  static const uint8_t gDefaultPCode[];
};
// Load the texture; copy Coordinates (12), Colours (4) and UV (8).
const uint8_t SingleDrawTexture::gDefaultPCode[] = {0x04, 0x00, 0x03, 0x02, 0x0C, 0x03, 0x04,
                                                    0x04, 0x08, 0xFF, 0xFF, 0x00, 0x00};

constexpr GXAttr kGouraudAttributes[] = {GX_VA_POS, GX_VA_CLR0};
constexpr GXAttr kTextureAttributes[] = {GX_VA_POS, GX_VA_CLR0, GX_VA_TEX0};
constexpr uint32_t kGouraudMask = GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kColour0Bit;
constexpr uint32_t kTextureMask = kGouraudMask | GeoPrimStateExtension::kTexture0Bit;
constexpr uint32_t kEmptyList = 0xFFFFFFFFu;
// Index lists hold whole groups of this many vertices.
constexpr uint32_t kListGranule = 12;

void SetUpVertex(StaticData& statics, bool textured) {
  GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  if (textured) {
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  }
  // One unlit channel whose material colour comes from the vertices.
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  statics.mIndicesPerVertex = textured ? 3 : 2;
  statics.mVertexMask = textured ? kTextureMask : kGouraudMask;
  statics.mVertexColour = true;
}

void SetArrays(const PCodeData& data, bool textured) {
  RenderMethod::SetArray(GX_VA_POS, data.mVolatileData[0], 12);
  RenderMethod::SetArray(GX_VA_CLR0, data.mVolatileData[1], 4);
  if (textured) RenderMethod::SetArray(GX_VA_TEX0, data.mVolatileData[2], 8);
}

// These members never draw fogged: the fog goes off on the processor (the context keeps its
// setting, which the next BeginView enacts again).
void SwitchOffFog() {
  QelGL::Device* device = QelGL::Device::Get();
  QelGL::RenderContext* context = device ? device->GetCurrentRenderContext() : nullptr;
  bool fog = false;
  if (context) context->GetExtension()->GetFogEnable(fog);
  if (fog) GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, GXColor{0, 0, 0, 0});
}

void LoadPositionMatrix(const QelGL::GeoPrim::Field& field) {
  const auto* m = static_cast<const float(*)[4]>(field.data.get());
  if (!m) return;
  Mtx position;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) position[r][c] = m[c][r];
  GXLoadPosMtxImm(position, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

void UseRasterColourStage() {
  GXSetNumTexGens(0);
  QelGL::TevStage stage;
  stage.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
  stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  stage.Use(0);
}

void WriteIndex(GXAttr attribute, uint32_t index, bool bytes) {
  switch (attribute) {
    case GX_VA_POS:
      bytes ? GXPosition1x8(uint8_t(index)) : GXPosition1x16(uint16_t(index));
      break;
    case GX_VA_CLR0:
      bytes ? GXColor1x8(uint8_t(index)) : GXColor1x16(uint16_t(index));
      break;
    default:
      bytes ? GXTexCoord1x8(uint8_t(index)) : GXTexCoord1x16(uint16_t(index));
      break;
  }
}

void SendIndexed(uint32_t primitive, uint32_t n, const GXAttr* attributes, uint32_t count, bool bytes) {
  GXBegin(GXPrimitive(primitive), GX_VTXFMT0, uint16_t(n));
  for (uint32_t v = 0; v < n; ++v)
    for (uint32_t a = 0; a < count; ++a) WriteIndex(attributes[a], v, bytes);
  GXEnd();
}

// The list: the primitive command, the vertex count, then vertex v's index v once per attribute.
void BuildIndexList(uint8_t* list, uint32_t size, uint32_t primitive, uint32_t batch, uint32_t perVertex) {
  std::memset(list, 0, size);
  list[0] = uint8_t(primitive | GX_VTXFMT0);
  list[1] = uint8_t(batch >> 8);
  list[2] = uint8_t(batch);
  for (uint32_t v = 0; v < batch; ++v)
    for (uint32_t a = 0; a < perVertex; ++a) list[3 + v * perVertex + a] = uint8_t(v);
  DCStoreRange(list, size);
}

// n vertices from the arrays' start, in whole list calls while they last, the rest one by one.
void Submit(uint32_t primitive, uint32_t n, const StaticData& statics, const GXAttr* attributes) {
  const uint32_t perVertex = statics.mIndicesPerVertex;
  uint8_t* list = QelGL::gpDisplayList;
  const uint32_t size = QelGL::gDisplayListSize;
  if (!list || size < 3 + kListGranule * perVertex) {
    SendIndexed(primitive, n, attributes, perVertex, false);
    return;
  }
  const uint32_t batch = (size - 3) / perVertex / kListGranule * kListGranule;
  GeoPrimStateExtension::SetCurrentVertex(statics.mVertexMask, GX_INDEX8);
  uint32_t first;
  std::memcpy(&first, list, sizeof first);
  if (first == kEmptyList) BuildIndexList(list, size, primitive, batch, perVertex);
  const uint32_t callSize = (3 + batch * perVertex + 31) & ~31u;
  const uint32_t advance = primitive == GX_TRIANGLESTRIP ? batch - 2 : batch;
  while (n >= batch) {
    GXCallDisplayList(list, callSize);
    n -= advance;
    RenderMethod::IncrementArrays(int32_t(advance));
  }
  if (n > 0) SendIndexed(primitive, n, attributes, perVertex, true);
}

uint32_t VertexCount(const QelGL::GeoPrim::Field& parameters) {
  const auto* words = static_cast<const uint32_t*>(parameters.data.get());
  return words ? words[0] : 0;
}

void DrawBlock(PCodeData& data, StaticData& statics, bool textured) {
  QelGL::GeoPrim::Field* f = data.mFields;
  const FieldSlots& slot = textured ? kTextureSlots : kGouraudSlots;
  if (data.mStateChanged) {
    statics.mState = static_cast<QelGL::GeoPrimState*>(f[slot.state].data.get());
    SwitchOffFog();
    LoadPositionMatrix(f[slot.mvMatrix]);
    if (!textured) UseRasterColourStage();
    QelGL::TevStage::SetPS2StyleOverBright(false, false);
    if (statics.mState) statics.mState->Use();
  }
  if (textured && data.mBlockEnable[0])
    if (auto* texture = static_cast<QelGL::TAR*>(f[slot.texture].data.get())) texture->Use();
  QelGL::TevStage::SetHardware();
  QelGL::PrimitiveType type = QelGL::PT_POINTLIST;
  if (!statics.mState || !statics.mState->GetPrimitiveType(type)) return;
  Submit(uint32_t(type), VertexCount(f[slot.parameters]), statics, textured ? kTextureAttributes : kGouraudAttributes);
}

void GouraudSetUpVertex(StaticData& statics) { SetUpVertex(statics, false); }
void GouraudSetArrays(const PCodeData& data, StaticData&) { SetArrays(data, false); }
void GouraudBlock(PCodeData& data, StaticData& statics) { DrawBlock(data, statics, false); }
void TextureSetUpVertex(StaticData& statics) { SetUpVertex(statics, true); }
void TextureSetArrays(const PCodeData& data, StaticData&) { SetArrays(data, true); }
void TextureBlock(PCodeData& data, StaticData& statics) { DrawBlock(data, statics, true); }

const MaterialDraw kGouraudDraw = {SingleDrawGouraud::Fill,
                                   &SingleDrawGouraud::gStaticData,
                                   -1,
                                   kGouraudAttributes,
                                   2,
                                   GouraudSetUpVertex,
                                   GouraudSetArrays,
                                   GouraudBlock};
const MaterialDraw kTextureDraw = {SingleDrawTexture::Fill,
                                   &SingleDrawTexture::gStaticData,
                                   -1,
                                   kTextureAttributes,
                                   3,
                                   TextureSetUpVertex,
                                   TextureSetArrays,
                                   TextureBlock};

void RenderGouraud(QelGL::GeoPrim* prim) { RenderGeoPrim(prim, kGouraudDraw); }
void RenderTexture(QelGL::GeoPrim* prim) { RenderGeoPrim(prim, kTextureDraw); }

}  // namespace

}  // namespace QelGLInternal

namespace QelGL {

RenderMethod rm_SingleDrawGouraud(QelGLInternal::RenderGouraud, QelGLInternal::kGouraudFields,
                                  QelGLInternal::kGouraudSizes, "SingleDrawGouraud");
RenderMethod rm_SingleDrawTexture(QelGLInternal::RenderTexture, QelGLInternal::kTextureFields,
                                  QelGLInternal::kTextureSizes, "SingleDrawTexture");

}  // namespace QelGL
