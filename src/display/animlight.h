#pragma once
// Animated lights: a light that cycles through up to five colour keys of a named definition,
// fades out with the distance from the scene's first camera and, as a one-shot, destroys itself
// when its last key is reached.

#include <cstdint>

#include "corelib/color.h"
#include "display/light.h"

class CAnimLightDef {
 public:
  static constexpr int kMaxColors = 5;

  enum EType : int32_t { Constant = 0, Once = 1, Loop = 2, PingPong = 3, Random = 4 };
  enum EFunction : int32_t { Linear = 0, Step = 1, Noisy = 2 };

  CAnimLightDef() = default;
  // Colours in the order mult 0, add 0, mult 1, add 1, ... mult 4, add 4. A fade start past the
  // fade end becomes the fade end, a time min past the time max the time max, and the colour
  // count is kept within 1..5 so the keys never leave the five slots.
  CAnimLightDef(EType type, uint32_t id, float radius, float fadeStart, float fadeEnd, EFunction function,
                float timeMin, float timeMax, float noise, int activeColorCount, const CColor4f& mult0,
                const CColor4f& add0, const CColor4f& mult1, const CColor4f& add1, const CColor4f& mult2,
                const CColor4f& add2, const CColor4f& mult3, const CColor4f& add3, const CColor4f& mult4,
                const CColor4f& add4);

  // The type the keys step by: types 1 to 4 with fewer than two keys stay on key 0.
  int32_t GetSteppingType() const;

  EType m_type = Constant;
  uint32_t m_id = 0;
  float m_radius = 0.0f;
  float m_fadeStart = 0.0f;
  float m_fadeEnd = 0.0f;
  EFunction m_function = Linear;
  float m_timeMin = 0.0f;
  float m_timeMax = 0.0f;
  float m_noise = 0.0f;  // percent of the period (Noisy only)
  int m_activeColorCount = 1;
  CColor4f m_multColors[kMaxColors] = {};  // light objects
  CColor4f m_addColors[kMaxColors] = {};   // light world geometry
};

class CAnimLight : public CLight {
 public:
  // The definition is not owned: it lives in the manager's map as long as the light.
  explicit CAnimLight(const CAnimLightDef& def);
  ~CAnimLight() override = default;

  // Frees the light's node in the manager's pool.
  void Destroy() override;
  void BeginUpdate(float ticks) override;
  // Within the fade end of this view's camera and in its view.
  bool IsVisible(CDrawContext& context) const override;

  void GenerateFromDef();

  const CAnimLightDef* m_def;
  float m_time = 0.0f;  // seconds into the current key period
  float m_period = -1.0f;
  int m_fromKey = -1;
  int m_toKey = -1;
  int m_forward = 1;  // ping-pong direction

 private:
  // False when a one-shot ended: the light is marked for destruction.
  bool StepKeys();
  void EvaluateColors();
  void FadeWithDistance();
  float NewPeriod() const;
  int RandomKey() const;
  // A random key other than `key`.
  int OtherKey(int key) const;
};
