/*
 * Turns images into GX texture objects with wrap, filter, mip and palette state, and builds such
 * textures from model-file records or property text. A TAR keeps its state in a TARExtension:
 * construction chooses the wrap modes, then InitFromShape picks the format and fills the texture
 * object. Filter and mip setters just store values; Use combines them with the global overrides,
 * then loads palette and texture. A missing image is replaced by a small built-in one. The loader
 * hooks at the end construct TARs over loaded records or in allocated arrays and apply the
 * settings found there.
 */
#include "gfxlib/tar.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "corelib/byteorder.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/propertyparser.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/services.h"
#include "gfxlib/typehooks.h"

namespace QelGLInternal {

namespace {

// A 4 x 4 RGB565 checker of magenta and black, tiled, in a one-image archive: header, one
// directory entry, padding so that the pixel data is 32-byte aligned, the pixel block.
constexpr size_t kFailedImageAt = 48;
// 48 + 16 + 32 = 96 bytes: the block's header ends at 64, so in an array aligned to 32 the pixels
// are aligned too.
constexpr size_t kFailedSize = kFailedImageAt + 16 + 32;

constexpr std::array<uint8_t, kFailedSize> MakeFailedShape() {
  std::array<uint8_t, kFailedSize> a{};
  const char head[] = "SHPG";
  for (int i = 0; i < 4; ++i) a[size_t(i)] = uint8_t(head[i]);
  // Every number set here fits in one byte, so only the lowest byte of its field is written; the
  // rest stays zero from the initialiser.
  a[4] = uint8_t(kFailedSize);  // total size, little-endian
  a[11] = 1;                    // one image
  const char group[] = "FAIL";
  const char name[] = "fail";
  for (int i = 0; i < 4; ++i) a[size_t(12 + i)] = uint8_t(group[i]), a[size_t(16 + i)] = uint8_t(name[i]);
  a[23] = uint8_t(kFailedImageAt);
  uint8_t* block = a.data() + kFailedImageAt;
  block[0] = 0x14;             // RGB565
  block[5] = 4, block[7] = 4;  // 4 x 4
  block[12] = 0x20;            // tiled
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // The squares are 2 x 2 pixels: x = 2, y = 0 gives 1 ^ 0, magenta, stored at block[20]. At
      // 16 bits a pixel the image is exactly one 32-byte tile, so its rows can be laid out in
      // plain order.
      const bool magenta = ((x >> 1) ^ (y >> 1)) & 1;
      const size_t at = 16 + size_t(y * 8 + x * 2);
      block[at] = magenta ? 0xF8 : 0x00;
      block[at + 1] = magenta ? 0x1F : 0x00;
    }
  }
  return a;
}

// Constant-initialised, so the bytes are in place even if a static constructor elsewhere needs the
// fallback image.
alignas(32) constexpr std::array<uint8_t, kFailedSize> kFailedShape = MakeFailedShape();

}  // namespace

const uint8_t* const failed_shape = kFailedShape.data();

SHAPE* FailedShape() {
  static SHAPE* image = SHAPE_image(failed_shape, 0);
  return image;
}

}  // namespace QelGLInternal

