/*
 * Sends primitive states to the graphics processor and builds such states from property text. Use
 * compares the blend, alpha-test and alpha-write settings with gCurrentState, the copy of the
 * state used last, and sends what differs; cull and depth go out at each Use. All states share
 * that copy, so code that changes these processor settings directly leaves it out of step. The
 * vertex descriptor has a cache of its own, a mask and a type. On the text side a property's key
 * picks a function from a table, the enum groups turn its words into numbers, and the function
 * calls the matching setter.
 */
#include "gfxlib/geoprimstate.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gfxlib/allochooks.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/services.h"
#include "gfxlib/typehooks.h"

namespace QelGL {

// The cull direction for states that leave theirs at the default. The render context copies its
// own choice here at each BeginFrame, as it does for the depth writes below.
bool GeoPrimStateExtension::gCullClockwise = false;
bool GeoPrimStateExtension::gZWritesEnable = true;
bool GeoPrimStateExtension::gColourWritesEnable = true;
bool GeoPrimStateExtension::gCoPlanarZModeEnabled = false;
// Mask and type of the descriptor set last through SetCurrentVertex, which skips a request that
// matches both.
uint32_t GeoPrimStateExtension::gVertexFormat = 0;
uint32_t GeoPrimStateExtension::gVertexDataType = 0;
// SendBlend and SendAlphaCompare also write to this copy, to force a mismatch; Use overwrites it
// at the end.
GeoPrimStateExtension GeoPrimStateExtension::gCurrentState;
// False until the first Use, when gCurrentState does not yet describe anything that was sent.
bool GeoPrimStateExtension::gStateInitialized = false;

namespace {

struct BlendSetting {
  GXBlendMode mode;
  GXBlendFactor source;
  GXBlendFactor destination;
};

constexpr BlendSetting kBlendOff = {GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO};

// By alpha blend mode 0 to 5; custom (6) takes the state's own four.
constexpr BlendSetting kBlendTable[] = {
    kBlendOff,
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE},
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ZERO},
    {GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_ZERO},
    {GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE},
};
// Doubles as the number of the first mode without a row, which is why custom (6) is handled before
// the range test.
constexpr int32_t kBlendTableSize = int32_t(sizeof kBlendTable / sizeof kBlendTable[0]);

// Blending off in `Use`'s working mode.
constexpr int32_t kBlendForcedOff = -1;

// The GX attribute of each bit of a vertex attribute mask, lowest bit first.
constexpr GXAttr kMaskAttributes[] = {
    GX_VA_PNMTXIDX,   GX_VA_TEX0MTXIDX, GX_VA_TEX1MTXIDX, GX_VA_TEX2MTXIDX, GX_VA_TEX3MTXIDX, GX_VA_TEX4MTXIDX,
    GX_VA_TEX5MTXIDX, GX_VA_TEX6MTXIDX, GX_VA_TEX7MTXIDX, GX_VA_POS,        GX_VA_NRM,        GX_VA_NBT,
    GX_VA_CLR0,       GX_VA_CLR1,       GX_VA_TEX0,       GX_VA_TEX1,       GX_VA_TEX2,       GX_VA_TEX3,
    GX_VA_TEX4,       GX_VA_TEX5,       GX_VA_TEX6,       GX_VA_TEX7,
};
// The matrix indices come first in the table above and are sent direct whatever type the caller
// asks for; the type applies from position onward.
constexpr int kMatrixIndexAttributes = 9;

// The processor's reference plane goes through this vertex format.
constexpr GXVtxFmt kCoPlanarFormat = GX_VTXFMT5;

}  // namespace

// Choosing a blend by hand also switches the mode to custom, since the four values are read in
// that mode only. Nothing is sent before Use.
void GeoPrimStateExtension::SetBlendMode(GXBlendMode mode, GXBlendFactor source, GXBlendFactor destination,
                                         GXLogicOp logicOp) {
  m_customBlendMode = int32_t(mode);
  m_customSourceFactor = int32_t(source);
  m_customDestinationFactor = int32_t(destination);
  m_customLogicOp = int32_t(logicOp);
  m_alphaBlendMode = int32_t(ABM_CUSTOM);
}

