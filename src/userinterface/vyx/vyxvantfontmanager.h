#pragma once
// Movie text drawn with the game's fonts: the runtime's text callbacks (slots 18 to 20) lay a
// field's text out with the HUD's font manager, keep it as a record of this table and draw it
// through the runtime's matrix and colour transform. Texts that begin with '$' or '#' are
// place-holder texts whose labels become localised strings or memory-card message texts. The
// manager's start-up is also the platform layer's.

#include <cstdint>

#include "uimovie/vyxrenderingcontext.h"

class CFont;
struct VyxAllocateStringParameters;
struct VyxAuxInitParms_t;
namespace QelGL {
class ViewPort;
class RenderContext;
}  // namespace QelGL

// One laid-out text.
struct VyxVantString {
  enum : uint32_t {
    kSizeMask = 0xff,  // the font size in whole points
    kWordWrap = 0x80000,
    kInUse = 0x200000,
    kBorder = 0x400000,
    kBackground = 0x800000,
  };
  CFont* font;
  float left, top, right, bottom;  // top and bottom moved onto the font's baseline
  float width, height;             // measured
  float hScale, vScale;
  int32_t alignment;  // 1 right, 2 centred, else left
  int32_t autoSize;
  uint32_t colour;  // red, green, blue, alpha
  uint32_t backgroundColour;
  uint32_t borderColour;
  uint32_t flags;
  uint16_t* text;  // zero-ended, from slot 0
};

// The text records: (text records) entries of the platform parameters, and the live count.
extern VyxVantString* allocStrings;
extern int nAllocStrings;

class CVyxVantFontManager {
 public:
  // Installs slots 18 to 20, starts the platform layer and makes the text records. False (nothing
  // left started) when the platform layer or slot 0 fails.
  static bool Initialize(QelGL::ViewPort* viewport, QelGL::RenderContext* context, const char* folder,
                         const VyxAuxInitParms_t* parameters);
  // Services the movie reads until none runs.
  static void WaitForAsyncLoadComplete();
  // Takes the platform layer down and frees the records and any text still held.
  static void Shutdown();

  // Slot 18: the record of the request's text, or null (the field shows nothing) when every
  // record is in use. The measured width and height are written back into the request.
  static void* allocateStringRF(VyxAllocateStringParameters* request);
  // Slot 19.
  static void deallocateStringRF(void* record, unsigned flags);
  // Slot 20: the text is always drawn; a record without a font draws nothing.
  static void drawStringRF(void* record, VyxMaskRenderOperation operation);

  // The text with its "$label" and "#number" place-holders replaced, every other byte widened
  // as it stands. Writes at most capacity - 1 characters and a zero (nothing for capacity 0 or a
  // null `out`); returns the length of the whole conversion. A '$' label the string table lacks
  // stands as itself; a marker with an empty label adds nothing. "#n" is the load/save manager's
  // shown message when n is its number, else the text of the last option numbered n (empty when
  // none is), and then the manager's option-text flag is set.
  static int ConvertPlaceHolderLabelToWideCharText(const char* source, uint16_t* out, int capacity);
};

// The last character of the label that starts at `label` (before the next zero, line feed or
// space); null when the label is empty.
const char* FindEndOrSpace(const char* label);
// One byte (0 to 255) as a 16-bit character.
uint16_t mbchar_to_wchar(char c);