namespace QelGL {

namespace {

// 64 & 63 is 0, while 48 & 47 is 32. Zero is refused as well, so an extension without an image,
// whose sizes read as 0, gets clamped.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

TARExtension::TexGen TARExtension::gTexGens[kNumTexGens] = {};
int TARExtension::gNumTexGens = 0;

namespace {
struct TexGenDefaults {
  // Fills the records during static initialisation; ResetTexCoordGens makes no GX call, so it can
  // run before the hardware is set up.
  TexGenDefaults() { TARExtension::ResetTexCoordGens(); }
} s_texGenDefaults;
}  // namespace

TARExtension::TARExtension() { m_shape.setRaw(0); }

int TARExtension::Width() const { return m_shape.get() ? int(m_shape->width) : 0; }
int TARExtension::Height() const { return m_shape.get() ? int(m_shape->height) : 0; }

// Changes the texture object in memory only; the hardware sees the new modes at the next Use.
void TARExtension::InitWrap() { GXInitTexObjWrapMode(&m_texObj, GXTexWrapMode(m_wrapS), GXTexWrapMode(m_wrapT)); }

// The wrap modes are read from m_wrapS and m_wrapT, so they must be set beforehand, as the TAR
// constructor does. The result is true in every case, also when the fallback image was taken.
bool TARExtension::InitFromShape(const SHAPE* shape) {
  if (!shape) shape = QelGLInternal::FailedShape();
  if (!m_shape.Set(const_cast<SHAPE*>(shape))) {
    PrintMessage(0, "TAR: image at %p lies above 4 GiB, using the fallback image\n", static_cast<const void*>(shape));
    shape = QelGLInternal::FailedShape();
    m_shape.Set(const_cast<SHAPE*>(shape));
  }
  const int width = shape->width;
  const int height = shape->height;
  // The field counts the levels beyond the base: 3 stands for four levels.
  m_mipLevels = ((uint32_t(shape->flags) & SHAPE_FLAG_MIPMASK) >> SHAPE_FLAG_MIPSHIFT) + 1;
  // A 64 x 48 image is drawn from its base level only, whatever its flags say.
  if (m_mipLevels > 1 && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))) m_mipLevels = 1;
  m_palettised = 0;
  // Stays in force, unpalettised, for an id that neither table knows.
  m_format = GX_TF_CMPR;
  if (const TexConv* direct = FindTexConv(TexConvTable, TexConvTableSize, shape->id)) {
    m_format = direct->format;
  } else if (const TexConv* indexed = FindTexConv(ITexConvTable, ITexConvTableSize, shape->id)) {
    m_format = indexed->format;
    m_palettised = 1;
  }
  const u16 w = u16(width);
  const u16 h = u16(height);
  if (m_palettised) {
    // SetClut refuses while m_palettised is 0, so the format lookup has to come first.
    SetClut(SHAPE_clut(shape));
    GXInitTexObjCI(&m_texObj, SHAPE_data(shape), w, h, GXCITexFmt(m_format), GXTexWrapMode(m_wrapS),
                   GXTexWrapMode(m_wrapT), GX_FALSE, 0);
  } else {
    GXInitTexObj(&m_texObj, SHAPE_data(shape), w, h, GXTexFmt(m_format), GXTexWrapMode(m_wrapS), GXTexWrapMode(m_wrapT),
                 GX_FALSE);
  }
  return true;
}

void TARExtension::SetClampModeU(int mode) {
  // Each axis is judged by its own size, since GX repeats and mirrors only power-of-two sizes: at
  // 64 x 48, S keeps the requested mode and T, set by SetClampModeV, is clamped.
  m_wrapS = IsPowerOfTwo(Width()) ? uint32_t(mode) : uint32_t(GX_CLAMP);
  InitWrap();
}

void TARExtension::SetClampModeV(int mode) {
  m_wrapT = IsPowerOfTwo(Height()) ? uint32_t(mode) : uint32_t(GX_CLAMP);
  InitWrap();
}

void TARExtension::SetClampModeU(TAR* tar, int mode) {
  if (tar) tar->m_ext.SetClampModeU(mode);
}
void TARExtension::SetClampModeV(TAR* tar, int mode) {
  if (tar) tar->m_ext.SetClampModeV(mode);
}
void TARExtension::Use(TAR* tar, GXTexMapID map, uint32_t paletteSlot) {
  if (tar) tar->m_ext.Use(map, paletteSlot);
}

bool TARExtension::SetClut(const SHAPE* clut) {
  // A refusal leaves the earlier palette object as it was.
  if (!m_palettised || !clut) return false;
  const TexConv* conv = FindTexConv(CLUTConvTable, CLUTConvTableSize, clut->id);
  // Other palettes (0x33 among them: two 16-bit halves, the first one here) are read as IA8.
  const GXTlutFmt format = conv ? GXTlutFmt(conv->format) : GX_TL_IA8;
  GXInitTlutObj(&m_tlutObj, SHAPE_data(clut), format, u16(clut->width));
  return true;
}

