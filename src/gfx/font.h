// Text in the screen space of the 2D pass through the graphics library's fonts. Fonts made from
// the same font data share one library font object, counted by reference: its colour, character
// height, scale and depth are shared, while justification and pixel snapping belong to each
// CFont. The level's "FontType" resources are kept, sorted, by FontHandler.
#pragma once

#include <cstdint>

#include "corelib/color.h"
#include "gfx/definitiontable_local.h"

class CScreen;
struct FONT;

class CFont {
 public:
  // Justification bits; the centre bits win over the edge bits.
  enum : uint32_t {
    JUSTIFY_RIGHT = 1,
    JUSTIFY_HCENTRE = 2,
    JUSTIFY_BOTTOM = 4,
    JUSTIFY_VCENTRE = 8,
  };
  // Font objects in use at once; a font over further data has no handle.
  static constexpr int kMaxFontObjects = 32;
  // The largest formatted text of DrawTextF, terminator included; longer text is cut.
  static constexpr int kFormatBuffer = 1024;

  // Installs the library's font driver and makes its standard font; fonts made before have no
  // handle.
  static void InitClass(CScreen* screen);
  static void Startup();
  static void Reset();
  static void Shutdown();
  // The shared font object of the data, one more reference to it; null before InitClass, for
  // data that is not a font, and when every font object is in use (debug print).
  static FONT* CreateHandle(char* data);
  // One reference less; the last destroys the object. Unknown objects are ignored.
  static void DestroyHandle(FONT* font);

  explicit CFont(char* data);
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;
  void Init();

  // The shared attributes; a font without a handle keeps none (colour 0, height and scale 0).
  void SetColor(unsigned rgba);
  void SetColor(CColor colour);
  unsigned GetColor() const;
  void SetHeight(float height);
  float GetHeight() const;
  void SetScale(float x, float y);
  void GetScale(float& x, float& y) const;
  // The text is always drawn at depth 0; the argument is not kept.
  void SetDepth(unsigned depth);

  void SetJustification(unsigned flags) { m_justification = flags; }
  unsigned GetJustification() const { return m_justification; }
  void SetSnap(bool x, bool y) {
    m_snapX = x;
    m_snapY = y;
  }
  bool GetSnapX() const { return m_snapX != 0; }
  bool GetSnapY() const { return m_snapY != 0; }
  // Set when "ABC" reaches no higher than half its height above the pen.
  bool GetBaseline() const { return m_baseline != 0; }
  FONT* GetHandle() const { return m_handle; }

  // Width and height of the text's rectangle from the pen; 0 x 0 without a handle.
  void GetRenderedSize(const char* text, float& width, float& height) const;
  void GetRenderedSizeW(const unsigned short* text, float& width, float& height) const;
  void ComputeJustification(float& x, float& y, const char* text) const;
  void ComputeJustificationW(float& x, float& y, const unsigned short* text) const;

  void DrawText(float x, float y, const char* text) const;
  void DrawTextW(float x, float y, const unsigned short* text) const;
  void DrawTextF(float x, float y, const char* format, ...) const __attribute__((format(printf, 4, 5)));

 private:
  void Snap(float& x, float& y) const;
  void Justify(float& x, float& y, float width, float height) const;

  FONT* m_handle = nullptr;
  int32_t m_snapY = 0;
  int32_t m_snapX = 0;
  int32_t m_baseline = 0;
  uint32_t m_justification = 0;
};

// The module's state: the shared, counted font objects (kept packed) and the handler.
namespace CFontModule {
struct FontRef {
  FONT* font;
  const char* data;
  int32_t count;
};
extern bool g_bReady;
extern FontRef s_fontRefs[CFont::kMaxFontObjects];
extern int32_t s_fontRefsCount;
}  // namespace CFontModule

// One "FontType" resource.
struct FontDefinition {
  void* data = nullptr;  // the font data asset in the level's asset table
  uint32_t size = 0;
  uint32_t id = 0;
};

// Keeps the level's font definitions, sorted by id; nothing looks them up yet.
class FontHandler : public CDefinitionHandler<FontDefinition> {
 public:
  static constexpr uint32_t kFieldFile = 0x2CAD992E;

  // Makes g_FontHandler once and registers it for "FontType".
  static void InitClass();
  FontHandler();

  // Says how many definitions come, then makes their table.
  void Notify(const Velmora::ResourceManager::Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  void ProcessField(const Velmora::ResourceManager::Id& type, int id,
                    const Velmora::ResourceManager::Field& field) override;
};

// Null until FontHandler::InitClass.
extern FontHandler* g_FontHandler;