// Table modes report GX_LO_COPY as their logic operation, the value SendBlend sends with them. For
// a mode outside the table only logicOp is written, and the other three keep what the caller put
// there.
void GeoPrimStateExtension::GetBlendMode(GXBlendMode& mode, GXBlendFactor& source, GXBlendFactor& destination,
                                         GXLogicOp& logicOp) const {
  logicOp = GX_LO_COPY;
  const int32_t m = m_alphaBlendMode;
  if (m == ABM_CUSTOM) {
    mode = GXBlendMode(uint32_t(m_customBlendMode));
    source = GXBlendFactor(uint32_t(m_customSourceFactor));
    destination = GXBlendFactor(uint32_t(m_customDestinationFactor));
    logicOp = GXLogicOp(uint32_t(m_customLogicOp));
  } else if (m >= 0 && m < kBlendTableSize) {
    mode = kBlendTable[m].mode;
    source = kBlendTable[m].source;
    destination = kBlendTable[m].destination;
  }
}

// Makes this state the processor's current one. The result comes from SendBlend and is false when
// it meets a transparency method it cannot provide; the rest of the state is sent all the same.
bool GeoPrimStateExtension::Use() const {
  if (!gStateInitialized) {
    // Every byte made to differ from this state, so that everything below is sent.
    gCurrentState = *this;
    auto* bytes = reinterpret_cast<unsigned char*>(&gCurrentState);
    // Unsigned bytes wrap, so 0xFF becomes 0 and differs as well; no field can match by chance.
    for (size_t i = 0; i < sizeof gCurrentState; ++i) ++bytes[i];
    gStateInitialized = true;
  }
  // Not compared with the cache, because the outcome also depends on the context's defaults, which
  // can change while the state stays the same.
  SendCullAndDepth();
  const bool supported = SendBlend();
  SendAlphaCompare();
  SendAlphaWrites();
  // Must come last: the steps above compare against the state before this one.
  gCurrentState = *this;
  return supported;
}

void GeoPrimStateExtension::SendCullAndDepth() const {
  const int32_t direction = m_cullDirection;
  // The default direction follows the context; otherwise the state's own word decides.
  const bool clockwise = direction == kCullDefault ? gCullClockwise : direction == kCullClockwise;
  const int32_t zWrites = m_zWrites;
  const bool writeZ = zWrites == kZWritesDefault ? gZWritesEnable : zWrites == kZWritesOn;
  // GX takes clockwise triangles as front faces, so culling clockwise ones means culling the
  // front. A state with culling off ignores its direction.
  GXSetCullMode(m_cullEnable == 0 ? GX_CULL_NONE : clockwise ? GX_CULL_FRONT : GX_CULL_BACK);
  // The method's number is passed on as a GXCompare, so both enums have to keep the same values.
  GXSetZMode(true, GXCompare(uint32_t(m_depthTestMethod)), writeZ);
}

// Sends the blend only where it can matter: on a change to opaque, on a change to alpha, and for
// an alpha state whose mode changed or is custom. An opaque state that follows an opaque one sends
// nothing, even if their modes differ.
bool GeoPrimStateExtension::SendBlend() const {
  int32_t m = m_alphaBlendMode;
  bool supported = true;
  const int32_t method = m_transparencyMethod;
  if (method != gCurrentState.m_transparencyMethod) {
    if (method == TM_OPAQUE) {
      m = kBlendForcedOff;
    } else if (method == TM_ALPHA) {
      // While the state before was opaque, blending was off although its mode was recorded. Going
      // from opaque with mode 1 to alpha with mode 1 would look unchanged and leave blending off,
      // so the cached mode is made to differ. The sum is unsigned because a signed one could
      // overflow.
      gCurrentState.m_alphaBlendMode = int32_t(uint32_t(m) + 1);  // differs from m whatever it holds
    } else if (method == TM_CHROMAKEY) {
      supported = false;
    }
  }
  // Custom counts as changed each time, since its four values are not compared.
  const bool changed = m != gCurrentState.m_alphaBlendMode || m == ABM_CUSTOM;
  if (!changed || !(method == TM_ALPHA || m == kBlendForcedOff)) return supported;

  GXLogicOp logicOp = GX_LO_COPY;
  BlendSetting blend = kBlendOff;
  if (m == ABM_CUSTOM) {
    blend = {GXBlendMode(uint32_t(m_customBlendMode)), GXBlendFactor(uint32_t(m_customSourceFactor)),
             GXBlendFactor(uint32_t(m_customDestinationFactor))};
    logicOp = GXLogicOp(uint32_t(m_customLogicOp));
  } else if (m >= 0 && m < kBlendTableSize) {
    // The mode is the row number: 2 picks source alpha and one, which adds the source to what is
    // there.
    blend = kBlendTable[m];
  } else if (m != kBlendForcedOff) {
    // No blend is defined for it: blending goes off rather than keeping whatever was last sent.
    PrintMessage(2, "GeoPrimState: alpha blend mode %d is invalid, blending off\n", int(m));
  }
  GXSetBlendMode(blend.mode, blend.source, blend.destination, logicOp);
  // Moves the depth test behind texturing, so that a pixel dropped by the alpha test does not
  // write its depth.
  GXSetZCompLoc(false);
  return supported;
}