void TARExtension::SetTextureLODStates() {
  // Four levels give a maxLod of 3. The mip filter is chosen only when there is more than the base
  // level.
  float maxLod = float(m_mipLevels > 0 ? m_mipLevels - 1 : 0);
  GXTexFilter minFilter = m_mipLevels > 1 ? GX_LIN_MIP_NEAR : GX_LINEAR;

  RenderContextExtensionBase::MipMapModeOverride mipOverride = -1;
  RenderContextExtensionBase::GetMipMapModeOverride(mipOverride);
  // -1 means that no override is set and the texture's own mode counts.
  const int mipmapMode = mipOverride != -1 ? mipOverride : int(m_mipmapMode);
  if (mipmapMode == MMM_OFF) {
    // minFilter may still be a mip filter; with maxLod 0 it has only the base level to read.
    maxLod = 0.0f;
  } else if (mipmapMode == MMM_LINEAR) {
    // SetMIPMAPMode turns linear into nearest for palettised textures, but an override can still
    // ask for linear, so they are excluded here again.
    minFilter = m_palettised ? GX_LINEAR : (m_mipLevels > 1 ? GX_LIN_MIP_LIN : minFilter);
  }

  RenderContextExtensionBase::FilterModeOverride filterOverride = -1;
  RenderContextExtensionBase::GetFilterModeOverride(filterOverride);
  // An override outside 1 to 3, such as the initial -1, keeps the texture's own filter.
  int filter = filterOverride >= 1 && filterOverride <= 3 ? filterOverride : int(m_filterMode);

  float bias = m_lodBias;
  float biasOverride = 0.0f;
  RenderContextExtensionBase::GetMipmapLODBiasOverride(biasOverride);
  // Zero stands for no override, so an override can replace the bias with any value but 0.
  if (biasOverride != 0.0f) bias = biasOverride;

  RenderContextExtensionBase::AnisotropyOverride anisoOverride = 2;
  RenderContextExtensionBase::GetMaxAnisotropyOverride(anisoOverride);
  // The starting value 2 means up to 4 samples, as does every value other than 0 and 1.
  const GXAnisotropy maxAniso = anisoOverride == 0 ? GX_ANISO_1 : anisoOverride == 1 ? GX_ANISO_2 : GX_ANISO_4;

  // SetFilterMode refuses palettised textures, but the override does not pass through it.
  if (m_palettised && filter == FM_ANISOTROPIC) filter = FM_BILINEAR;
  const GXBool clamp = m_lodBiasClamp ? GX_TRUE : GX_FALSE;
  switch (filter) {
    case FM_POINT:
      GXInitTexObjLOD(&m_texObj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, bias, clamp, GX_FALSE, GX_ANISO_1);
      break;
    case FM_BILINEAR:
      GXInitTexObjLOD(&m_texObj, minFilter, GX_LINEAR, 0.0f, maxLod, bias, clamp, GX_FALSE, GX_ANISO_1);
      break;
    case FM_ANISOTROPIC:
      GXInitTexObjLOD(&m_texObj, minFilter, GX_LINEAR, 0.0f, maxLod, bias, clamp, GX_FALSE, maxAniso);
      break;
    default:
      // An unknown filter leaves the LOD state of the previous call in the object.
      break;
  }
}

void TARExtension::Use(GXTexMapID map, uint32_t paletteSlot) {
  // Worked out on each use because the overrides are global and may have changed since the last
  // one.
  SetTextureLODStates();
  if (m_palettised) {
    GXLoadTlut(&m_tlutObj, paletteSlot);
    // The object must name its palette slot before GXLoadTexObj sends it to the hardware.
    GXInitTexObjTlut(&m_texObj, paletteSlot);
  }
  GXLoadTexObj(&m_texObj, map);
  const SHAPE* clut = m_shape.get() ? SHAPE_clut(m_shape.get()) : nullptr;
  if (clut && clut->id == 0x33) {
    // The second 16-bit half of every colour, in the next slot and map. The palette holds 32 bits
    // a colour: when the halves' alignment leaves the second one short of room (a colour count
    // not a multiple of 16), only the colours that fit are loaded rather than reading past it.
    const uint32_t entries = uint32_t(uint16_t(clut->width));
    // Each half takes 2 bytes a colour, and the second begins at the next multiple of 32. For 256
    // colours second is 512 and room is (1024 - 512) / 2 = 256, so all are loaded. For 20 colours
    // second is 64 and room is (80 - 64) / 2 = 8.
    const uint32_t second = (2 * entries + 31) & ~31u;
    const uint32_t room = 4 * entries > second ? (4 * entries - second) / 2 : 0;
    GXTlutObj half{};
    GXInitTlutObj(&half, SHAPE_data(clut) + second, GX_TL_IA8, u16(std::min(entries, room)));
    GXLoadTlut(&half, paletteSlot + 1);
    // The object now names the second slot; the next Use of a palettised texture puts the first
    // one back before loading. Callers must keep paletteSlot + 1 and map + 1 free for such images.
    GXInitTexObjTlut(&m_texObj, paletteSlot + 1);
    GXLoadTexObj(&m_texObj, GXTexMapID(map + 1));
  }
}

void TARExtension::SetNumTexGens(int n) {
  gNumTexGens = n;
  GXSetNumTexGens(u8(n));
}

