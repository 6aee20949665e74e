#pragma once
// The overheat meter of mounted and vehicle guns: the bar shows the gun's heat, smoothed over
// three frames, and the exact heat once the gun has overheated.

#include "userinterface/hudobject.h"

class CWeapon;
class Player;

namespace hud {

class Meter;

class OverheatMeter : public HudObject {
 public:
  static constexpr int kCompanionId = int(0x769b4c3e);

  explicit OverheatMeter(int id) : HudObject(id) {}

  // The bar, under the meter.
  void SetMeter(Meter* bar);
  // The object shown and hidden with the meter (null: none).
  void SetCompanion(HudObject* companion) { m_companion = companion; }
  // Shows or hides the companion, not the meter.
  void SetVisibility(bool show, childrenOption option = CHILDREN_TOO) override {
    if (m_companion) m_companion->SetVisibility(show, option);
  }
  // Reads 0 unless the player is on a mounted gun or in a vehicle.
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override { HudObject::Draw(); }

  Meter* GetMeter() const { return m_bar; }

 private:
  // The bar's target for the heat ratio of this frame.
  float Smooth(float ratio, bool overheated);

  HudObject* m_companion = nullptr;
  Meter* m_bar = nullptr;
  float m_history[3] = {0.0f, 0.0f, 0.0f};
  float m_ratio = 0.0f;
  float m_smoothed = 0.0f;
  Player* m_player = nullptr;
  CWeapon* m_weapon = nullptr;
};

}  // namespace hud
