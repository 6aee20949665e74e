/*
 * Turns the first image of an archive into a texture and draws it as 2D quads and polygons. Each
 * constructor finds an archive in its own way and then calls Init, which builds the texture; if
 * either step fails the sprite stays empty and the draw calls return early. Drawing goes through
 * one static drawer that InitClass must have made: check the volatile buffer, set texture and
 * primitive type, emit mapped vertices, then End. SpriteHandler fills the definitions used by the
 * id constructor while resources load, keeping one image per sprite according to the game
 * language.
 */
#include "gfx/sprite.h"

#include <cmath>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/screen.h"
#include "display/viewport.h"
#include "game_logic/frameloop.h"
#include "gamerecords/gamesettings.h"
#include "gfx/archiveimage.h"
#include "gfxlib/drawshared.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "loading/resourcemanager/defaulttype.h"
#include "system/dornalfilesystem.h"

QelGL::DrawTexturedShared* CSprite::s_pDrawer = nullptr;
SpriteHandler* g_SpriteHandler = nullptr;

const SpriteHandler::LanguageField SpriteHandler::kLanguageFields[5] = {
    {0xB615F668, LANGUAGE_SPANISH},  // "SpanishTexture"
    {0xDE1CA0B8, LANGUAGE_ITALIAN},  // "ItalianTexture"
    {0x8297F4D9, LANGUAGE_FRENCH},   // "FrenchTexture"
    {0x2ACF93CB, LANGUAGE_SWEDISH},  // "SwedishTexture"
    {0xF470A0D2, LANGUAGE_DANISH},   // "DanishTexture"
};

namespace {

constexpr const char* kLabel = "gfx/sprite";
constexpr int kFilePriority = 100;
constexpr int kFileReadMode = 1;
constexpr uintptr_t kBufferAlignment = 32;
// Past this much of the volatile buffer in use, the sprite waits for the processor and starts it
// over; with less than the last part free it skips the draw.
constexpr intptr_t kVolatileRewindMargin = 20480;
constexpr intptr_t kVolatileDrawMargin = 4096;
// Corners within this of the screen's corners make a full-screen quad.
constexpr float kFullScreenEpsilon = 0.0001f;

// Indexed by EPolyPrimType, so the order must match that enum; the last entry, for POLY_POLYGON,
// is a strip because DrawPoly reorders its vertices.
constexpr QelGL::PrimitiveType kPolyPrimitives[] = {QelGL::PT_POINTLIST,     QelGL::PT_LINELIST,
                                                    QelGL::PT_LINESTRIP,     QelGL::PT_TRIANGLELIST,
                                                    QelGL::PT_TRIANGLESTRIP, QelGL::PT_TRIANGLESTRIP};

// What the archive in memory says its own size is; such an archive is trusted as far as that.
size_t ArchiveExtent(const ShapeFile* archive) {
  return archive ? corelib::LoadLE<uint32_t>(reinterpret_cast<const uint8_t*>(archive) + 4) : 0;
}

// The current viewport's mapping of 2D coordinates to its pixels.
struct ScreenMapping {
  float left = 0.0f, top = 0.0f;
  float xScale = 1.0f, yScale = 1.0f;
};

ScreenMapping CurrentMapping() {
  ScreenMapping m;
  if (!g_viewport) return m;
  m.left = g_viewport->m_left;
  m.top = g_viewport->m_top;
  // Without a positive size the scales stay 1, which avoids dividing by zero. A 320-wide viewport
  // on a 640-wide screen gives an x scale of 2, so with left at 50 an x of 90 lands at 80.
  if (g_viewport->m_width > 0.0f && g_viewport->m_height > 0.0f) {
    m.xScale = float(CScreen::m_sWidth) / g_viewport->m_width;
    m.yScale = float(CScreen::m_sHeight) / g_viewport->m_height;
  }
  return m;
}

uint32_t Pack(QelGL::Colour c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a; }

bool Near(float a, float b) { return std::fabs(a - b) < kFullScreenEpsilon; }

// Snaps where asked, maps into the viewport and adds the vertex to the shared drawer.
void Emit(QelGL::DrawTexturedShared& drawer, const ScreenMapping& m, bool snapX, bool snapY, float x, float y, float z,
          const COORD4& stq, QelGL::Colour colour) {
  // Adding 0.5 before floor rounds to the nearest whole pixel, halves upward: with scale 1 and
  // displacement 0, 10.6 becomes 11 and 10.4 becomes 10.
  if (snapX) x = std::floor(x * CScreen::m_2dXScale + CScreen::m_2dXDisp + 0.5f);
  if (snapY) y = std::floor(y * CScreen::m_2dYScale + CScreen::m_2dYDisp + 0.5f);
  drawer.AddVertex((x - m.left) * m.xScale, (y - m.top) * m.yScale, z, stq.x, stq.y, Pack(colour));
}

// Only the top-left and bottom-right corners are compared, so the other two are taken to complete
// the rectangle.
bool IsFullScreen(const COORD4* corners) {
  return Near(corners[0].x, 0.0f) && Near(corners[0].y, 0.0f) && Near(corners[2].x, float(CScreen::m_sWidth)) &&
         Near(corners[2].y, float(CScreen::m_sHeight));
}

}  // namespace