void TARExtension::SetTexCoordGen(int coordinate, uint32_t type, uint32_t source, uint32_t matrix, bool normalise,
                                  uint32_t postMatrix) {
  if (coordinate >= 0 && coordinate < kNumTexGens) gTexGens[coordinate] = {type, source, matrix, normalise, postMatrix};
  GXSetTexCoordGen2(GXTexCoordID(coordinate), GXTexGenType(type), GXTexGenSrc(source), matrix,
                    normalise ? GX_TRUE : GX_FALSE, postMatrix);
}

// Resets the records only: coordinate i comes from texture coordinate i through identity matrices.
// The hardware keeps its setup until SetTexCoordGen is called.
void TARExtension::ResetTexCoordGens() {
  for (int i = 0; i < kNumTexGens; ++i) {
    gTexGens[i] = {GX_TG_MTX2x4, uint32_t(GX_TG_TEX0 + i), GX_IDENTITY, false, GX_PTIDENTITY};
  }
}

TAR::TAR(const SHAPE* shape) {
  // InitFromShape has the same fallback, but the sizes are already needed here. The fallback is 4
  // x 4, so it repeats.
  if (!shape) shape = QelGLInternal::FailedShape();
  const bool powers = IsPowerOfTwo(shape->width) && IsPowerOfTwo(shape->height);
  // Must precede InitFromShape, which writes these modes into the texture object.
  m_ext.m_wrapS = m_ext.m_wrapT = powers ? GX_REPEAT : GX_CLAMP;
  m_ext.InitFromShape(shape);
}

TAR::TAR(const TAR& other) : m_ext(other.m_ext) {}

void* TAR::operator new(std::size_t size) { return QelGLInternal::QelGLMalloc(uint32_t(size), nullptr); }

// The sized form is needed because the free hook takes the size that operator new asked for.
void TAR::operator delete(void* memory, std::size_t size) { QelGLInternal::QelGLFree(memory, uint32_t(size)); }

// One side that is not a power of two clamps both axes, whereas SetClampModeU and SetClampModeV
// judge each axis alone. The result is true even when the mode was replaced.
bool TAR::SetClampMode(int mode) {
  const bool powers = IsPowerOfTwo(m_ext.Width()) && IsPowerOfTwo(m_ext.Height());
  m_ext.m_wrapS = m_ext.m_wrapT = powers ? uint32_t(mode) : uint32_t(GX_CLAMP);
  m_ext.InitWrap();
  return true;
}

bool TAR::SetFilterMode(int mode) {
  // A refusal keeps the earlier filter.
  if (mode == FM_INVALID || m_ext.m_palettised) return false;
  m_ext.m_filterMode = uint32_t(mode);
  return true;
}

bool TAR::SetMIPMAPLODBias(float bias) {
  // False does not mean unchanged: a bias beyond a limit is stored as that limit.
  if (bias > kMaxLODBias) return m_ext.m_lodBias = kMaxLODBias, false;
  if (bias < kMinLODBias) return m_ext.m_lodBias = kMinLODBias, false;
  m_ext.m_lodBias = bias;
  return true;
}

bool TAR::SetMIPMAPMode(int mode) {
  // Here too false comes with a change, as nearest is stored in place of linear.
  if (m_ext.m_palettised && mode == MMM_LINEAR) return m_ext.m_mipmapMode = MMM_NEAREST, false;
  m_ext.m_mipmapMode = uint32_t(mode);
  return true;
}

}  // namespace QelGL

