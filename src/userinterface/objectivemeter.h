#pragma once
// The hill objectives' meters: the king-of-the-hill meter whose flag moves with the hill's
// balance, and the numbered invasion meters that blink while their hill is contested. Times are
// frames.

#include <cstdint>

#include "corelib/color.h"
#include "corelib/math_vector.h"
#include "userinterface/spriteobject.h"

class FontObject;

namespace hud {

class ObjectiveMeter : public SpriteObject {
 public:
  explicit ObjectiveMeter(int id);

  // Keeps the flag's x offset of now as its centre.
  void SetFlag(SpriteObject* flag);
  void SetFlagColor(const CColor& colour);
  // -1 puts the flag half the meter's width left of its centre, +1 half a width right.
  void Update(float dt, IAvatarContext* ctx) override;

  SpriteObject* GetFlag() const { return m_flag; }

  // Written by the hill objective.
  float m_value = 0.0f;

 private:
  SpriteObject* m_flag = nullptr;
  float m_flagBaseX = 0.0f;
};

class InvasionObjectiveMeter : public SpriteObject {
 public:
  static constexpr float kBlinkFrames = 30.0f;

  explicit InvasionObjectiveMeter(int id);

  // The number text "InvasionMeterFont<index>" showing the digit of `index`, under the meter.
  void CreateFont(int index, const char* font, int size, const CVector3& offset);
  void SetFontText(const char* text);
  // A meter blinking already keeps its rhythm.
  void StartBlinking();
  // The number stays fully opaque.
  void StopBlinking();
  // Fully opaque, or the alpha inverted.
  void Blink(bool forceOn);
  void Update(float dt, IAvatarContext* ctx) override;

  FontObject* GetText() const { return m_text; }
  bool IsBlinking() const { return m_blinking; }

 private:
  FontObject* m_text = nullptr;
  bool m_blinking = false;
  float m_blinkCountdown = 0.0f;
};

}  // namespace hud
