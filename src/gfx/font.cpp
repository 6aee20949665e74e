/*
 * Wraps the font library's handles in CFont objects and takes in the font definitions that name
 * their data. Fonts made from the same data pointer share one counted handle, so colour, height
 * and scale set through one of them show in the others, while snapping and justification belong to
 * each CFont. CFont::InitClass must run before a font is made, since no handle is given out until
 * the ready flag is set. A CFont without a handle still works: it draws nothing and measures as 0.
 */
#include "gfx/font.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/screen.h"
#include "gfxlib/fontlib.h"
#include "gfxlib/qelglfont.h"
#include "loading/resourcemanager/defaulttype.h"

namespace CFontModule {
bool g_bReady = false;
// The entries in use are always the first s_fontRefsCount, with no gaps, and each holds a handle,
// the data it was made from and its number of users.
FontRef s_fontRefs[CFont::kMaxFontObjects];
int32_t s_fontRefsCount = 0;
}  // namespace CFontModule

FontHandler* g_FontHandler = nullptr;

namespace {

using CFontModule::s_fontRefs;
using CFontModule::s_fontRefsCount;

constexpr const char* kLabel = "gfx/font";

// The match function picks which member the key is compared with. The pointer returned is good
// only until an entry is removed, because removal moves the last entry.
CFontModule::FontRef* FindRef(bool (*match)(const CFontModule::FontRef&, const void*), const void* key) {
  for (int32_t i = 0; i < s_fontRefsCount; ++i)
    if (match(s_fontRefs[i], key)) return &s_fontRefs[i];
  return nullptr;
}

bool HasData(const CFontModule::FontRef& ref, const void* data) { return ref.data == data; }
bool HasFont(const CFontModule::FontRef& ref, const void* font) { return ref.font == font; }

}  // namespace

// ---- Class set-up and the shared font objects.

void CFont::InitClass(CScreen* /*screen*/) {
  FontHandler::InitClass();
  FONT_installdriver(&QelGL::QelGLdriver);
  FONT_installdriverextensions(&QelGL::QelGLdriverext);
  FONT_init();
  CFontModule::g_bReady = true;
  s_fontRefsCount = 0;
}

void CFont::Startup() {
  if (g_FontHandler) g_FontHandler->Startup();
}

void CFont::Reset() {
  if (g_FontHandler) g_FontHandler->Reset();
}

void CFont::Shutdown() {
  if (g_FontHandler) g_FontHandler->Shutdown();
}

FONT* CFont::CreateHandle(char* data) {
  if (!CFontModule::g_bReady) return nullptr;
  // The key is the data's address, not its contents, so equal data at two addresses gets two
  // handles. Each handle given out must be matched by one DestroyHandle.
  if (CFontModule::FontRef* ref = FindRef(HasData, data)) {
    ++ref->count;
    return ref->font;
  }
  if (s_fontRefsCount >= kMaxFontObjects) {
    SysPrintMsg("CFont: all %d font objects are in use; the font gets none\n", kMaxFontObjects);
    return nullptr;
  }
  FONT* font = FONT_create(data);
  // A failed creation takes no table entry, so a later call with the same data tries again.
  if (!font) return nullptr;
  s_fontRefs[s_fontRefsCount++] = {font, data, 1};
  return font;
}

void CFont::DestroyHandle(FONT* font) {
  if (!CFontModule::g_bReady) return;
  CFontModule::FontRef* ref = FindRef(HasFont, font);
  // Unknown handles are ignored, and only the last user gets past this line. With two users the
  // first call lowers the count to 1 and returns; the second reaches 0 and destroys the font.
  if (!ref || --ref->count > 0) return;
  FONT_destroy(font);
  // The table stays packed.
  *ref = s_fontRefs[--s_fontRefsCount];
}

// ---- A font.

CFont::CFont(char* data) : m_handle(CreateHandle(data)) { Init(); }

CFont::~CFont() {
  if (m_handle && m_handle != FONTstand) DestroyHandle(m_handle);
  m_handle = nullptr;
}

void CFont::Init() {
  if (m_handle) {
    // These settings go to the shared handle, so making another CFont from the same data applies
    // them again for the existing ones too.
    m_handle->filter = 1;
    m_handle->depthTest = 0;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    FONT_getrecta(m_handle, "ABC", &x, &y, &w, &h);
    // Set when the sample's box starts no more than half its height before the drawing position:
    // with h = 20, a y of -2 sets it and a y of -16 doesn't.
    m_baseline = y >= -0.5f * h;
  }
  m_snapX = m_snapY = 0;
  m_justification = 0;
}

void CFont::SetColor(unsigned rgba) {
  if (m_handle) m_handle->colour = rgba;
}

void CFont::SetColor(CColor c) { SetColor(unsigned(c.r) << 24 | unsigned(c.g) << 16 | unsigned(c.b) << 8 | c.a); }

unsigned CFont::GetColor() const { return m_handle ? unsigned(m_handle->colour) : 0; }

void CFont::SetHeight(float height) {
  if (m_handle) m_handle->charHeight = height;
}