void GeoPrimStateExtension::SendAlphaCompare() const {
  const bool compareChanged =
      m_alphaCompareValue != gCurrentState.m_alphaCompareValue || m_alphaTestMethod != gCurrentState.m_alphaTestMethod;
  // A new value or method matters only while the test is on. Clearing the cached enable word makes
  // the comparison below fail, so the new pair goes out; with the test off it waits until the test
  // is turned on.
  if (compareChanged && m_alphaTestEnable != 0) gCurrentState.m_alphaTestEnable = 0;
  // Whole words are compared: after invalidation the cached word differs even where both are "on".
  if (m_alphaTestEnable == gCurrentState.m_alphaTestEnable) return;
  if (m_alphaTestEnable != 0) {
    // The second comparison never passes and is joined by OR, so the first alone decides. Only the
    // low byte of the value is sent: 300 would compare as 44.
    GXSetAlphaCompare(GXCompare(uint32_t(m_alphaTestMethod)), uint8_t(m_alphaCompareValue), GX_AOP_OR, GX_NEVER, 0);
  } else {
    // Off is sent as a test that every pixel passes.
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
  }
}

// An override set in the render context wins, and the state's own choice is then not sent.
void GeoPrimStateExtension::SendAlphaWrites() const {
  AlphaWritesOverride override = kAlphaWritesNotOverridden;
  RenderContextExtensionBase::GetAlphaWritesOverride(override);
  if (override != kAlphaWritesNotOverridden) return;
  if (m_alphaWritesEnable != gCurrentState.m_alphaWritesEnable) GXSetAlphaUpdate(m_alphaWritesEnable != 0);
}

// Sends cull and depth again for the state used last, with the context's present defaults.
// BeginFrame needs this because EndFrame sets the depth mode and colour writes directly, without
// going through the cache.
void GeoPrimStateExtension::SetRenderContextStates() {
  gCurrentState.SendCullAndDepth();
  GXSetColorUpdate(gColourWritesEnable);
}

void GeoPrimStateExtension::SetCurrentVertex(uint32_t mask, uint32_t type) {
  if (mask == gVertexFormat && type == gVertexDataType) return;
  // A record-only call updates the cache alone, for a descriptor that was set up elsewhere.
  if (type != kRecordOnly) {
    // Only attributes in the mask are sent below, so those of the descriptor before have to be
    // cleared first.
    GXClearVtxDesc();
    for (int bit = 0; bit < int(sizeof kMaskAttributes / sizeof kMaskAttributes[0]); ++bit) {
      if (!(mask & (1u << bit))) continue;
      // Mask 0x201 has bits 0 and 9: the position matrix index goes direct, the position by the
      // requested type.
      GXSetVtxDesc(kMaskAttributes[bit], bit < kMatrixIndexAttributes ? GX_DIRECT : GXAttrType(type));
    }
  }
  gVertexFormat = mask;
  gVertexDataType = type;
}

void GeoPrimStateExtension::GetCurrentVertex(uint32_t& mask, uint32_t& type) {
  mask = gVertexFormat;
  type = gVertexDataType;
}

void GeoPrimStateExtension::SetAttributeFormat(GXVtxFmt format, GXAttr attribute, GXCompCnt count, GXCompType type,
                                               uint8_t fractionBits) {
  GXSetVtxAttrFmt(format, attribute, count, type, fractionBits);
}

