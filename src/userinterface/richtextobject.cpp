/*
 * Breaks one line of text into runs and bracketed markers, gives each a font or sprite object, and
 * sets them side by side. SetText rebuilds these chunks, while the font, scale and icon-size
 * setters alter the existing ones; both paths mark the layout dirty. Update does the postponed
 * work: it refreshes the chunks, measures the line, runs the base update and then positions the
 * chunks. m_chunks owns the chunks in reading order, and the text and icon arrays point to the
 * same objects.
 */
#include "userinterface/richtextobject.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/richtextbox_local.h"
#include "userinterface/spriteobject.h"

namespace {

// "[$...]" markers by the CRC-32 of the whole marker, brackets included, and the HUD art they show.
struct IconMarker {
  uint32_t marker;
  uint32_t icon;
};
constexpr IconMarker kIconMarkers[] = {
    {0x2984ae94, 0x39c3b412},
    {0x904252f0, 0x61740a73},
    {0xf068d844, 0x753a4afe},
    {0x5b15c6ac, 0x9ce65b69},
};
// The action-button marker shows the button of the command "Action".
constexpr uint32_t kActionButtonMarker = 0x2beb5a25;

}  // namespace

RichTextObject::RichTextObject(unsigned int id) : HudObject(int(id)) {}

RichTextObject::~RichTextObject() {
  DestroyChunks();
  delete[] m_sourceText;
}

void RichTextObject::SetText(const char* utf8) {
  // The early return also covers a caller handing back the pointer from GetText, which the delete
  // below would free before it could be copied.
  if (m_sourceText && utf8 && std::strcmp(m_sourceText, utf8) == 0) return;
  delete[] m_sourceText;
  m_sourceText = nullptr;
  // Null and empty text both leave m_sourceText null, so no chunks are built and the line measures
  // as empty.
  if (utf8 && utf8[0]) {
    const size_t length = std::strlen(utf8);
    m_sourceText = new char[length + 1];
    std::memcpy(m_sourceText, utf8, length + 1);
  }
  DestroyChunks();
  // An emptied line measures again too: it must not keep the width of its last text.
  m_layoutDirty = true;
  if (!m_sourceText) return;
  ParseAndBuildChunks(m_sourceText);
}

void RichTextObject::SetFont(CFont* font) {
  m_font = font;
  for (int i = 0; i < m_numTextChunks; ++i) m_textChunks[i]->SetFont(font);
  m_layoutDirty = true;
}

void RichTextObject::SetFontScale(float scale) {
  m_fontScale = scale;
  for (int i = 0; i < m_numTextChunks; ++i) m_textChunks[i]->SetFontScale(scale);
  m_layoutDirty = true;
}

void RichTextObject::SetIconWidth(int width) {
  m_iconWidth = width;
  for (int i = 0; i < m_numIconChunks; ++i) m_iconChunks[i]->SetSize(m_iconWidth, m_iconHeight);
  m_layoutDirty = true;
}

void RichTextObject::SetIconHeight(int height) {
  m_iconHeight = height;
  for (int i = 0; i < m_numIconChunks; ++i) m_iconChunks[i]->SetSize(m_iconWidth, m_iconHeight);
  m_layoutDirty = true;
}

void RichTextObject::DestroyChunks() {
  // Deletes through m_chunks alone, because the text and icon arrays alias the same objects and
  // would free them twice. Zeroing the counts lets the next build fill the arrays from the first
  // slot.
  for (int i = 0; i < m_numChunks; ++i) delete m_chunks[i];
  std::fill(std::begin(m_chunks), std::end(m_chunks), nullptr);
  std::fill(std::begin(m_textChunks), std::end(m_textChunks), nullptr);
  std::fill(std::begin(m_iconChunks), std::end(m_iconChunks), nullptr);
  m_numChunks = m_numTextChunks = m_numIconChunks = 0;
}

// ---- Building the chunks.

void RichTextObject::ParseAndBuildChunks(const char* text) {
  // run marks the start of the text not yet turned into a chunk. For "Press [>Jump] now" the
  // bracket opens at 6 and closes at 12, so the chunks are "Press ", the icon and, from 13, "
  // now".
  const char* run = text;
  for (const char* open = std::strchr(run, '['); open; open = std::strchr(run, '[')) {
    const char* close = std::strchr(open, ']');
    // Markers the texts never hold (unclosed, or naming an overlong command): the rest is text.
    if (!close) break;
    // The difference counts the characters between ">" and "]": 31 still make an icon, 32 end the
    // parsing. Since run has not moved, the marker itself and all that follows it show as plain
    // text.
    if (open[1] == '>' && close - (open + 2) > kMaxCommandLength) break;
    // The run goes in before its marker to keep reading order. A marker at the very start, or
    // right after another, gives an empty run, which adds no chunk.
    CreateTextChunk(run, size_t(open - run));
    CreateMarkerChunk(open, close);
    run = close + 1;
  }
  CreateTextChunk(run, std::strlen(run));
}

