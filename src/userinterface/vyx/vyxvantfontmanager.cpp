/*
 * Lays out, stores and draws the movie runtime's text with the game's own fonts. Initialize
 * installs the text callbacks, starts the platform layer and only then allocates the record table,
 * because the number of records is read from the platform parameters. allocateStringRF claims a
 * free record, widens the text and measures it; drawStringRF can then draw that record any number
 * of times, and deallocateStringRF frees its text and makes the record available again. The
 * runtime holds plain pointers into the table, so the table must outlive every text it hands out.
 */
#include "userinterface/vyx/vyxvantfontmanager.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "corelib/synctask.h"
#include "display/screen.h"
#include "gfx/font.h"
#include "gfxlib/fontlib.h"
#include "platform/os/os.h"
#include "savegame/loadsavemgr.h"
#include "system/stringtable.h"
#include "system/utf8.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxtextfield.h"
#include "userinterface/fontmanager.h"
#include "userinterface/vyx/uimanager.h"
#include "userinterface/vyx/vyxauxqelglvant.h"
#include "userinterface/vyx/vyxmanager_local.h"

VyxVantString* allocStrings = nullptr;
int nAllocStrings = 0;

namespace {

// Font justification by the record's alignment.
constexpr unsigned kJustifyLeft = 0, kJustifyRight = CFont::JUSTIFY_RIGHT, kJustifyCentre = CFont::JUSTIFY_HCENTRE;

// Zero while there is no table, so loops over the records do nothing and the platform parameters
// are not touched before Initialize has made the table.
int RecordCount() { return allocStrings ? pCurrentVyxAuxParams->textRecords : 0; }

void* SlotAlloc(size_t bytes) {
  // The slot takes an unsigned size. A larger request is refused here, because the cast would
  // shorten it and return a block smaller than the caller expects.
  if (!gVyxFuncs.memAlloc || bytes >= UINT32_MAX) return nullptr;
  return gVyxFuncs.memAlloc(unsigned(bytes));
}

void SlotFree(void* block) {
  if (block && gVyxFuncs.memFree) gVyxFuncs.memFree(block);
}

// Characters written into a bounded wide buffer, counted whether they fit or not.
class WideWriter {
 public:
  // One place is kept back for the closing zero: a capacity of 4 leaves room for 3 characters. A
  // capacity of 0 drops the buffer altogether, so that Finish has nowhere to write.
  WideWriter(uint16_t* out, int capacity)
      : m_out(capacity > 0 ? out : nullptr), m_room(capacity > 0 ? capacity - 1 : 0) {}
  void Put(uint16_t c) {
    if (m_out && m_length < m_room) m_out[m_length] = c;
    // Counting goes on when the buffer is full or absent, which lets the same code measure a text
    // first and write it afterwards.
    ++m_length;
  }
  void PutBytes(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) Put(mbchar_to_wchar(*p));
  }
  void PutWide(const uint16_t* text, size_t limit) {
    for (size_t i = 0; i < limit && text[i]; ++i) Put(text[i]);
  }
  int Finish() {
    // The length may have run past the room. With capacity 4 and 6 characters put, the zero goes
    // to index 3 and the answer is still 6.
    if (m_out) m_out[m_length < m_room ? m_length : m_room] = 0;
    return m_length;
  }

 private:
  uint16_t* m_out;
  int m_room;
  int m_length = 0;
};

// A '$' label: its string-table text, or the label itself when the table has none.
void PutStringLabel(WideWriter& out, const char* label, const char* end) {
  // The label ends at a space, line feed or zero inside a longer text, so it is copied to get a
  // zero-ended string for the checksum.
  const std::string key(label, end);
  const char* text = System::StringTable::Find(int32_t(Qel::CRC32::CalcString(key.c_str())));
  if (!text) {
    // The marker is already consumed, so an unknown "$OK" comes out as "OK".
    out.PutBytes(label, end);
    return;
  }
  // UTF-8 never needs more 16-bit units than it has bytes, so the byte length plus one is always
  // enough.
  std::vector<uint16_t> wide(std::strlen(text) + 1);
  Utf8_To_Unicode(text, wide.data(), int(wide.size()));
  out.PutWide(wide.data(), wide.size());
}