// Draws one triangle that is not seen, to give the processor its reference plane, then locks depth
// to that plane. The caller passes three points; the vertex descriptor and cull mode are put back
// afterwards.
void GeoPrimStateExtension::EnableCoPlanarZMode(const float (*triangle)[3]) {
  const uint32_t savedMask = gVertexFormat;
  const uint32_t savedType = gVertexDataType;
  GXVtxDescList savedDescriptor[GX_VA_MAX_ATTR + 1];
  // Read from GX and not rebuilt from the mask, because after a record-only call the mask and type
  // are not enough to rebuild it.
  GXGetVtxDescv(savedDescriptor);

  SetCurrentVertex(kPositionBit, GX_DIRECT);
  GXSetVtxAttrFmt(kCoPlanarFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  // With the mode still on, the processor would hold on to the old plane and not take the new
  // triangle's.
  if (gCoPlanarZModeEnabled) DisableCoPlanarZMode();

  // Culled whole: the triangle only hands its plane to the processor.
  GXCullMode savedCull = GX_CULL_NONE;
  GXGetCullMode(&savedCull);
  GXSetCullMode(GX_CULL_ALL);
  GXBegin(GX_TRIANGLES, kCoPlanarFormat, 3);
  for (int i = 0; i < 3; ++i) GXPosition3f32(triangle[i][0], triangle[i][1], triangle[i][2]);
  GXEnd();
  GXSetCullMode(savedCull);

  // This call restores the processor and the next one the cache. With a record-only type the next
  // call sends nothing, so only this one brings the descriptor back.
  GXSetVtxDescv(savedDescriptor);
  SetCurrentVertex(savedMask, savedType);
  // Only after the triangle, since the plane of the last primitive drawn is the one that is kept.
  GXSetCoPlanar(true);
  gCoPlanarZModeEnabled = true;
}

// Also called by EnableCoPlanarZMode itself, before it takes a new plane.
void GeoPrimStateExtension::DisableCoPlanarZMode() {
  GXSetCoPlanar(false);
  gCoPlanarZModeEnabled = false;
}

// The types in this range are refused: the state falls back to points and the caller gets false.
// The word table below numbers them from -4 for SPRITE to -1 for LINELOOP.
bool GeoPrimState::SetPrimitiveType(PrimitiveType type) {
  if (type >= PT_SPRITE && type <= PT_LINELOOP) {
    m_primitiveType = int32_t(GX_POINTS);
    return false;
  }
  m_primitiveType = int32_t(type);
  return true;
}

bool GeoPrimState::GetPrimitiveType(PrimitiveType& type) const {
  type = PrimitiveType(int32_t(m_primitiveType));
  return true;
}

// Like the other setters here it only stores the value; the processor learns of it at the next
// Use.
bool GeoPrimState::SetCullEnable(bool enable) {
  m_cullEnable = int32_t(enable);
  return true;
}

bool GeoPrimState::SetDepthTestMethod(DepthTestMethod method) {
  m_depthTestMethod = int32_t(method);
  return true;
}

// Any number is accepted; one without a blend is reported by SendBlend, which then turns blending
// off.
bool GeoPrimState::SetAlphaBlendMode(AlphaBlendMode mode) {
  m_alphaBlendMode = int32_t(mode);
  return true;
}

bool GeoPrimState::GetAlphaBlendMode(AlphaBlendMode& mode) const {
  mode = AlphaBlendMode(int32_t(m_alphaBlendMode));
  return true;
}

// Stored as a full word of 1 or 0, the form in which SendAlphaCompare compares it.
bool GeoPrimState::SetAlphaTestEnable(bool enable) {
  m_alphaTestEnable = int32_t(enable);
  return true;
}

bool GeoPrimState::GetAlphaTestEnable(bool& enable) const {
  enable = m_alphaTestEnable != 0;
  return true;
}

// Kept whole here; it is cut to a byte only when it is sent.
bool GeoPrimState::SetAlphaCompareValue(int value) {
  m_alphaCompareValue = int32_t(value);
  return true;
}

bool GeoPrimState::GetAlphaCompareValue(int& value) const {
  value = m_alphaCompareValue;
  return true;
}

bool GeoPrimState::SetAlphaTestMethod(AlphaTestMethod method) {
  m_alphaTestMethod = int32_t(method);
  return true;
}

bool GeoPrimState::GetAlphaTestMethod(AlphaTestMethod& method) const {
  method = AlphaTestMethod(int32_t(m_alphaTestMethod));
  return true;
}

// Chroma key can be stored like the others; it is Use that reports it as unsupported.
bool GeoPrimState::SetTransparencyMethod(TransparencyMethod method) {
  m_transparencyMethod = int32_t(method);
  return true;
}

bool GeoPrimState::GetTransparencyMethod(TransparencyMethod& method) const {
  method = TransparencyMethod(int32_t(m_transparencyMethod));
  return true;
}

}  // namespace QelGL

