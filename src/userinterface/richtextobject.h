#pragma once
// A HUD object that shows a line of text with icons: markers in square brackets inside the text
// become icons ("[$...]" named icons, "[>command]" the button bound to a controller command), the
// runs of text between them become text chunks, and the chunks are laid out left to right and
// centred vertically on the line.

#include <cstddef>
#include <cstdint>

#include "userinterface/hudobject.h"

class CFont;

class RichTextObject : public HudObject {
 public:
  static constexpr int kMaxTextChunks = 4;
  static constexpr int kMaxIconChunks = 4;
  // The longest command name of a "[>command]" marker.
  static constexpr int kMaxCommandLength = 31;
  static constexpr int kTextChunkId = int(0xef4419a3);
  static constexpr int kIconChunkId = int(0x6989d80b);

  explicit RichTextObject(unsigned int id);
  ~RichTextObject() override;

  // The chunks' updates, then the line's size, its placement and the chunks' positions.
  void Update(float dt, IAvatarContext* ctx) override;
  // The children, then every chunk (each by its own visibility).
  void Draw() override;
  RichTextObject* AsRichTextObject() override { return this; }

  // Nothing happens for the text held already; otherwise the chunks are built anew.
  void SetText(const char* utf8);
  void SetFont(CFont* font);
  void SetFontScale(float scale);
  void SetIconWidth(int width);
  void SetIconHeight(int height);
  void SetMinHeight(float height) { m_minHeight = height; }

  // The text as given; "" when empty.
  const char* GetText() const { return m_sourceText ? m_sourceText : ""; }
  int GetNumChunks() const { return m_numChunks; }
  int GetNumTextChunks() const { return m_numTextChunks; }
  int GetNumIconChunks() const { return m_numIconChunks; }
  // In reading order; null outside the chunks.
  HudObject* GetChunk(int i) const { return i >= 0 && i < m_numChunks ? m_chunks[i] : nullptr; }

 private:
  void ParseAndBuildChunks(const char* text);
  // Runs that end with a blank get a second one.
  void CreateTextChunk(const char* run, size_t length);
  // At the texture's size, or at the icon size for command icons.
  void CreateIconChunk(uint32_t iconId, bool iconSize);
  // A "[$...]" or "[>...]" marker; others add nothing.
  void CreateMarkerChunk(const char* open, const char* close);
  void DestroyChunks();
  void MeasureLine();
  void LayOutChunks();

  float m_fontScale = 1.0f;
  CFont* m_font = nullptr;
  char* m_sourceText = nullptr;
  FontObject* m_textChunks[kMaxTextChunks] = {};
  SpriteObject* m_iconChunks[kMaxIconChunks] = {};
  HudObject* m_chunks[kMaxTextChunks + kMaxIconChunks] = {};
  int32_t m_numTextChunks = 0;
  int32_t m_numIconChunks = 0;
  int32_t m_numChunks = 0;
  int32_t m_iconWidth = 16;
  int32_t m_iconHeight = 16;
  float m_textHeight = 0.0f;
  float m_minHeight = 0.0f;
  bool m_layoutDirty = true;
};