// A '#' label: a text of the load/save manager's shown message.
void PutMessageLabel(WideWriter& out, const char* label, const char* end) {
  // A label that does not start with a number gives 0 and is then looked up as number 0.
  const int number = std::atoi(std::string(label, end).c_str());
  CLoadSaveMgr* manager = CLoadSaveMgr::GetSingleton();
  const CLoadSaveMgr::TRCMsg& message = manager->GetCurrentMessage();
  // The message's own number is tested first, so it wins over an option with the same number, and
  // the option flag stays untouched.
  if (number == message.id) {
    out.PutWide(message.text, CLoadSaveMgr::kMessageChars);
    return;
  }
  const CLoadSaveMgr::TRCMsg::Option* found = nullptr;
  // The search goes on after a match, so a later option replaces an earlier one. The second bound
  // keeps the index inside the array whatever count the message holds.
  for (int i = 0; i < message.optionCount && i < CLoadSaveMgr::kMaxOptions; ++i)
    if (message.options[i].displayKey == number) found = &message.options[i];
  if (found) out.PutWide(found->text, CLoadSaveMgr::kOptionChars);
  // Set even when no option matched; drawStringRF reads this flag after drawing.
  manager->SetOptionsShown(true);
}

// Only the first byte decides: "Cost $5" is converted as plain UTF-8 and keeps its '$'.
bool IsPlaceHolderText(const char* text) { return text[0] == '$' || text[0] == '#'; }

// The text as a zero-ended wide block from slot 0; null when slot 0 gives none.
uint16_t* WideText(const char* text) {
  int characters = 0;
  if (IsPlaceHolderText(text)) {
    // This pass only counts; the pass below writes, bounded by the size counted here.
    characters = CVyxVantFontManager::ConvertPlaceHolderLabelToWideCharText(text, nullptr, 0);
  } else {
    characters = GetUnicodeStrLen(text);
    // A sequence cut short by the end is read byte by byte: never more characters than bytes.
    if (characters == 0 && text[0]) characters = int(std::strlen(text));
  }
  // Two bytes a character plus the zero: 5 characters take 12 bytes.
  auto* wide = static_cast<uint16_t*>(SlotAlloc((size_t(characters) + 1) * 2));
  if (!wide) return nullptr;
  if (IsPlaceHolderText(text)) {
    CVyxVantFontManager::ConvertPlaceHolderLabelToWideCharText(text, wide, characters + 1);
  } else {
    Utf8_To_Unicode(text, wide, characters + 1);
  }
  return wide;
}

VyxVantString* FreeRecord() {
  for (int i = 0; i < RecordCount(); ++i)
    if (!(allocStrings[i].flags & VyxVantString::kInUse)) return &allocStrings[i];
  return nullptr;
}

void Measure(VyxVantString& record, float size) {
  if (!record.font || !record.text) {
    record.width = record.height = 0.0f;
    return;
  }
  // A wrapped field reports its own box as its size, not the extent of its text. The wrapping
  // width is scaled to the screen: a box 200 wide at a width scale of 1.5 wraps at 300.
  if (record.flags & VyxVantString::kWordWrap) {
    const int width = int((record.right - record.left) * CScreen::m_sWidthScale);
    CFontManager::GetInstance()->FormatTextToFitWidth(record.text, record.font, width, nullptr, nullptr);
    record.width = record.right - record.left;
    record.height = record.bottom - record.top;
    return;
  }
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  if (record.font->GetHandle()) FONT_getrectw(record.font->GetHandle(), record.text, &x, &y, &w, &h);
  // Only the width comes from the measured rectangle, and it stays 0 for a font without a handle;
  // the height is the requested font size.
  record.width = w;
  record.height = size;
}

}  // namespace

const char* FindEndOrSpace(const char* label) {
  const char* p = label;
  while (*p && *p != '\n' && *p != ' ') ++p;
  // Callers add 1 to get the end of the label. For an empty label p - 1 would lie before the text,
  // hence the null.
  return p == label ? nullptr : p - 1;
}

// Going through unsigned char avoids sign extension: where char is signed, byte 0xE9 would
// otherwise become 0xFFE9 instead of 0x00E9.
uint16_t mbchar_to_wchar(char c) { return uint16_t(static_cast<unsigned char>(c)); }

// ---- Start-up and shut-down.

