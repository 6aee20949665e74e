#pragma once
// A value that fades from one expression's value to another's over a time a third gives, as a
// linear blend's axis value.

struct LuaScript;

namespace Dornal::Anim::Pose {
class Choreographer;
}

namespace Dornal::Character {

class CrossFader {
 public:
  // A fade time of 0.0001 s or less gives the "to" value at once. Expressions read nothing
  // (0) without a choreographer.
  CrossFader(LuaScript& from, LuaScript& to, LuaScript& time, Dornal::Anim::Pose::Choreographer* choreographer);
  // Advances the fade by dt and gives the value now; both ends are evaluated again while the
  // choreographer's expression evaluation is on.
  float GetValue(float dt, Dornal::Anim::Pose::Choreographer* choreographer);

  float GetRemaining() const { return m_remaining; }

 private:
  LuaScript* m_pExpressions[3];
  float m_valueFrom;
  float m_valueTo;
  float m_rate;
  float m_remaining;
};

}  // namespace Dornal::Character