namespace QelGLInternal {

namespace {

using QelGL::GeoPrimState;
using QelGL::GeoPrimStateExtension;
using Property = PropertyParser::Property;

constexpr const char* kStateLabel = "QelGL::GeoPrimState";
// Keys that begin with this go to the platform table, the rest to the common one.
constexpr const char* kPlatformPrefix = "GCEXTOBJ";

// One word of the property text without its group's prefix, and the number it stands for.
struct EnumWord {
  const char* stem;
  int value;
};

// Words that share a prefix. Two groups may use one word array, as the alpha and depth tests do.
struct EnumGroup {
  const char* prefix;
  const EnumWord* words;
  size_t count;
};

// Takes the length from the array's type, so the count cannot drift from the table when words are
// added.
template <size_t N>
constexpr EnumGroup Group(const char* prefix, const EnumWord (&words)[N]) {
  return {prefix, words, N};
}

// The four negative numbers mark the types that SetPrimitiveType turns down.
constexpr EnumWord kPrimitiveTypes[] = {
    {"POINTLIST", 0xB8},    {"LINELIST", 0xA8},      {"LINESTRIP", 0xB0},   {"LINELOOP", -1},
    {"TRIANGLELIST", 0x90}, {"TRIANGLESTRIP", 0x98}, {"TRIANGLEFAN", 0xA0}, {"QUADLIST", 0x80},
    {"QUADSTRIP", -2},      {"POLYGON", -3},         {"SPRITE", -4},
};
constexpr EnumWord kShadings[] = {{"FLAT", 0}, {"GOURAUD", 1}, {"SPECULAR", 2}};
// These numbers are the rows of kBlendTable, with 6 for custom behind the last row; the two tables
// must be kept in step.
constexpr EnumWord kAlphaBlendModes[] = {{"OFF", 0},      {"BLEND", 1},    {"ADD", 2},   {"ATTENUATE", 3},
                                         {"MODULATE", 4}, {"SUBTRACT", 5}, {"CUSTOM", 6}};
// The alpha and the depth test share the compare-function words.
constexpr EnumWord kCompareMethods[] = {{"NEVER", 0},   {"LESS", 1},     {"EQUAL", 2},  {"LEQUAL", 3},
                                        {"GREATER", 4}, {"NOTEQUAL", 5}, {"GEQUAL", 6}, {"ALWAYS", 7}};
constexpr EnumWord kTransparencyMethods[] = {{"OPAQUE", 0}, {"ALPHA", 1}, {"CHROMAKEY", 2}};
constexpr EnumWord kTextureCoordTypes[] = {{"STQ", 0}, {"UV", 1}};
constexpr EnumWord kCullDirections[] = {{"CLOCKWISE", 0}, {"COUNTERCLOCKWISE", 1}};
constexpr EnumWord kDepthBufferTypes[] = {{"NONE", 0}, {"Z", 1}, {"W", 2}};

constexpr EnumGroup kCommonGroups[] = {
    Group("QelGL::PT_", kPrimitiveTypes),      Group("QelGL::S_", kShadings),
    Group("QelGL::ABM_", kAlphaBlendModes),    Group("QelGL::ATM_", kCompareMethods),
    Group("QelGL::TM_", kTransparencyMethods), Group("QelGL::DTM_", kCompareMethods),
    Group("QelGL::TCT_", kTextureCoordTypes),  Group("QelGL::CD_", kCullDirections),
    Group("QelGL::DBT_", kDepthBufferTypes),
};

constexpr EnumWord kBlendModes[] = {{"NONE", 0}, {"BLEND", 1}, {"LOGIC", 2}, {"SUBTRACT", 3}, {"MAX", 4}};
// Source and destination colour share 2 and 3, since GX reads those numbers by position: as a
// source factor they mean the destination's colour, as a destination factor the source's.
constexpr EnumWord kBlendFactors[] = {{"ZERO", 0},     {"ONE", 1},         {"SRCCLR", 2},   {"INVSRCCLR", 3},
                                      {"SRCALPHA", 4}, {"INVSRCALPHA", 5}, {"DSTALPHA", 6}, {"INVDSTALPHA", 7},
                                      {"DSTCLR", 2},   {"INVDSTCLR", 3}};
constexpr EnumWord kLogicOps[] = {{"CLEAR", 0},    {"AND", 1},    {"REVAND", 2}, {"COPY", 3},
                                  {"INVAND", 4},   {"NOOP", 5},   {"XOR", 6},    {"OR", 7},
                                  {"NOR", 8},      {"EQUIV", 9},  {"INV", 10},   {"REVOR", 11},
                                  {"INVCOPY", 12}, {"INVOR", 13}, {"NAND", 14},  {"SET", 15}};
// These are GX attribute numbers, not bits of a vertex mask. The two orders part after the normal:
// VA_TEX0 is 13 here but bit 14 in kMaskAttributes, where the NBT attribute sits at bit 11.
constexpr EnumWord kAttributes[] = {
    {"VA_PNMTXIDX", 0},       {"VA_TEX0MTXIDX", 1},
    {"VA_TEX1MTXIDX", 2},     {"VA_TEX2MTXIDX", 3},
    {"VA_TEX3MTXIDX", 4},     {"VA_TEX4MTXIDX", 5},
    {"VA_TEX5MTXIDX", 6},     {"VA_TEX6MTXIDX", 7},
    {"VA_TEX7MTXIDX", 8},     {"VA_POS", 9},
    {"VA_NRM", 10},           {"VA_CLR0", 11},
    {"VA_CLR1", 12},          {"VA_TEX0", 13},
    {"VA_TEX1", 14},          {"VA_TEX2", 15},
    {"VA_TEX3", 16},          {"VA_TEX4", 17},
    {"VA_TEX5", 18},          {"VA_TEX6", 19},
    {"VA_TEX7", 20},          {"VA_POS_MTX_ARRAY", 21},
    {"VA_NRM_MTX_ARRAY", 22}, {"VA_TEX_MTX_ARRAY", 23},
    {"VA_LIGHT_ARRAY", 24},   {"VA_NBT", 25},
    {"VA_MAX_ATTR", 26},      {"VA_NULL", 0xFF},
};
// Numbers repeat because their meaning depends on the attribute: 1 is XYZ for a position, RGBA for
// a colour and ST for a texture coordinate.
constexpr EnumWord kComponentCounts[] = {{"POS_XY", 0},   {"POS_XYZ", 1},  {"NRM_XYZ", 0},
                                         {"NRM_NBT", 1},  {"NRM_NBT3", 2}, {"CLR_RGB", 0},
                                         {"CLR_RGBA", 1}, {"TEX_S", 0},    {"TEX_ST", 1}};
// Colour formats and number formats overlap in the same way: 4 is F32 for a coordinate and RGBA6
// for a colour.
constexpr EnumWord kComponentTypes[] = {{"U8", 0},    {"S8", 1},     {"U16", 2},  {"S16", 3},
                                        {"F32", 4},   {"RGB565", 0}, {"RGB8", 1}, {"RGBX8", 2},
                                        {"RGBA4", 3}, {"RGBA6", 4},  {"RGBA8", 5}};

constexpr EnumGroup kPlatformGroups[] = {
    Group("QelGL::GCBM_", kBlendModes), Group("QelGL::GCBL_", kBlendFactors),    Group("QelGL::GCLO_", kLogicOps),
    Group("QelGL::GCA_", kAttributes),  Group("QelGL::GCCC_", kComponentCounts), Group("QelGL::GCCT_", kComponentTypes),
};

// Finds the group by prefix, then the rest of the word by exact match: "QelGL::ABM_ADD" leaves
// "ADD" behind the 11-letter prefix and gives 2. Success is returned apart from the value, because
// 0 and negative numbers are valid values. The value is left alone when nothing matches.
template <size_t N>
bool LookUp(const EnumGroup (&groups)[N], const char* word, int& value) {
  for (const EnumGroup& group : groups) {
    const size_t length = std::strlen(group.prefix);
    if (std::strncmp(word, group.prefix, length) != 0) continue;
    for (size_t i = 0; i < group.count; ++i) {
      if (std::strcmp(word + length, group.words[i].stem) == 0) {
        value = group.words[i].value;
        return true;
      }
    }
  }
  return false;
}

// Anything but this exact lower-case word counts as false, "TRUE" and "1" included.
bool IsTrue(const char* word) { return std::strcmp(word, "true") == 0; }

// A decimal number of disc text; out-of-range numbers saturate rather than wrap.
long long Decimal(const char* text) { return std::strtoll(text, nullptr, 10); }

// Clamps to the range of int, so 3000000000 becomes INT_MAX. Text that does not start with a
// number gives 0.
int DecimalInt(const char* text) {
  const long long value = Decimal(text);
  return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : int(value);
}

void RejectValue(const char* word) { QelGL::PrintMessage(0, "INTERNAL ERROR: Invalid GeoPrimState value %s\n", word); }

// Common setters by property key; each takes the property's one value.
struct DefaultProperty {
  const char* key;
  // The value is passed on as text. An unknown enum word is reported during conversion and comes
  // out as 0, and the setter still runs with that 0.
  void (*apply)(GeoPrimState& state, const char* value);
};

const DefaultProperty kDefaultProperties[] = {
    {"SetPrimitiveType",
     [](GeoPrimState& s, const char* v) { s.SetPrimitiveType(QelGL::PrimitiveType(StringToCommonStateEnum(v))); }},
    {"SetShading", [](GeoPrimState& s, const char* v) { s.SetShading(QelGL::Shading(StringToCommonStateEnum(v))); }},
    {"SetCullEnable", [](GeoPrimState& s, const char* v) { s.SetCullEnable(IsTrue(v)); }},
    {"SetTextureEnable", [](GeoPrimState& s, const char* v) { s.SetTextureEnable(IsTrue(v)); }},
    {"SetTextureCoordType",
     [](GeoPrimState& s, const char* v) {
       s.SetTextureCoordType(QelGL::TextureCoordType(StringToCommonStateEnum(v)));
     }},
    {"SetDepthTestMethod",
     [](GeoPrimState& s, const char* v) { s.SetDepthTestMethod(QelGL::DepthTestMethod(StringToCommonStateEnum(v))); }},
    {"SetTransparencyMethod",
     [](GeoPrimState& s, const char* v) {
       s.SetTransparencyMethod(QelGL::TransparencyMethod(StringToCommonStateEnum(v)));
     }},
    {"SetChromaColour",
     [](GeoPrimState& s, const char* v) {
       unsigned colour = 0;
       // The text has to start with "0x"; otherwise nothing is matched and the colour stays 0.
       std::sscanf(v, "0x%x", &colour);
       s.SetChromaColour(colour);
     }},
    {"SetAlphaBlendMode",
     [](GeoPrimState& s, const char* v) { s.SetAlphaBlendMode(QelGL::AlphaBlendMode(StringToCommonStateEnum(v))); }},
    {"SetAlphaTestEnable", [](GeoPrimState& s, const char* v) { s.SetAlphaTestEnable(IsTrue(v)); }},
    {"SetAlphaCompareValue", [](GeoPrimState& s, const char* v) { s.SetAlphaCompareValue(DecimalInt(v)); }},
    {"SetAlphaTestMethod",
     [](GeoPrimState& s, const char* v) { s.SetAlphaTestMethod(QelGL::AlphaTestMethod(StringToCommonStateEnum(v))); }},
};

// The vertex numbers go to the processor at once, so they are checked against what it has.
void ApplyCurrentVertex(GeoPrimState&, const char* const* values) {
  const long long mask = Decimal(values[0]);
  const long long type = Decimal(values[1]);
  // Tested while still 64 bits wide, so a huge number cannot wrap into the valid range in the cast
  // below.
  if (mask < 0 || mask > GeoPrimStateExtension::kAllAttributeBits) return RejectValue(values[0]);
  // Besides the GX types from direct to 16-bit index, -1 is let through and reaches
  // SetCurrentVertex as 0xFFFFFFFF.
  if (type != -1 && (type < GX_DIRECT || type > GX_INDEX16)) return RejectValue(values[1]);
  GeoPrimStateExtension::SetCurrentVertex(uint32_t(mask), uint32_t(int32_t(type)));
}

// Like ApplyCurrentVertex it leaves the state being built alone: the format is set in the
// processor at once, while the text is being read.
void ApplyAttributeFormat(GeoPrimState&, const char* const* values) {
  const long long format = Decimal(values[0]);
  const int attribute = StringToPlatformStateEnum(values[1]);
  if (format < GX_VTXFMT0 || format > GX_VTXFMT7) return RejectValue(values[0]);
  // The attribute table also holds words above VA_NBT, such as VA_MAX_ATTR and VA_NULL, which are
  // no vertex attributes.
  if (attribute < 0 || attribute > int(GX_VA_NBT)) return RejectValue(values[1]);
  // The text carries no fraction-bit count; the format number stands in for it.
  GeoPrimStateExtension::SetAttributeFormat(
      GXVtxFmt(format), GXAttr(attribute), GXCompCnt(uint32_t(StringToPlatformStateEnum(values[2]))),
      GXCompType(uint32_t(StringToPlatformStateEnum(values[3]))), uint8_t(format % 256));
}

// Platform properties by key and the number of values each needs.
struct PlatformProperty {
  const char* key;
  // The functions index their values without checking, so this must equal the number they read.
  int valueCount;
  void (*apply)(GeoPrimState& state, const char* const* values);
};

const PlatformProperty kPlatformProperties[] = {
    {"GCEXTOBJ_SetZWritesEnable", 1, [](GeoPrimState& s, const char* const* v) { s.SetZWritesEnable(IsTrue(v[0])); }},
    {"GCEXTOBJ_SetCullDirection", 1,
     [](GeoPrimState& s, const char* const* v) {
       s.SetCullDirection(QelGL::CullDirection(StringToCommonStateEnum(v[0])));
     }},
    {"GCEXTOBJ_SetBlendMode", 4,
     [](GeoPrimState& s, const char* const* v) {
       s.SetBlendMode(GXBlendMode(uint32_t(StringToPlatformStateEnum(v[0]))),
                      GXBlendFactor(uint32_t(StringToPlatformStateEnum(v[1]))),
                      GXBlendFactor(uint32_t(StringToPlatformStateEnum(v[2]))),
                      GXLogicOp(uint32_t(StringToPlatformStateEnum(v[3]))));
     }},
    {"GCEXTOBJ_SetCurrentVertex", 2, ApplyCurrentVertex},
    {"GCEXTOBJ_SetAttributeFormat", 4, ApplyAttributeFormat},
};

// A property with the wrong number of values is dropped without a message, and so is an unknown
// key.
void HandlePlatformStateProp(GeoPrimState& state, const Property& property) {
  for (const PlatformProperty& known : kPlatformProperties) {
    if (std::strcmp(property.key, known.key) == 0) {
      if (property.valueCount == known.valueCount) known.apply(state, property.values);
      return;
    }
  }
}

}  // namespace

// An unknown word is reported and gives 0, which is also the number of real words such as OFF and
// NEVER, so the caller cannot tell the two apart.
int StringToCommonStateEnum(const char* word) {
  int value = 0;
  if (!LookUp(kCommonGroups, word, value)) {
    QelGL::PrintMessage(0, "INTERNAL ERROR: Invalid GeoPrimState function parameter '%s'\n", word);
  }
  return value;
}

// The same for the platform words: the result is 0 after the message.
int StringToPlatformStateEnum(const char* word) {
  int value = 0;
  if (!LookUp(kPlatformGroups, word, value)) RejectValue(word);
  return value;
}

// Ignores unknown keys, and known ones that do not come with exactly one value.
void HandleDefaultStateProp(GeoPrimState& state, const Property& property) {
  if (property.valueCount != 1) return;
  for (const DefaultProperty& known : kDefaultProperties) {
    if (std::strcmp(property.key, known.key) == 0) return known.apply(state, property.values[0]);
  }
}

// Makes a state from its property text in memory from the library's allocation hooks; null when
// there is none. Properties apply in the order of the text, so a later one wins: SetAlphaBlendMode
// after GCEXTOBJ_SetBlendMode replaces the custom mode again.
void* RuntimeAllocGeoPrimStateConstructor(const char* text, QelGL::DynamicLoader* /*loader*/, int& /*argument*/,
                                          bool& destroyWithLoader, const char* /*name*/) {
  void* memory = QelGLMalloc(sizeof(GeoPrimState), kStateLabel);
  if (!memory) return nullptr;
  auto* state = new (memory) GeoPrimState;
  const PropertyParser parser(text);
  for (int i = 0; i < parser.GetCount(); ++i) {
    const Property& property = *parser.GetProperty(i);
    if (std::strcmp(property.key, "UID") == 0) {
      // A UID property sets nothing in the state. It marks the object for destruction together
      // with its loader; without one the caller's flag is left as it was.
      destroyWithLoader = true;
    } else if (std::strncmp(property.key, kPlatformPrefix, std::strlen(kPlatformPrefix)) != 0) {
      HandleDefaultStateProp(*state, property);
    } else {
      HandlePlatformStateProp(*state, property);
    }
  }
  return state;
}

// The counterpart of the constructor function above: the memory came from placement new on hook
// memory, so the destructor is run by hand and the same size goes back to the hooks.
void RuntimeAllocGeoPrimStateDestructor(void* state, int /*argument*/) {
  if (!state) return;
  static_cast<GeoPrimState*>(state)->~GeoPrimState();
  QelGLFree(state, sizeof(GeoPrimState));
}

}  // namespace QelGLInternal