// ---- Class set-up.

void CSprite::InitClass(CScreen* /*screen*/) {
  SpriteHandler::InitClass();
  if (s_pDrawer) return;
  display::ScopedAllocLabel label(kLabel);
  s_pDrawer = new QelGL::DrawTexturedShared;
  QelGL::GeoPrimState& state = s_pDrawer->GetState();
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaBlendMode(QelGL::ABM_BLEND);
  // Sprites are never rejected by depth.
  state.SetDepthTestMethod(QelGL::DTM_ALWAYS);
  state.SetAlphaCompareValue(0);
  state.SetAlphaTestEnable(false);
  state.SetAlphaTestMethod(QelGL::ATM_ALWAYS);
}

void CSprite::Startup() {
  if (g_SpriteHandler) g_SpriteHandler->Startup();
}

void CSprite::Reset() {
  if (g_SpriteHandler) g_SpriteHandler->Reset();
}

void CSprite::Shutdown() {
  if (g_SpriteHandler) g_SpriteHandler->Shutdown();
}

bool CSprite::DoesSpriteExist(unsigned id) { return g_SpriteHandler && g_SpriteHandler->Find(id); }

// ---- Construction.

CSprite::CSprite(ShapeFile* archive) : m_pShapeFile(archive) {
  if (archive) Init(ArchiveExtent(archive));
}

CSprite::CSprite(const char* name, ESpriteLoadType /*type*/) {
  if (!name) return;
  int size = 0;
  void* data = DornalFileSystem::File_Load(name, &size, 0);
  if (!data) {
    SysPrintMsg("CSprite::CSprite(%s):  File_Load... FAILED!!!\n", name);
    return;
  }
  m_pShapeFile = static_cast<ShapeFile*>(data);
  // Tells the destructor to unload this archive; the other constructors leave it 0 because their
  // memory belongs to someone else.
  m_ownsArchive = 1;
  Init(size_t(size));
}

CSprite::CSprite(const char* name, ESpriteLoadType /*type*/, void* buffer, int capacity, int& used) {
  const auto start = reinterpret_cast<uintptr_t>(buffer);
  // Rounds up to the next multiple of 32: an address of 0x1005 becomes 0x1020, and used starts at
  // 27, the bytes skipped. An aligned address stays put.
  const uintptr_t aligned = (start + kBufferAlignment - 1) & ~(kBufferAlignment - 1);
  used = int(aligned - start);
  if (!name) return;
  FILEHANDLE file = DornalFileSystem::File_Open(name, kFileReadMode, kFilePriority);
  if (!file) {
    used = 0;
    SysPrintMsg("CSprite::CSprite(%s):  File_Open... FAILED!!!\n", name);
    return;
  }
  const int size = DornalFileSystem::File_Size(file, kFilePriority);
  // The sum is made in 64 bits so that a large file size cannot overflow int and pass the test.
  const bool fits = buffer && size > 0 && int64_t(used) + size <= int64_t(capacity);
  const bool read =
      fits && DornalFileSystem::File_Read(file, 0, reinterpret_cast<void*>(aligned), size, kFilePriority) == size;
  DornalFileSystem::File_Close(file, kFilePriority);
  if (!read) {
    SysPrintMsg("CSprite::CSprite(%s): %d bytes do not fit in the %d lent or could not be read\n", name, size,
                capacity);
    used = 0;
    return;
  }
  used += size;
  m_pShapeFile = reinterpret_cast<ShapeFile*>(aligned);
  Init(size_t(size));
}

