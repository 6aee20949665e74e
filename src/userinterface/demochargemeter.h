#pragma once
// The demolition-charge meter: a horizontal bar that shows the charge being set.

#include "corelib/color.h"
#include "userinterface/hudobject.h"

namespace hud {

class Meter;

namespace DemoChargeMeterColors {
inline constexpr CColor MeterColor{128, 0, 0, 255};
}

class DemoChargeMeter : public HudObject {
 public:
  static constexpr int kCompanionId = int(0xce12088b);

  explicit DemoChargeMeter(int id) : HudObject(id) {}

  // The bar, under the meter, filling horizontally towards 0.
  void SetMeter(Meter* bar);
  void SetCompanion(HudObject* companion) { m_companion = companion; }
  // Shows or hides the companion, not the meter.
  void SetVisibility(bool show, childrenOption option = CHILDREN_TOO) override {
    if (m_companion) m_companion->SetVisibility(show, option);
  }
  // 0 to 1: what the bar moves towards.
  void SetCharge(float charge) { m_charge = charge; }
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override { HudObject::Draw(); }

  Meter* GetMeter() const { return m_bar; }

 private:
  Meter* m_bar = nullptr;
  HudObject* m_companion = nullptr;
  float m_charge = 0.0f;
};

}  // namespace hud
