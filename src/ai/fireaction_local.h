#pragma once
// The actions that fire a soldier's weapons: a burst from a standing soldier (or a throw, or a
// mounted gun's burst), and the bursts of a soldier that fires while it walks.

#include <cstdint>

#include "ai/aiaction.h"
#include "ai/firecontroller_local.h"

// One burst through the agent's fire controller, started on the first run. It lasts while the
// burst goes on and while the weapon of its slot waits to fire again; deleted early, it stops the
// burst it started.
class CFireAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x53544146;  // STAF

  CFireAction() = default;
  CFireAction(int bullets, int slot, AI::Weapon::EFireDirectionBase base)
      : m_bullets(bullets), m_slot(slot), m_fireDirectionBase(base) {}
  ~CFireAction() override;
  unsigned GetType() override { return kType; }
  int Run(float frames, AI::IAIObject* agent) override;

  int GetBullets() const { return m_bullets; }
  int GetSlot() const { return m_slot; }

 private:
  AI::IAIObject* m_pAgent = nullptr;
  int32_t m_bullets = 0;
  int32_t m_slot = 0;
  AI::Weapon::EFireDirectionBase m_fireDirectionBase = AI::Weapon::FIRE_DIRECTION_BASE_TARGET;
};

// Linked to a walk: fires bursts at the walk's target while it stays in front, the clip holds
// rounds and the target is seen, with at least LOCOMOTION_FIRE_DELAY_TIME seconds of not firing
// between bursts. It ends with the walk that carries it; deleted, it stops a burst in progress.
class CLocomotionFireAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x4C4F4346;  // LOCF
  static constexpr float LOCOMOTION_FIRE_DELAY_TIME = 0.5f;

  ~CLocomotionFireAction() override;
  unsigned GetType() override { return kType; }
  int Run(float frames, AI::IAIObject* agent) override;

 private:
  AI::IAIObject* m_pAgent = nullptr;
  float m_delay = 0.0f;  // seconds
};
