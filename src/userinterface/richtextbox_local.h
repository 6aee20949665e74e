#pragma once
// The rich-text box of the HUD: a column of up to 14 rich-text lines that a text is word-wrapped
// into (blanks are possible breaks, "|" always breaks), as the tutorial boxes show their body.
// It also holds the look-up that turns a controller command named in rich text ("[>command]")
// into the HUD art of the button bound to it on pad 0.

#include <cstdint>

#include "userinterface/hudobject.h"

class RichTextObject;

namespace hud {

class RichTextBox : public HudObject {
 public:
  static constexpr int kNumLines = 14;
  static constexpr int kTextCapacity = 512;  // at most 511 characters and the terminator
  static constexpr int kScratchSize = 256;   // one line's characters and the terminator
  static constexpr int kFirstLineId = int(0x6dbee49c);

  explicit RichTextBox(unsigned int id) : HudObject(int(id)) {}

  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }

  // Nothing for null; otherwise the first 511 characters are wrapped into the lines.
  void SetText(const char* text);
  // Shows the box and hides every line with an empty text.
  void Clear();
  // Makes the lines in the active display on the first call (none without one, debug print),
  // then wraps the text. Lines beyond the 14th are dropped; a word wider than the box gets a line
  // of its own.
  void ParseAndBuildRichTextObjects();

  const char* GetText() const { return m_text; }
  // Null before the lines are made or outside 0 to 13.
  RichTextObject* GetLine(int i) const { return i >= 0 && i < kNumLines ? m_lines[i] : nullptr; }

  // The command is the CRC-32 of its name as the markup writes it; the result is the sprite id
  // of its button icon (a stand-in icon when nothing is bound or the button has no icon).
  static uint32_t LookupCommand(int command);

 private:
  void BuildLines();
  // Shows the line and answers the next one's index.
  int FinishLine(int line);

  RichTextObject* m_lines[kNumLines] = {};
  bool m_built = false;
  char m_text[kTextCapacity] = {};
};

// Copies start .. end (at most max - 1 characters) into scratch as the line's text and updates
// the line at once, so its width is known.
void SetBoxText(RichTextObject* line, char* scratch, char* start, char* end, int max);

}  // namespace hud