bool CVyxVantFontManager::Initialize(QelGL::ViewPort* viewport, QelGL::RenderContext* context, const char* folder,
                                     const VyxAuxInitParms_t* parameters) {
  gVyxFuncs.allocateString = allocateStringRF;
  gVyxFuncs.deallocateString = deallocateStringRF;
  gVyxFuncs.drawString = drawStringRF;
  if (!VyxAuxQelGLVANT_Initialize(viewport, context, folder, parameters)) return false;
  const int records = pCurrentVyxAuxParams->textRecords > 0 ? pCurrentVyxAuxParams->textRecords : 0;
  const size_t bytes = size_t(records) * sizeof(VyxVantString);
  // The extra byte keeps the request above zero when there are no records, so null can only mean
  // that the allocation failed.
  allocStrings = static_cast<VyxVantString*>(SlotAlloc(bytes + 1));
  nAllocStrings = 0;
  if (!allocStrings) {
    VyxAuxQelGLVANT_Shutdown();
    return false;
  }
  // Zeroed flags mark every record as free, and zeroed text pointers leave Shutdown nothing to
  // free in unused records.
  std::memset(allocStrings, 0, bytes);
  return true;
}

void CVyxVantFontManager::WaitForAsyncLoadComplete() {
  auto running = [] {
    if (!pAsyncLoads) return false;
    for (const VyxAuxAsyncLoad& load : pAsyncLoads->records)
      if (load.inUse) return true;
    return false;
  };
  VyxAuxQelGLVANT_FinishAsyncLoads();
  // Each round runs pending file tasks, yields to other threads and finishes loads before the
  // in-use flags are tested again.
  while (running()) {
    SYNCTASK_run(0);
    OSYieldThread();
    VyxAuxQelGLVANT_FinishAsyncLoads();
  }
}

void CVyxVantFontManager::Shutdown() {
  VyxAuxQelGLVANT_Shutdown();
  for (int i = 0; i < RecordCount(); ++i) SlotFree(allocStrings[i].text);
  SlotFree(allocStrings);
  allocStrings = nullptr;
  nAllocStrings = 0;
}

// ---- The text callbacks.

void* CVyxVantFontManager::allocateStringRF(VyxAllocateStringParameters* request) {
  if (!request) return nullptr;
  VyxVantString* record = FreeRecord();
  if (!record) {
    if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("VyxVantFont: all %d text records are in use\n", RecordCount());
    request->textWidth = request->textHeight = 0.0f;
    request->maxscroll = 0;
    return nullptr;
  }
  ++nAllocStrings;

  const char* fontName = request->font ? request->font : "";
  const int size = int(request->size);
  CFont* font = nullptr;
  float scale = 1.0f, baseline = 0.0f;
  // A missing font does not fail the request. The text still takes a record, and Measure and
  // drawStringRF both pass over a record without a font.
  if (!CFontManager::GetInstance()->FindFont(Qel::CRC32::CalcString(fontName), size, &font, &scale, &baseline) &&
      gVyxFuncs.DebugPrint)
    gVyxFuncs.DebugPrint("Cannot find font (%s:%d).\n", fontName, size);

  *record = VyxVantString{};
  record->font = font;
  // Rotates the alpha byte from the top to the bottom: 0xFF112233 becomes 0x112233FF.
  record->colour = (request->color << 8) | (request->color >> 24);
  record->left = request->left;
  record->top = request->top;
  record->right = request->right;
  record->bottom = request->bottom;
  record->hScale = record->vScale = scale;
  record->alignment = request->align;
  record->autoSize = request->autoSize;
  record->backgroundColour = request->backgroundColor;
  record->borderColour = request->borderColor;
  // The mask keeps a large size from spilling into the flag bits; a size of 300 is stored as 44.
  record->flags = VyxVantString::kInUse | (uint32_t(size) & VyxVantString::kSizeMask);
  if (request->background & 1) record->flags |= VyxVantString::kBackground;
  if (request->border & 1) record->flags |= VyxVantString::kBorder;
  if (request->multiline & 1) record->flags |= VyxVantString::kWordWrap;
  request->maxscroll = 0;
  record->text = WideText(request->text ? request->text : "");

  // The fonts are laid out for a 640 x 480 screen.
  record->hScale *= CScreen::m_sWidthScale;
  record->vScale *= CScreen::m_sHeightScale;
  record->top += request->size - baseline * record->hScale;
  record->bottom += request->size - baseline * record->vScale;
  // The font keeps this scale after the call, so drawStringRF sets each record's own scale again
  // before drawing.
  if (font) font->SetScale(record->hScale, record->vScale);

  Measure(*record, request->size);
  request->textWidth = record->width;
  request->textHeight = record->height;
  return record;
}

