// Texture references: one image (a SHAPE) bound to the graphics processor's texture object with
// the wrap, filter and mipmap settings of one use of it, its palette when it has one, and the
// table of texture-coordinate generators that render methods program.
//
// A TAR is built in place over the 88-byte texture records of model files, so it holds no host
// pointers: the image is a 32-bit slot and the texture and palette objects are the gx layer's
// plain records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/memimage.h"
#include "gfxlib/shape.h"
#include "platform/gx/gx.h"

namespace QelGL {

class DynamicLoader;
class TAR;

enum ClampMode : int32_t { CM_CLAMP = 0, CM_WRAP = 1, CM_MIRROR = 2 };
enum GCClampMode : int32_t { GCCM_CLAMP = 0, GCCM_WRAP = 1, GCCM_MIRROR = 2 };
enum FilterMode : int32_t { FM_POINT = 1, FM_BILINEAR = 2, FM_ANISOTROPIC = 3, FM_INVALID = -1 };
enum MIPMAPMode : int32_t { MMM_OFF = 0, MMM_NEAREST = 1, MMM_LINEAR = 2 };

inline constexpr float kMaxLODBias = 3.99f;
inline constexpr float kMinLODBias = -4.0f;

class TARExtension {
 public:
  TARExtension();

  // A null image means the fallback image. True.
  bool InitFromShape(const SHAPE* shape);
  // Clamp whenever the side is not a power of two.
  void SetClampModeU(int mode);
  void SetClampModeV(int mode);
  // Only for a palettised texture and a non-null palette image; true when done.
  bool SetClut(const SHAPE* clut);
  void SetLODBiasClamp(bool clamp) { m_lodBiasClamp = clamp; }
  void SetTextureLODStates();
  void Use(GXTexMapID map, uint32_t paletteSlot);

  // The same calls for callers that hold the texture reference.
  static void SetClampModeU(TAR* tar, int mode);
  static void SetClampModeV(TAR* tar, int mode);
  static void Use(TAR* tar, GXTexMapID map, uint32_t paletteSlot);

  struct TexGen {
    uint32_t type;
    uint32_t source;
    uint32_t matrix;
    bool normalise;
    uint32_t postMatrix;
  };
  static constexpr int kNumTexGens = 8;
  static TexGen gTexGens[kNumTexGens];
  static int gNumTexGens;
  static void SetNumTexGens(int n);
  // Records the generator and sends it; a coordinate outside 0..7 is only sent.
  static void SetTexCoordGen(int coordinate, uint32_t type, uint32_t source, uint32_t matrix, bool normalise,
                             uint32_t postMatrix);
  // The recorded table back to its defaults; nothing is sent.
  static void ResetTexCoordGens();

  SHAPE* Shape() const { return m_shape.get(); }
  uint32_t MipLevels() const { return m_mipLevels; }
  uint32_t Format() const { return m_format; }
  bool IsPalettised() const { return m_palettised != 0; }
  bool LODBiasClamp() const { return m_lodBiasClamp != 0; }
  const GXTexObj& TexObj() const { return m_texObj; }
  const GXTlutObj& TlutObj() const { return m_tlutObj; }

 private:
  friend class TAR;
  int Width() const;
  int Height() const;
  void InitWrap();

  Ptr32<SHAPE> m_shape;
  uint32_t m_mipLevels = 0;
  uint32_t m_format = 0;
  uint32_t m_filterMode = FM_BILINEAR;
  uint32_t m_mipmapMode = MMM_LINEAR;
  float m_lodBias = 0.0f;
  uint32_t m_wrapS = GX_REPEAT;
  uint32_t m_wrapT = GX_REPEAT;
  GXTexObj m_texObj{};
  GXTlutObj m_tlutObj{};
  uint8_t m_lodBiasClamp = 0;
  uint32_t m_palettised = 0;
};

class TAR {
 public:
  TAR() = default;
  explicit TAR(const SHAPE* shape);
  // Copies the whole extension, not the first word.
  TAR(const TAR& other);
  TAR& operator=(const TAR&) = delete;
  ~TAR() = default;

  // A lone texture reference comes from the library's allocation hook and goes back to it with
  // its 88 bytes. The loaders build theirs in place over records and arrays they own, so the
  // placement form stays available.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

  void Use() { m_ext.Use(GX_TEXMAP0, 0); }
  SHAPE* GetShape() const { return m_ext.Shape(); }
  // Both wraps; true.
  bool SetClampMode(int mode);
  // Refused (false) for -1 and for palettised images.
  bool SetFilterMode(int mode);
  bool GetFilterMode(int& mode) const { return mode = int(m_ext.m_filterMode), true; }
  // False when the bias had to be clamped into -4.0 .. 3.99.
  bool SetMIPMAPLODBias(float bias);
  // False when a palettised image turned linear into nearest.
  bool SetMIPMAPMode(int mode);
  void SwapClut(const SHAPE* clut) { m_ext.SetClut(clut); }
  // A new image with the same settings; true.
  bool SwapShape(const SHAPE* shape) { return m_ext.InitFromShape(shape); }

  TARExtension& Extension() { return m_ext; }
  const TARExtension& Extension() const { return m_ext; }
  int ClampModeU() const { return int(m_ext.m_wrapS); }
  int ClampModeV() const { return int(m_ext.m_wrapT); }
  int FilterMode() const { return int(m_ext.m_filterMode); }
  int MIPMAPMode() const { return int(m_ext.m_mipmapMode); }
  float MIPMAPLODBias() const { return m_ext.m_lodBias; }

 private:
  friend class TARExtension;
  uint32_t m_loaded;  // belongs to the record the TAR is built over; no TAR operation touches it
  TARExtension m_ext;
};
static_assert(sizeof(TAR) == 88, "a texture reference fills its 88-byte record");

}  // namespace QelGL

namespace QelGLInternal {

// The fallback image archive: one small image shown where a texture's image is missing.
extern const uint8_t* const failed_shape;
// Its first image.
SHAPE* FailedShape();

// Elements of a texture array built from property text lie this far apart.
inline constexpr int kRuntimeTARStride = 96;

}  // namespace QelGLInternal
