#pragma once
// The rally meter of single-player games: a bar of the player's rally score that announces a
// full bar with the rally text, blinking and a hint, blinks when an active rally runs low, and
// pops up award icons when the rally system grants points for a deed.

#include <cstdint>

#include "userinterface/hudobject.h"

class FontObject;
class SpriteObject;

namespace hud {

class Meter;
class RallyMeter;

// One award icon: shown for a while when triggered; triggers that come while it shows wait and
// are shown briefly one after another. Owned by its rally meter.
class RallyAwardIndicator {
 public:
  // Timer units per second, and the timer of a display with nothing waiting or with triggers
  // waiting; the icon is opaque until the timer falls to 1.
  static constexpr float kTimerRate = 2.75f;
  static constexpr float kDisplayTime = 5.0f;
  static constexpr float kPendingDisplayTime = 1.25f;

  explicit RallyAwardIndicator(RallyMeter& owner) : m_owner(owner) {}
  RallyAwardIndicator(const RallyAwardIndicator&) = delete;
  RallyAwardIndicator& operator=(const RallyAwardIndicator&) = delete;

  // Keeps the icon's present size and offset as its base; the icon turns transparent.
  void Init(SpriteObject* icon, int slot, float scale);
  void Trigger();
  void SetupSprite();
  void Update(float seconds);

  bool IsActive() const { return m_active; }
  int GetPending() const { return m_pending; }
  float GetTimer() const { return m_timer; }
  SpriteObject* GetIcon() const { return m_sprite; }

 private:
  RallyMeter& m_owner;
  SpriteObject* m_sprite = nullptr;
  int32_t m_index = 0;
  float m_timer = 0.0f;
  float m_scale = 1.25f;
  float m_baseWidth = 0.0f;
  float m_baseHeight = 0.0f;
  float m_baseX = 0.0f;
  float m_baseY = 0.0f;
  int32_t m_pending = 0;
  bool m_active = false;
};

class RallyMeter : public HudObject {
 public:
  static constexpr int kNumAwards = 10;
  // Layout objects the meter works with: two that blink with a full bar's, and the rally text.
  static constexpr int kBlinkId = int(0x233b7510);
  static constexpr int kSecondObjectId = int(0xa69ce6e1);
  static constexpr int kRallyTextId = int(0xcf2c48f6);
  static constexpr int kFullBlinkId = int(0x9109edfa);
  static constexpr int32_t kRallyString = int32_t(0xd0ebc73e);
  static constexpr const char* kRallyFallback = "zzzRALLY!";
  static constexpr unsigned kFullRallyHint = 0x8f05459d;
  static constexpr float kFull = 0.99f;
  static constexpr float kLow = 0.25f;
  static constexpr float kFullBlinkPeriod = 40.0f;
  static constexpr float kLowBlinkPeriod = 20.0f;

  explicit RallyMeter(int id);
  ~RallyMeter() override;

  // The bar, empty, under the meter. Without an active display the bar is destroyed.
  void SetMeter(Meter* bar);
  // The layout's objects (any may be null): the two the meter blinks or keeps, and the text.
  void SetCompanions(HudObject* second, HudObject* blink, HudObject* text);
  void SetTimerOffset(float x, float y) {
    m_timerOffsetX = x;
    m_timerOffsetY = y;
  }
  void SetAwardPosition(float x, float y) {
    m_awardX = x;
    m_awardY = y;
  }
  // An indicator for each slot whose icon the active display has.
  void SetupRallyAwardIndicators();
  // The rally score (0 to 100) of the active display's player; 0 without one.
  static float GetRallyScore();
  // Shows or hides the companion object, if any, rather than the meter.
  void SetVisibility(bool visible, childrenOption option = CHILDREN_TOO) override;
  void SetCompanion(HudObject* companion) { m_companion = companion; }
  // Slots 0 to 9; others are ignored.
  void TriggerRallyAwardIndicator(int slot);
  void UpdateRallyAwardIndicators(float seconds);
  // Nothing but the base update without a bar.
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override { HudObject::Draw(); }

  Meter* GetMeter() const { return m_bar; }
  // Null outside 0 to 9 and where the layout lacks the icon.
  RallyAwardIndicator* GetAward(int slot) const;
  float GetAwardX() const { return m_awardX; }
  float GetAwardY() const { return m_awardY; }
  float GetTimerOffsetX() const { return m_timerOffsetX; }
  float GetTimerOffsetY() const { return m_timerOffsetY; }
  HudObject* GetBlinkObject() const { return m_blinkObject; }
  HudObject* GetSecondObject() const { return m_secondObject; }
  FontObject* GetRallyText() const { return m_rallyText; }

 private:
  void UpdateRallyText(int state, float progress);
  void UpdateFullBlink(int state, float progress);

  RallyAwardIndicator* m_awards[kNumAwards] = {};
  Meter* m_bar = nullptr;
  HudObject* m_companion = nullptr;
  HudObject* m_blinkObject = nullptr;
  HudObject* m_secondObject = nullptr;
  FontObject* m_rallyText = nullptr;
  const char* m_rallyString = nullptr;
  float m_lastProgress = 0.0f;
  float m_awardX = 0.0f;
  float m_awardY = 0.0f;
  float m_timerOffsetX = 0.0f;
  float m_timerOffsetY = 0.0f;
  bool m_fullBlinking = false;
  bool m_lowBlinking = false;
};

}  // namespace hud