void CVyxVantFontManager::deallocateStringRF(void* string, unsigned) {
  auto* record = static_cast<VyxVantString*>(string);
  if (!record) return;
  record->flags &= ~uint32_t(VyxVantString::kInUse);
  SlotFree(record->text);
  // Cleared so that Shutdown, which frees the text of every record, does not free this block
  // twice.
  record->text = nullptr;
  --nAllocStrings;
}

void CVyxVantFontManager::drawStringRF(void* string, VyxMaskRenderOperation) {
  const auto* record = static_cast<const VyxVantString*>(string);
  if (!record || !record->font || !record->text) return;
  CFont& font = *record->font;

  // The anchor follows the alignment: a box from 100 to 300 is drawn from x = 100, from 300 when
  // right-aligned and from 200 when centred.
  float x = record->left;
  unsigned justification = kJustifyLeft;
  if (record->alignment == 1) {
    x = record->right;
    justification = kJustifyRight;
  } else if (record->alignment == 2) {
    x = (record->left + record->right) * 0.5f;
    justification = kJustifyCentre;
  }
  float y = record->top;
  // The order matters: the movie's matrix works in stage coordinates, the offset then moves the
  // point onto the screen, and the scaling below is about the screen's centre.
  VyxAuxQelGLVANT_TransformPoint(x, y, &x, &y);
  x += CVyxManager::m_fCurrentVyxXOffset;
  y += CVyxManager::m_fCurrentVyxYOffset;
  // Pulls the point towards the centre by the part the scale leaves out: on a 640-wide screen with
  // scale 0.5, x = 120 becomes 120 + (320 - 120) * 0.5 = 220.
  x += (float(CScreen::m_sWidth) * 0.5f - x) * (1.0f - CVyxManager::GetScreenWidthScale());
  y += (float(CScreen::m_sHeight) * 0.5f - y) * (1.0f - CVyxManager::GetScreenHeightScale());

  // The font object belongs to the font manager and can serve other texts, so its justification
  // and scale are put back after drawing.
  const unsigned savedJustification = font.GetJustification();
  float savedH = 0.0f, savedV = 0.0f;
  font.GetScale(savedH, savedV);
  font.SetScale(record->hScale, record->vScale);
  font.SetJustification(justification);
  font.SetColor(VyxAuxQelGLVANT_TransformColour(record->colour));
  if (record->flags & VyxVantString::kWordWrap) {
    CFontManager::GetInstance()->RenderMultiLine(&font, x, y, record->text);
  } else {
    font.DrawTextW(x, y, record->text);
  }
  font.SetScale(savedH, savedV);
  font.SetJustification(savedJustification);

  if (CUIManager::GetGameState() != CUIManager::kMemoryCardJob) return;
  CLoadSaveMgr* manager = CLoadSaveMgr::GetSingleton();
  if (manager->GetCurrentMessage().id != 0 && manager->AreOptionsShown()) manager->SetOptionTextDrawn(true);
}

// ---- Place-holder texts.

int CVyxVantFontManager::ConvertPlaceHolderLabelToWideCharText(const char* source, uint16_t* out, int capacity) {
  WideWriter writer(out, capacity);
  for (const char* p = source ? source : ""; *p;) {
    if (*p != '$' && *p != '#') {
      writer.Put(mbchar_to_wchar(*p++));
      continue;
    }
    const char marker = *p++;
    // Only a space, line feed or zero ends a label, so "$A$B" is one label, "A$B".
    const char* last = FindEndOrSpace(p);
    // An empty label drops just the marker. The character after it is copied in the next round, so
    // "$ 5" gives " 5".
    if (!last) continue;
    const char* end = last + 1;
    if (marker == '$') {
      PutStringLabel(writer, p, end);
    } else {
      PutMessageLabel(writer, p, end);
    }
    p = end;
  }
  return writer.Finish();
}
