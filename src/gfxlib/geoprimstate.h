// The render state a geometry primitive carries: primitive type, depth test, blending, alpha
// test, culling and write masks. `Use` sends it, keeping a copy of what it sent last so that
// blending, alpha compare and alpha writes go out only when they change. The same class keeps
// the current vertex descriptor.
#pragma once

#include <cstdint>

#include "corelib/memimage.h"
#include "gfxlib/propertyparser.h"
#include "platform/gx/gx.h"

namespace QelGL {

class DynamicLoader;

enum PrimitiveType : int32_t {
  PT_POINTLIST = 0xB8,
  PT_LINELIST = 0xA8,
  PT_LINESTRIP = 0xB0,
  PT_LINELOOP = -1,
  PT_TRIANGLELIST = 0x90,
  PT_TRIANGLESTRIP = 0x98,
  PT_TRIANGLEFAN = 0xA0,
  PT_QUADLIST = 0x80,
  PT_QUADSTRIP = -2,
  PT_POLYGON = -3,
  PT_SPRITE = -4,
};

enum Shading : int32_t { S_FLAT = 0, S_GOURAUD = 1, S_SPECULAR = 2 };

enum AlphaBlendMode : int32_t {
  ABM_OFF = 0,
  ABM_BLEND = 1,
  ABM_ADD = 2,
  ABM_ATTENUATE = 3,
  ABM_MODULATE = 4,
  ABM_SUBTRACT = 5,
  ABM_CUSTOM = 6,
};

// Both take the graphics processor's compare-function numbers.
enum AlphaTestMethod : int32_t {
  ATM_NEVER = 0,
  ATM_LESS,
  ATM_EQUAL,
  ATM_LEQUAL,
  ATM_GREATER,
  ATM_NOTEQUAL,
  ATM_GEQUAL,
  ATM_ALWAYS,
};
enum DepthTestMethod : int32_t {
  DTM_NEVER = 0,
  DTM_LESS,
  DTM_EQUAL,
  DTM_LEQUAL,
  DTM_GREATER,
  DTM_NOTEQUAL,
  DTM_GEQUAL,
  DTM_ALWAYS,
};

enum TransparencyMethod : int32_t { TM_OPAQUE = 0, TM_ALPHA = 1, TM_CHROMAKEY = 2 };
enum TextureCoordType : int32_t { TCT_STQ = 0, TCT_UV = 1 };
enum CullDirection : int32_t { CD_CLOCKWISE = 0, CD_COUNTERCLOCKWISE = 1 };

// The stored state: fifteen big-endian words, the same whether it lies in a model file or in
// memory the program allocated.
class GeoPrimStateExtension {
 public:
  GeoPrimStateExtension() = default;

  void SetZWritesEnable(bool enable) { m_zWrites = enable ? kZWritesOn : kZWritesOff; }
  void SetCullDirection(CullDirection direction) {
    m_cullDirection = direction == CD_CLOCKWISE ? kCullClockwise : kCullCounterClockwise;
  }
  // Makes the alpha blend mode custom with these four.
  void SetBlendMode(GXBlendMode mode, GXBlendFactor source, GXBlendFactor destination, GXLogicOp logicOp);
  // What `Use` sends for the alpha blend mode; only the logic op is written for an unknown mode.
  void GetBlendMode(GXBlendMode& mode, GXBlendFactor& source, GXBlendFactor& destination, GXLogicOp& logicOp) const;

  // False when the transparency method changed to chroma key, which the processor lacks.
  bool Use() const;
  // Culling and depth of the last state sent, under the render context's new defaults, and its
  // colour writes.
  static void SetRenderContextStates();

  // `mask` takes the attribute bits below; type -1 only records the pair.
  static void SetCurrentVertex(uint32_t mask, uint32_t type);
  static void GetCurrentVertex(uint32_t& mask, uint32_t& type);
  static void SetAttributeFormat(GXVtxFmt format, GXAttr attribute, GXCompCnt count, GXCompType type,
                                 uint8_t fractionBits);

  // Gives the processor the plane of `triangle` (three points of x, y, z) for co-planar depth;
  // nothing is drawn. The descriptor and the recorded vertex pair are left as they were.
  static void EnableCoPlanarZMode(const float (*triangle)[3]);
  // Also the clean-up a render method installs after turning the mode on.
  static void DisableCoPlanarZMode();

  // The render context's defaults: clockwise culling (`GX_CULL_FRONT`), z and colour writes.
  static bool gCullClockwise;
  static bool gZWritesEnable;
  static bool gColourWritesEnable;
  static bool gCoPlanarZModeEnabled;
  static uint32_t gVertexFormat;
  static uint32_t gVertexDataType;
  // What `Use` sent last; meaningful only while `gStateInitialized` holds. Code that programs
  // blending, alpha compare or update, culling or depth mode itself clears the flag afterwards.
  static GeoPrimStateExtension gCurrentState;
  static bool gStateInitialized;