float CFont::GetHeight() const { return m_handle ? float(m_handle->charHeight) : 0.0f; }

void CFont::SetScale(float x, float y) {
  if (!m_handle) return;
  m_handle->hScale = x;
  m_handle->vScale = y;
}

void CFont::GetScale(float& x, float& y) const {
  x = m_handle ? float(m_handle->hScale) : 0.0f;
  y = m_handle ? float(m_handle->vScale) : 0.0f;
}

void CFont::SetDepth(unsigned /*depth*/) {
  if (m_handle) m_handle->depth = 0.0f;
}

void CFont::GetRenderedSize(const char* text, float& width, float& height) const {
  // The zeros are the result when there is no handle, so callers get a size of 0 and justification
  // moves nothing.
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  if (m_handle) FONT_getrecta(m_handle, text, &x, &y, &w, &h);
  // The box's offset is added, so the size runs from the drawing position to the far edge: an
  // offset of 2 and a width of 30 give 32.
  width = w + x;
  height = h + y;
}

void CFont::GetRenderedSizeW(const unsigned short* text, float& width, float& height) const {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  if (m_handle) FONT_getrectw(m_handle, text, &x, &y, &w, &h);
  width = w + x;
  height = h + y;
}

void CFont::Justify(float& x, float& y, float width, float height) const {
  // Centring wins when both horizontal flags are set, and the vertical flags work the same way.
  // For x = 320 and a width of 100, centring gives 270 and right justification 220.
  if (m_justification & JUSTIFY_HCENTRE) {
    x -= width * 0.5f;
  } else if (m_justification & JUSTIFY_RIGHT) {
    x -= width;
  }
  if (m_justification & JUSTIFY_VCENTRE) {
    y -= height * 0.5f;
  } else if (m_justification & JUSTIFY_BOTTOM) {
    y -= height;
  }
}

void CFont::ComputeJustification(float& x, float& y, const char* text) const {
  float width = 0.0f, height = 0.0f;
  GetRenderedSize(text, width, height);
  Justify(x, y, width, height);
}

void CFont::ComputeJustificationW(float& x, float& y, const unsigned short* text) const {
  float width = 0.0f, height = 0.0f;
  GetRenderedSizeW(text, width, height);
  Justify(x, y, width, height);
}

void CFont::Snap(float& x, float& y) const {
  // Scale and displacement are applied before rounding to the nearest whole number: with scale 1.5
  // and displacement 0, 101 becomes 151.5 and then 152. An axis that isn't snapped is left as it
  // came, without scaling.
  if (m_snapX) x = std::floor(x * CScreen::m_2dXScale + CScreen::m_2dXDisp + 0.5f);
  if (m_snapY) y = std::floor(y * CScreen::m_2dYScale + CScreen::m_2dYDisp + 0.5f);
}

void CFont::DrawText(float x, float y, const char* text) const {
  if (!m_handle) return;
  // Snapped first, so a justified position need not be whole pixels.
  Snap(x, y);
  if (m_justification) ComputeJustification(x, y, text);
  FONT_drawtexta(m_handle, x, y, text);
}

void CFont::DrawTextW(float x, float y, const unsigned short* text) const {
  if (!m_handle) return;
  Snap(x, y);
  if (m_justification) ComputeJustificationW(x, y, text);
  FONT_drawtextw(m_handle, x, y, text);
}

void CFont::DrawTextF(float x, float y, const char* format, ...) const {
  char text[kFormatBuffer];
  va_list args;
  va_start(args, format);
  // Text that doesn't fit is cut to kFormatBuffer - 1 characters and still ends in a null, which
  // DrawText relies on.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DrawText(x, y, text);
}

// ---- The font definitions.

void FontHandler::InitClass() {
  if (g_FontHandler) return;
  // The label lasts until the end of the function, so it covers the allocation below.
  display::ScopedAllocLabel label(kLabel);
  g_FontHandler = new FontHandler;
}

FontHandler::FontHandler() : CDefinitionHandler("FontType", kLabel) {}

void FontHandler::Notify(const Velmora::ResourceManager::Id& type,
                         const Velmora::ResourceManager::NotifyParams& params) {
  SysPrintMsg("FontHandler::Notify() Number of FontType objects coming in: '%d' \n", params.count);
  CDefinitionHandler::Notify(type, params);
}

void FontHandler::ProcessField(const Velmora::ResourceManager::Id& /*type*/, int /*id*/,
                               const Velmora::ResourceManager::Field& field) {
  FontDefinition* definition = m_table.Current();
  // With no current definition there is nowhere to store the field, so it is dropped.
  if (!definition) return;
  // An unknown field is reported and skipped; the definition keeps what it already has.
  if (field.GetID() != kFieldFile) {
    SysPrintMsg("WARNING: Unknown field in FontType,  field id is %d", int(field.GetID()));
    return;
  }
  // One call supplies both the pointer and the size, so the two stay in step.
  definition->data = Loading::ResourceManager::DefaultType::FindAsset(field, &definition->size);
}
