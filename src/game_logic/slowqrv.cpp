#include "game_logic/slowqrv.h"

#include <algorithm>

#include "ai_script/bsobject.h"

float g_slowQrvRampIn = 0.0f;
float g_slowQrvHold = 0.0f;
float g_slowQrvRampOut = 0.0f;
float g_slowQrvScalar = 1.0f;
float g_slowQrvTimer = 0.0f;
float g_slowQrvCrntScalar = 1.0f;
BSObject* g_pSlowQrvBSObject = nullptr;

namespace {

constexpr int kEventSlowMotionEnded = 3;

void TellAndForget() {
  BSObject* object = g_pSlowQrvBSObject;
  g_pSlowQrvBSObject = nullptr;
  if (object) BSObjectTriggerEvent(object, kEventSlowMotionEnded, nullptr, object);
}

// The scale at T ticks before the end of the effect.
float ScaleAt(float t) {
  const float s = g_slowQrvScalar;
  if (t < g_slowQrvRampOut) return 1.0f + (s - 1.0f) * t / g_slowQrvRampOut;
  if (t <= g_slowQrvRampOut + g_slowQrvHold) return s;
  return s + (1.0f - s) * (t - g_slowQrvRampOut - g_slowQrvHold) / g_slowQrvRampIn;
}

}  // namespace

void SlowQRV_Start(float rampIn, float hold, float rampOut, float scalar, BSObject* object) {
  // The owner of the moment being replaced hears of it before the new one is stored: an owner
  // that answers by stopping slow motion stops only its own moment.
  if (g_pSlowQrvBSObject) TellAndForget();
  g_slowQrvRampIn = std::clamp(rampIn, 0.0f, 600.0f);
  g_slowQrvHold = std::clamp(hold, 0.0f, 90000.0f);
  g_slowQrvRampOut = std::clamp(rampOut, 0.0f, 600.0f);
  g_slowQrvScalar = std::clamp(scalar, 0.001f, 1.0f);
  g_slowQrvTimer = g_slowQrvRampIn + g_slowQrvHold + g_slowQrvRampOut;
  g_pSlowQrvBSObject = object;
}

void SlowQRV_Stop() {
  TellAndForget();
  g_slowQrvTimer = 0.0f;
  g_slowQrvCrntScalar = 1.0f;
}

void SlowQRV_Update(float& dt) {
  if (g_slowQrvTimer > 0.0f) {
    g_slowQrvCrntScalar = ScaleAt(g_slowQrvTimer);
    g_slowQrvTimer -= dt;
  } else {
    g_slowQrvTimer = 0.0f;
    g_slowQrvCrntScalar = 1.0f;
    TellAndForget();
  }
  if (g_slowQrvCrntScalar != 1.0f) dt *= g_slowQrvCrntScalar;
}