// The loader's hooks for texture records and texture arrays from property text.
namespace QelGLInternal {

namespace {

// Size of a texture record and byte offsets of the fields read from it; its number fields are
// big-endian.
constexpr size_t kRecordBytes = 88;
constexpr size_t kRecordName = 4;
constexpr size_t kRecordWrapS = 28;
constexpr size_t kRecordWrapT = 32;
constexpr size_t kRecordHasPalette = 40;
constexpr size_t kRecordPaletteName = 44;

SHAPE* LookUpImage(const char* fourChars, QelGL::DynamicLoader* loader) {
  char name[QelGL::DynamicLoader::kShapeSymbolSize];
  QelGL::DynamicLoader::MakeShapeSymbol(fourChars, name);
  bool found = false;
  void* image = QelGL::DynamicLoader::gSymbolPool.Search(name, found);
  // The global pool goes first and the loader is asked only if that gives no image. A name stored
  // with a null value counts as missing, and without a loader the result is then null.
  if (!found || !image) {
    image = nullptr;
    if (loader) loader->GetAddr(QelGL::DynamicLoader::ShapeType, name, image);
  }
  return static_cast<SHAPE*>(image);
}

// A palette image is used as it is; any other image lends its palette.
const SHAPE* PaletteOf(const SHAPE* image) {
  if (!image) return nullptr;
  if (image->id == 0x30 || image->id == 0x31 || image->id == 0x32) return image;
  return SHAPE_clut(image);
}

struct ValueWord {
  const char* word;
  int value;
};
constexpr ValueWord kSetterWords[] = {
    {"QelGL::CM_CLAMP", 0},     {"QelGL::CM_WRAP", 1},           {"QelGL::CM_MIRROR", 2},
    {"QelGL::FM_POINT", 1},     {"QelGL::FM_BILINEAR", 2},       {"QelGL::FM_ANISOTROPIC", 3},
    {"QelGL::FM_QUINCUNX", -1}, {"QelGL::FM_GAUSSIANCUBIC", -1}, {"QelGL::MMM_OFF", 0},
    {"QelGL::MMM_NEAREST", 1},  {"QelGL::MMM_LINEAR", 2},
};
constexpr ValueWord kGCClampWords[] = {
    {"QelGL::GCCM_CLAMP", 0},
    {"QelGL::GCCM_WRAP", 1},
    {"QelGL::GCCM_MIRROR", 2},
};

// The complaint is a format with one %s for the word. An unknown word yields 0, which the callers
// apply like any listed value.
template <size_t N>
int WordValue(const ValueWord (&table)[N], const char* word, const char* complaint) {
  for (const ValueWord& w : table) {
    if (std::strcmp(w.word, word) == 0) return w.value;
  }
  QelGL::PrintMessage(0, complaint, word);
  return 0;
}

int SetterValue(const char* word) {
  return WordValue(kSetterWords, word, "INTERNAL ERROR: Invalid TAR api function parameter '%s'\n");
}
int GCClampValue(const char* word) { return WordValue(kGCClampWords, word, "INTERNAL ERROR: Invalid TAR value %s\n"); }

// The count of a "SHAPENAME" property: at least 1; 0 when the array could not be sized.
int ArrayCount(const char* text) {
  if (!text) return 1;
  // strtoll reports overflow through errno but never clears it, so an old ERANGE would be mistaken
  // for a new one.
  errno = 0;
  const long long n = std::strtoll(text, nullptr, 10);
  // Text without digits reads as 0 and counts as 1. A number below the range does so too, because
  // this test comes before the one on errno.
  if (n < 1) return 1;
  // The limit keeps elements times stride within an int, so the 32-bit byte sizes computed from it
  // cannot wrap.
  if (errno == ERANGE || n > INT_MAX / kRuntimeTARStride) return 0;
  return int(n);
}

// Keys must match exactly and unknown ones are ignored. Settings act in the order of the text: a
// SetClampMode after GCEXTOBJ_SetClampModeU replaces the U mode again.
void ApplySetting(QelGL::TAR& tar, const char* key, const char* value, QelGL::DynamicLoader* loader) {
  if (std::strcmp(key, "CLUTNAME") == 0) {
    // If no palette is found, the texture keeps the one it has.
    if (const SHAPE* clut = PaletteOf(LookUpImage(value, loader))) tar.SwapClut(clut);
  } else if (std::strcmp(key, "GCEXTOBJ_SetLODBiasClamp") == 0) {
    tar.Extension().SetLODBiasClamp(std::strcmp(value, "true") == 0);
  } else if (std::strcmp(key, "GCEXTOBJ_SetClampModeU") == 0) {
    tar.Extension().SetClampModeU(GCClampValue(value));
  } else if (std::strcmp(key, "GCEXTOBJ_SetClampModeV") == 0) {
    tar.Extension().SetClampModeV(GCClampValue(value));
  } else if (std::strcmp(key, "SetClampMode") == 0) {
    tar.SetClampMode(SetterValue(value));
  } else if (std::strcmp(key, "SetFilterMode") == 0) {
    tar.SetFilterMode(SetterValue(value));
  } else if (std::strcmp(key, "SetMIPMAPMode") == 0) {
    tar.SetMIPMAPMode(SetterValue(value));
  } else if (std::strcmp(key, "SetMIPMAPLODBias") == 0) {
    tar.SetMIPMAPLODBias(std::strtof(value, nullptr));
  }
}

}  // namespace

void TARConstructor(void* record, QelGL::DynamicLoader* loader, const char* /*name*/) {
  if (!record) return;
  uint8_t saved[kRecordBytes];
  // The TAR is built over the record itself, so names and flags must be read from this copy
  // afterwards.
  std::memcpy(saved, record, kRecordBytes);
  const char* imageName = reinterpret_cast<const char*>(saved + kRecordName);
  SHAPE* image = LookUpImage(imageName, loader);
  if (!image) QelGL::PrintMessage(11, "Shape %4.4s not found. Using dummy texture!\n", imageName);
  auto* tar = new (record) QelGL::TAR(image);
  std::memcpy(record, saved, 4);  // the first word stays as loaded
  // Any nonzero word means wrap. This replaces the constructor's choice axis by axis, so a 64 x 48
  // image can still wrap in U.
  tar->Extension().SetClampModeU(corelib::LoadBE<uint32_t>(saved + kRecordWrapS) ? QelGL::GCCM_WRAP
                                                                                 : QelGL::GCCM_CLAMP);
  tar->Extension().SetClampModeV(corelib::LoadBE<uint32_t>(saved + kRecordWrapT) ? QelGL::GCCM_WRAP
                                                                                 : QelGL::GCCM_CLAMP);
  if (corelib::LoadBE<uint32_t>(saved + kRecordHasPalette)) {
    const char* paletteName = reinterpret_cast<const char*>(saved + kRecordPaletteName);
    if (const SHAPE* clut = PaletteOf(LookUpImage(paletteName, loader))) tar->SwapClut(clut);
  }
}

void TARDestructor(void* record) {
  // Ends the object without freeing its memory, which TARConstructor did not allocate.
  if (record) static_cast<QelGL::TAR*>(record)->~TAR();
}

void* RuntimeAllocTARConstructor(const char* text, QelGL::DynamicLoader* loader, int& count, bool& destroyWithLoader,
                                 const char* name) {
  PropertyParser parser(text);
  uint8_t* array = nullptr;
  int elements = 0;
  for (int i = 0; i < parser.GetCount(); ++i) {
    const PropertyParser::Property* p = parser.GetProperty(i);
    if (!p || !p->key) continue;
    if (std::strcmp(p->key, "UID") == 0) {
      // The mere presence of UID, with or without a value, ties the array's life to the loader.
      destroyWithLoader = true;
      continue;
    }
    if (std::strcmp(p->key, "SHAPENAME") == 0) {
      // The first SHAPENAME that has a value makes the array; later ones are ignored.
      if (array || p->valueCount < 1) continue;
      elements = ArrayCount(p->valueCount > 1 ? p->values[1] : nullptr);
      void* memory = elements ? QelGLMalloc(uint32_t(elements) * kRuntimeTARStride, name) : nullptr;
      if (!memory) {
        QelGL::PrintMessage(0, "TAR array %s: %s elements cannot be allocated\n", name ? name : "",
                            p->valueCount > 1 ? p->values[1] : "1");
        // count is not written on this path, nor when the text has no SHAPENAME.
        return nullptr;
      }
      array = static_cast<uint8_t*>(memory);
      // Missing images fall back silently here.
      new (array) QelGL::TAR(LookUpImage(p->values[0], loader));
      continue;
    }
    // Settings before SHAPENAME have no texture to act on and are skipped, so the order of the
    // properties matters. Those without exactly one value are skipped too.
    if (!array || p->valueCount != 1) continue;
    ApplySetting(*reinterpret_cast<QelGL::TAR*>(array), p->key, p->values[0], loader);
  }
  if (!array) return nullptr;
  const auto* first = reinterpret_cast<const QelGL::TAR*>(array);
  // Settings went to element 0 alone; copying it once they are all applied gives each element the
  // same state without further image lookups.
  for (int i = 1; i < elements; ++i) new (array + size_t(i) * kRuntimeTARStride) QelGL::TAR(*first);
  count = elements;
  return array;
}

// count must be the number the constructor handed back, since both the destructor calls and the
// freed size depend on it.
void RuntimeAllocTARDestructor(void* array, int count) {
  if (!array) return;
  auto* bytes = static_cast<uint8_t*>(array);
  for (int i = 0; i < count; ++i) reinterpret_cast<QelGL::TAR*>(bytes + size_t(i) * kRuntimeTARStride)->~TAR();
  QelGLFree(array, uint32_t(count) * kRuntimeTARStride);
}

}  // namespace QelGLInternal