CSprite::CSprite(unsigned id) {
  const SpriteDefinition* definition = g_SpriteHandler ? g_SpriteHandler->Find(id) : nullptr;
  // A definition given only another language's image has none.
  if (!definition || !definition->imageData) return;
  m_pShapeFile = static_cast<ShapeFile*>(const_cast<void*>(definition->imageData));
  Init(definition->imageSize);
}

CSprite::~CSprite() {
  // The texture was built from an image inside the archive, so it is deleted before the archive is
  // unloaded.
  if (m_ownsTexture) delete m_pTexture;
  m_pTexture = nullptr;
  if (m_ownsArchive) DornalFileSystem::File_Unload(m_pShapeFile);
  m_pShapeFile = nullptr;
}

void CSprite::Init(size_t extent) {
  if (!m_pTexture) {
    // When no image is found, the texture stays null and the width and height 0, which is the
    // empty state the draw methods test for.
    if (const SHAPE* shape = GCRenderUtil::ArchiveImage(m_pShapeFile, extent, 0)) {
      m_pTexture = new QelGL::TAR(shape);
      m_ownsTexture = 1;
      m_width = shape->width;
      m_height = shape->height;
    }
  }
  if (m_pTexture) m_pTexture->SetClampMode(QelGL::CM_CLAMP);
  m_snapX = m_snapY = 0;
}

// ---- Drawing.

bool CSprite::RoomInVolatileBuffer() const {
  QelGL::GCBuffer* buffer = QelGL::RenderContextExtension::GetCurrentVolatileBuffer();
  if (!buffer || !buffer->mbegin) return true;
  const intptr_t size = buffer->msize;
  // With 65536 bytes, a rewind happens once more than 45056 are in use. The wait has to come
  // before the reset, because earlier draws may still be reading the bytes that new vertices would
  // overwrite.
  if (buffer->mcurrent - buffer->mbegin > size - kVolatileRewindMargin) {
    QelGL::RenderContextExtension::WaitForDrawsToComplete();
    buffer->mcurrent = buffer->mbegin;
    // What the materials copied there is overwritten from now on.
    QelGLInternal::ForgetVolatileCopies();
  }
  // After a rewind nothing is in use, and without one at least 20480 bytes are free, so this fails
  // only for a buffer of 4096 bytes or fewer.
  return buffer->mcurrent - buffer->mbegin < size - kVolatileDrawMargin;
}

void CSprite::DrawQuad(const COORD4* corners, const QelGL::Colour* colours, const COORD2* uvs) {
  // The buffer check stands last because it can stall on the processor, and a sprite with nothing
  // to draw should not pay for that.
  if (!m_pTexture || !s_pDrawer || !RoomInVolatileBuffer()) return;
  s_pDrawer->SetTexture(m_pTexture);
  s_pDrawer->SetPrimitiveType(QelGL::PT_TRIANGLESTRIP);
  // A full-screen quad stays exactly on the screen's edges.
  const bool snap = !IsFullScreen(corners);
  const ScreenMapping mapping = CurrentMapping();
  // A strip wants the corners in zigzag order: 0, 1, 3 makes the first triangle and 1, 3, 2 the
  // second. Going round as 0, 1, 2, 3 would leave part of the quad uncovered.
  for (int i : {0, 1, 3, 2})
    Emit(*s_pDrawer, mapping, snap && m_snapX, snap && m_snapY, corners[i].x, corners[i].y, corners[i].z,
         STQ(uvs[i].x, uvs[i].y), colours[i]);
  s_pDrawer->End();
}