void RichTextObject::CreateMarkerChunk(const char* open, const char* close) {
  if (open[1] == '$') {
    // The checksum covers the whole marker with both brackets, hence close + 1, to match the keys
    // of the table. The command branch below hashes only the name after ">", as in "Action" here.
    const uint32_t crc = Qel::CRC32::CalcMem(open, uint32_t(close + 1 - open), 0);
    if (crc == kActionButtonMarker) {
      CreateIconChunk(hud::RichTextBox::LookupCommand(int(Qel::CRC32::CalcString("Action"))), true);
      return;
    }
    // A marker that matches no entry adds no icon, and its characters are not shown either, since
    // parsing goes on behind the closing bracket.
    for (const IconMarker& m : kIconMarkers)
      if (m.marker == crc) CreateIconChunk(m.icon, false);
  } else if (open[1] == '>') {
    const uint32_t command = Qel::CRC32::CalcMem(open + 2, uint32_t(close - (open + 2)), 0);
    CreateIconChunk(hud::RichTextBox::LookupCommand(int(command)), true);
  }
}

void RichTextObject::CreateTextChunk(const char* run, size_t length) {
  if (length == 0) return;
  // A run over the limit is dropped, but parsing continues, so later markers can still add icons
  // up to their own limit.
  if (m_numTextChunks >= kMaxTextChunks) {
    SysPrintMsg("RichTextObject::CreateTextChunk() - Cannot create new chunk; Text chunk limit reached.\n");
    return;
  }
  std::string text(run, length);
  // back() needs a non-empty string, which the return for length 0 ensures.
  if (text.back() == ' ') text += ' ';
  FontObject* chunk = new FontObject(unsigned(kTextChunkId));
  chunk->SetText(text.c_str());
  chunk->SetFont(m_font);
  chunk->SetColor(m_colour);
  chunk->SetFontScale(m_fontScale);
  chunk->MarkForUpdate();
  chunk->AdjustForSafeArea(false);
  // Each chunk is entered twice, by kind and by reading order. m_chunks has room for both limits
  // together, 4 + 4, so the checks per kind keep it within bounds too.
  m_textChunks[m_numTextChunks++] = chunk;
  m_chunks[m_numChunks++] = chunk;
}

void RichTextObject::CreateIconChunk(uint32_t iconId, bool iconSize) {
  if (m_numIconChunks >= kMaxIconChunks) {
    SysPrintMsg("RichTextObject::CreateIconChunk() - Cannot create new chunk; Text chunk limit reached.\n");
    return;
  }
  SpriteObject* chunk = new SpriteObject(kIconChunkId);
  chunk->AddSprite(CHeadsUpDisplay::GetSprite(int(iconId)), 0);
  if (iconSize) {
    chunk->SetSize(m_iconWidth, m_iconHeight);
  } else {
    // SetFrame takes the object's size from the sprite in the frame, so it has to follow
    // AddSprite.
    chunk->SetFrame(0);
  }
  chunk->AdjustForSafeArea(false);
  m_iconChunks[m_numIconChunks++] = chunk;
  m_chunks[m_numChunks++] = chunk;
}

// ---- Update and draw.

void RichTextObject::Update(float dt, IAvatarContext* ctx) {
  // The chunks go first so that MeasureLine reads their current sizes, and LayOutChunks goes last
  // because it starts from m_position after the base update. Only LayOutChunks clears the dirty
  // flag, so a change passes through both steps in one Update.
  for (int i = 0; i < m_numChunks; ++i) m_chunks[i]->Update(dt, ctx);
  if (m_layoutDirty) MeasureLine();
  HudObject::Update(dt, ctx);
  if (m_layoutDirty) LayOutChunks();
}

void RichTextObject::MeasureLine() {
  // Widths add up and the tallest chunk sets the height, but never below m_minHeight. A text of 40
  // by 12 beside an icon of 16 by 16 gives a width of 56, a height of 16 and a text height of 12.
  float width = 0.0f, height = 0.0f, textHeight = 0.0f;
  for (int i = 0; i < m_numChunks; ++i) {
    width += m_chunks[i]->GetWidth();
    height = std::max(height, m_chunks[i]->GetHeight());
  }
  for (int i = 0; i < m_numTextChunks; ++i) textHeight = std::max(textHeight, m_textChunks[i]->GetHeight());
  m_width = width;
  m_height = std::max(height, m_minHeight);
  m_textHeight = textHeight;
  m_needsUpdate = true;
}

void RichTextObject::LayOutChunks() {
  // The cursor runs in scaled units: at a width scale of 2, a first chunk 40 wide puts the second
  // 80 to the right of the line's start.
  float cursor = 0.0f;
  for (int i = 0; i < m_numChunks; ++i) {
    HudObject* chunk = m_chunks[i];
    chunk->SetPosition(CVector3(m_position.x + cursor, m_position.y, m_position.z));
    cursor += chunk->GetWidth() * CScreen::m_sWidthScale;
  }
  // Centred on the line in unscaled units, as the layout has always done.
  for (int i = 0; i < m_numTextChunks; ++i) {
    FontObject* chunk = m_textChunks[i];
    CVector3 p = chunk->GetPosition();
    // All text chunks share one offset, taken from the tallest, so their tops stay level: (16 -
    // 12) / 2 lowers each by 2. Icons are centred one by one by their own height.
    p.y += (m_height - m_textHeight) / 2;
    chunk->SetPosition(p);
  }
  for (int i = 0; i < m_numIconChunks; ++i) {
    SpriteObject* chunk = m_iconChunks[i];
    CVector3 p = chunk->GetPosition();
    p.y += (m_height - chunk->GetHeight()) / 2;
    chunk->SetPosition(p);
  }
  m_layoutDirty = false;
}

void RichTextObject::Draw() {
  HudObject::Draw();
  for (int i = 0; i < m_numChunks; ++i) m_chunks[i]->Draw();
}
