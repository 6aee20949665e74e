/*
 * Computes a linear fade between two expression values. The constructor reads the duration once,
 * so later changes to it do not reach a running fade; GetValue spends dt from the remaining time
 * and weights the start value by the share left.
 */
#include "anim/pose/crossfader_local.h"

#include "anim/pose/choreographer.h"
#include "gfxlib/profile.h"

namespace Dornal::Character {

namespace {

enum { kFrom, kTo, kTime };
// Fades this short are no fade.
constexpr float kShortestFade = 0.0001f;

float Evaluate(Dornal::Anim::Pose::Choreographer* choreographer, LuaScript& expression) {
  return choreographer ? choreographer->GetValue(expression) : 0.0f;
}

float Update(Dornal::Anim::Pose::Choreographer* choreographer, LuaScript& expression, float previous) {
  return choreographer ? choreographer->UpdateValue(expression, previous) : previous;
}

}  // namespace

CrossFader::CrossFader(LuaScript& from, LuaScript& to, LuaScript& time,
                       Dornal::Anim::Pose::Choreographer* choreographer)
    : m_pExpressions{&from, &to, &time},
      m_valueFrom(Evaluate(choreographer, from)),
      m_valueTo(Evaluate(choreographer, to)),
      m_rate(1.0f),
      m_remaining(Evaluate(choreographer, time)) {
  // This also catches negative times. Zero remaining sends GetValue straight to the end value, and
  // the division below never sees zero.
  if (m_remaining <= kShortestFade) {
    m_remaining = 0.0f;
  } else {
    m_rate = 1.0f / m_remaining;
  }
}

// The frame in which the remaining time first drops below zero still uses it, overshooting "to"
// by that much.
float CrossFader::GetValue(float dt, Dornal::Anim::Pose::Choreographer* choreographer) {
  QPROFILE("CrossFader GV()");
  if (m_remaining <= 0.0f) {
    m_valueTo = Update(choreographer, *m_pExpressions[kTo], m_valueTo);
    return m_valueTo;
  }
  m_remaining -= dt;
  m_valueFrom = Update(choreographer, *m_pExpressions[kFrom], m_valueFrom);
  m_valueTo = Update(choreographer, *m_pExpressions[kTo], m_valueTo);
  // A 0.5 s fade has rate 2; with 0.25 s left, going from 10 to 20 gives 20 + 0.25 * 2 * (10 - 20)
  // = 15.
  return m_valueTo + m_remaining * m_rate * (m_valueFrom - m_valueTo);
}

}  // namespace Dornal::Character