  // Vertex attribute mask bits of `SetCurrentVertex`.
  static constexpr uint32_t kMatrixIndexBits = 0x1FF;  // GX attributes 0 to 8, always direct
  static constexpr uint32_t kPositionBit = 0x200;
  static constexpr uint32_t kNormalBit = 0x400;
  static constexpr uint32_t kNbtBit = 0x800;
  static constexpr uint32_t kColour0Bit = 0x1000;
  static constexpr uint32_t kColour1Bit = 0x2000;
  static constexpr uint32_t kTexture0Bit = 0x4000;  // to 0x200000 for texture 7
  static constexpr uint32_t kAllAttributeBits = 0x3FFFFF;
  static constexpr uint32_t kRecordOnly = 0xFFFFFFFF;

 protected:
  // Cull direction and z writes: 0 takes the render context's default.
  static constexpr int32_t kCullDefault = 0, kCullCounterClockwise = 1, kCullClockwise = 2;
  static constexpr int32_t kZWritesDefault = 0, kZWritesOn = 1, kZWritesOff = 2;

  be<int32_t> m_primitiveType{Word(GX_TRIANGLES)};
  be<int32_t> m_depthTestMethod{Word(GX_LEQUAL)};
  be<int32_t> m_alphaBlendMode{Word(ABM_OFF)};
  be<int32_t> m_alphaCompareValue{Word(16)};
  be<int32_t> m_alphaTestMethod{Word(GX_GREATER)};
  be<int32_t> m_transparencyMethod{Word(TM_OPAQUE)};
  be<int32_t> m_customBlendMode{};
  be<int32_t> m_customSourceFactor{};
  be<int32_t> m_customDestinationFactor{};
  be<int32_t> m_customLogicOp{};
  be<int32_t> m_cullDirection{};
  be<int32_t> m_zWrites{};
  be<int32_t> m_alphaTestEnable{Word(1)};
  be<int32_t> m_cullEnable{};
  be<int32_t> m_alphaWritesEnable{Word(1)};

 private:
  // A field's initial bytes in stored order.
  static constexpr be<int32_t> Word(int32_t value) {
    return {{static_cast<unsigned char>(uint32_t(value) >> 24), static_cast<unsigned char>(uint32_t(value) >> 16),
             static_cast<unsigned char>(uint32_t(value) >> 8), static_cast<unsigned char>(value)}};
  }

  void SendCullAndDepth() const;
  // False when the transparency method turned to chroma key.
  bool SendBlend() const;
  void SendAlphaCompare() const;
  void SendAlphaWrites() const;
};

class GeoPrimState : public GeoPrimStateExtension {
 public:
  GeoPrimState() = default;

  // Codes -1 to -4 have no processor primitive: they become points and are refused.
  bool SetPrimitiveType(PrimitiveType type);
  bool GetPrimitiveType(PrimitiveType& type) const;
  bool SetShading(Shading) { return false; }
  bool SetCullEnable(bool enable);
  bool SetDepthTestMethod(DepthTestMethod method);
  bool SetAlphaBlendMode(AlphaBlendMode mode);
  bool GetAlphaBlendMode(AlphaBlendMode& mode) const;
  bool SetAlphaTestEnable(bool enable);
  bool GetAlphaTestEnable(bool& enable) const;
  bool SetAlphaCompareValue(int value);
  bool GetAlphaCompareValue(int& value) const;
  bool SetAlphaTestMethod(AlphaTestMethod method);
  bool GetAlphaTestMethod(AlphaTestMethod& method) const;
  bool SetTextureEnable(bool) { return false; }
  bool SetTextureCoordType(TextureCoordType) { return false; }
  bool SetTransparencyMethod(TransparencyMethod method);
  bool GetTransparencyMethod(TransparencyMethod& method) const;
  bool SetChromaColour(uint32_t) { return false; }
};

static_assert(sizeof(GeoPrimState) == 60 && alignof(GeoPrimState) == 1, "the element size of a State field");

}  // namespace QelGL

namespace QelGLInternal {

// A state from a property text of a model file; "UID" makes it go with the loader.
void* RuntimeAllocGeoPrimStateConstructor(const char* text, QelGL::DynamicLoader* loader, int& argument,
                                          bool& destroyWithLoader, const char* name);
// Null is ignored.
void RuntimeAllocGeoPrimStateDestructor(void* state, int argument);

// Applies one property whose key names a setter of the state; others are ignored.
void HandleDefaultStateProp(QelGL::GeoPrimState& state, const PropertyParser::Property& property);

// Value words of the common and the platform enumerations; an unknown word is reported and is 0.
int StringToCommonStateEnum(const char* word);
int StringToPlatformStateEnum(const char* word);

}  // namespace QelGLInternal