void CSprite::DrawPoly(const _spritepolyvert* vertices, int count, EPolyPrimType type) {
  if (!m_pTexture || !s_pDrawer || !RoomInVolatileBuffer()) return;
  if (type < POLY_POINTS || type > POLY_POLYGON) {
    SysPrintMsg("CSprite::DrawPoly: unknown primitive type %d\n", int(type));
    return;
  }
  s_pDrawer->SetTexture(m_pTexture);
  s_pDrawer->SetPrimitiveType(kPolyPrimitives[type]);
  const ScreenMapping mapping = CurrentMapping();
  auto emit = [&](int i) {
    const _spritepolyvert& v = vertices[i];
    Emit(*s_pDrawer, mapping, m_snapX, m_snapY, v.x, v.y, v.z, STQ(v), v.colour);
  };
  if (type != POLY_POLYGON) {
    for (int i = 0; i < count; ++i) emit(i);
  } else {
    // A zigzag from both ends covers the convex polygon as a strip.
    int i = 0, j = count - 1;
    // Five vertices go out as 0, 4, 1, 3 and then 2 from the line after the loop; six go out as 0,
    // 5, 1, 4, 2, 3 with none left over. A count of 0 emits nothing, since j starts at -1.
    for (; i < j; ++i, --j) {
      emit(i);
      emit(j);
    }
    if (i == j) emit(i);
  }
  s_pDrawer->End();
}

// ---- The sprite definitions.

void SpriteHandler::InitClass() {
  if (g_SpriteHandler) return;
  display::ScopedAllocLabel label(kLabel);
  g_SpriteHandler = new SpriteHandler;
}

SpriteHandler::SpriteHandler() : CDefinitionHandler("SpriteType", kLabel) {}

void SpriteHandler::ProcessField(const Velmora::ResourceManager::Id& /*type*/, int /*id*/,
                                 const Velmora::ResourceManager::Field& field) {
  SpriteDefinition* definition = m_table.Current();
  if (!definition) return;
  const uint32_t fieldId = field.GetID();
  if (fieldId == kFieldFile) {
    FindAsset(*definition, field, 0, 0);
    return;
  }
  for (const LanguageField& language : kLanguageFields)
    if (fieldId == language.id) FindAsset(*definition, field, 1, language.language);
}

// Makes the choice independent of the order in which the default and language fields arrive. If
// the game runs in French and the default comes first, the French field replaces it and deletes
// the default asset; if French comes first, the default is deleted on arrival. An image for
// another language is deleted at once, so a definition holds at most one asset.
void SpriteHandler::FindAsset(SpriteDefinition& definition, const Velmora::ResourceManager::Field& field, int strategy,
                              int language) {
  using Loading::ResourceManager::DefaultType;
  if (strategy == 0 && definition.imageData) {
    // The current language's image came first.
    DefaultType::DeleteAsset(field);
    return;
  }
  if (strategy == 1) {
    if (language != g_GameSettings.GetLanguage()) {
      DefaultType::DeleteAsset(field);
      return;
    }
    if (definition.imageData) {
      DefaultType::DeleteAsset(definition.assetId);
      definition.imageData = nullptr;
      definition.imageSize = 0;
      definition.assetId = 0;
    }
  }
  uint32_t size = 0;
  definition.imageData = DefaultType::FindAsset(field, &size);
  definition.imageSize = size;
  definition.assetId = field.GetCRC(0);
}

const SpriteDefinition* SpriteHandler::Find(unsigned id) const {
  const SpriteDefinition* found = m_table.Find(id);
  if (!found) SysPrintMsg("Could not locate sprite definition of id '0x%x'\n", id);
  return found;
}
