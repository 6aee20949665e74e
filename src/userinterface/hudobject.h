// Holds only what the gag actions and the multiplayer round need so far.
#pragma once

#include <cstdint>
#include <string>

// One element of a heads-up display. The stand-in keeps what callers set; nothing is drawn.
class HudObject {
 public:
  enum childrenOption : int { CHILDREN_UNCHANGED = 0, CHILDREN_TOO = 1 };

  virtual ~HudObject() = default;
  void SetVisibility(bool visible, childrenOption children = CHILDREN_UNCHANGED);
  // Fades the element in and out `count` times over `time` frames each.
  void StartBlinkingFade(float time, int count);

  bool IsVisible() const { return m_visible; }
  float GetBlinkTime() const { return m_blinkTime; }
  int GetBlinkCount() const { return m_blinkCount; }

 private:
  bool m_visible = false;
  float m_blinkTime = 0.0f;
  int m_blinkCount = 0;
};

namespace hud {

enum EIconTranslation : int { ICON_NONE = 0 };

// A text shown over the player's view for a while (mission complete, mission failed...).
class HudSpecialTextObject : public HudObject {
 public:
  // Shows the text (and a second line when given) for `seconds`. A null text clears it.
  void SetDisplayMsg(const char* text, const char* text2, unsigned flags, float seconds, EIconTranslation icon,
                     HudObject* owner);
  const std::string& GetText() const { return m_text; }
  float GetTime() const { return m_seconds; }

 private:
  std::string m_text;
  std::string m_text2;
  float m_seconds = 0.0f;
};

// The objective (bomb) timer of a multiplayer round.
class HudBombTimer : public HudObject {
 public:
  void SetNumTicks(float ticks) { m_ticks = ticks; }
  float GetNumTicks() const { return m_ticks; }
  // RGBA bytes of the timer's colour.
  uint8_t m_color[4] = {};

 private:
  float m_ticks = 0.0f;
};

// The player's rank in a multiplayer round; ranks 1 and 2 have their own images.
class HudRanking : public HudObject {
 public:
  void SetRanking(unsigned rank) { m_rank = rank; }
  unsigned GetRanking() const { return m_rank; }

 private:
  unsigned m_rank = 0;
};

}  // namespace hud
