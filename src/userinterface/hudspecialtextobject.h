#pragma once
// The special message display of a player view: short announcements in the middle of the view
// (an objective given or completed, a pickup, a revive, the level's end), each a title, a text
// line and an optional icon that flies between its rest place and a target on the HUD. Up to
// four wait in a ring and each shows for its own time, in seconds.

#include <cstdint>

#include "corelib/math_vector.h"
#include "userinterface/hudobject.h"

class FontObject;
class SpriteObject;

namespace hud {

// How a message's icon moves.
enum EIconTranslation : int {
  ICON_NONE = 0,
  ICON_TO_TARGET = 1,  // to the message's target (the default target when it has none)
  ICON_IN_FROM_TARGET1 = 2,
  ICON_TO_TARGET2 = 3,
  ICON_TO_TARGET1 = 4,
};

class HudSpecialTextObject : public HudObject {
 public:
  static constexpr int kNumSlots = 4;
  static constexpr int kTextSize = 64;  // terminator included
  static constexpr int kTitleId = int(0x554d8bca);
  // Layout objects: the text line, the icon (frames 0 to 3 for the four slots), the targets.
  static constexpr int kTextLineId = int(0xe3163676);
  static constexpr int kIconId = int(0xf792d001);
  static constexpr int kDefaultTargetId = int(0x7627d29d);
  static constexpr int kTarget1Id = int(0xecb9b42a);
  static constexpr int kTarget2Id = int(0x83316c75);
  // Icon flight and the time a message has when another comes, in seconds.
  static constexpr float kFlightSeconds = 0.8f;
  static constexpr float kCutSeconds = 1.0f;
  static constexpr float kFlownScale = 0.3f;

  struct Slot {
    float time = 0.0f;  // left
    float total = 0.0f;
    float iconTimer = 0.0f;
    EIconTranslation translation = ICON_NONE;
    char title[kTextSize] = {};
    char text[kTextSize] = {};
    uint32_t iconSprite = 0;  // 0: none
    HudObject* target = nullptr;
  };

  explicit HudSpecialTextObject(int id);

  // Makes the title text and finds the text line, the icon and the targets among the active
  // display's objects (each may be missing).
  void Init(const char* font, int size, const CVector3& offset);
  // Seconds of -1 silence the display. Null texts are empty; longer ones are cut to 63 bytes.
  void SetDisplayMsg(const char* title, const char* text, unsigned int iconSprite, float seconds,
                     EIconTranslation translation, HudObject* target);
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override { HudObject::Draw(); }

  // The icon state the current slot's translation starts in (the argument is not used).
  int GetState(EIconTranslation translation) const;
  void ScaleIcon(float from, float to, float t);
  void TranslateIcon(const CVector3& from, const CVector3& to, float t);

  int GetCurrentSlot() const { return m_current; }
  const Slot& GetSlot(int i) const { return m_slots[i >= 0 && i < kNumSlots ? i : 0]; }
  int GetIconState() const { return m_iconState; }
  // The current message's title and time left.
  const char* GetTitle() const { return m_slots[m_current].title; }
  float GetTime() const { return m_slots[m_current].time; }

 private:
  bool IsBusy() const;
  void ShowSlot(const Slot& slot);
  void PutIconAtRest();
  void StartFlight(int state, const CVector3& from, const CVector3& to);
  void RunIcon(Slot& slot, float seconds);

  FontObject* m_title = nullptr;
  FontObject* m_textLine = nullptr;
  SpriteObject* m_icon = nullptr;
  int32_t m_current = 0;
  Slot m_slots[kNumSlots];
  CVector3 m_restPosition{0.0f, 0.0f, 0.0f};
  float m_restWidth = -1.0f;
  float m_restHeight = -1.0f;
  HudObject* m_defaultTarget = nullptr;
  HudObject* m_target1 = nullptr;
  HudObject* m_target2 = nullptr;
  CVector3 m_flightStart{0.0f, 0.0f, 0.0f};
  CVector3 m_flightEnd{0.0f, 0.0f, 0.0f};
  int32_t m_iconState = 0;
};

}  // namespace hud
