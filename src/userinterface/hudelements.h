#pragma once
// The building blocks of the HUD's element classes: the weapon crosshair whose arms spread with
// the player's inaccuracy, the partly filled meter bar, the sprite that plays small timed
// animations, and the compass bead kind of a team. Times are frames, angles radians.

#include <cstdint>
#include <map>

#include "corelib/color.h"
#include "corelib/math_vector.h"
#include "userinterface/spriteobject.h"

namespace hud {

// The arms' ids, below, above, left and right of the centre.
inline constexpr uint32_t CrosshairCRC[4] = {0x0202936f, 0xff11d2b2, 0x9989a5e1, 0x204da0d2};

// Four arms around a centre piece. The arms sit minRadius out at accuracy 0 and maxRadius out at
// accuracy 1; the whole turns red over a living enemy.
class DynamicCrosshair : public HudObject {
 public:
  static constexpr int kCentreId = int(0x88dbe32b);
  static constexpr int kCentreSize = 9;
  static constexpr int kNumArms = 4;

  explicit DynamicCrosshair(int id);

  // After the layout set the size and the radii: makes the arms and the centre, registered with
  // the active display and linked under this crosshair. Nothing without an active display.
  void Init();
  void SetAccuracy(float accuracy, float drawDistance) {
    m_accuracy = accuracy;
    m_drawDistance = drawDistance;
  }
  void SetRadii(float minRadius, float maxRadius) {
    m_minRadius = minRadius;
    m_maxRadius = maxRadius;
  }
  // Arms shown (Enable) or hidden (Disable); the centre shown unless hideCentre.
  void Enable(bool hideCentre);
  void Disable(bool hideCentre);
  // Hidden while the settings' crosshair option is off, whatever Enable said.
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override;

  SpriteObject* GetArm(int i) const { return i >= 0 && i < kNumArms ? m_arms[i] : nullptr; }
  SpriteObject* GetCentre() const { return m_centre; }
  float GetAccuracy() const { return m_accuracy; }
  float GetDrawDistance() const { return m_drawDistance; }

 private:
  void SetPieceVisibility(bool arms, bool centre);
  // The arms' offsets for a radius.
  void PlaceArms(float radius);
  // Whether the player of ctx aims at a living enemy close to the aim line.
  static bool IsAimingAtEnemy(IAvatarContext* ctx);

  float m_accuracy = 0.0f;
  float m_drawDistance = 10.0f;
  float m_minRadius = 0.0f;
  float m_maxRadius = 0.0f;
  SpriteObject* m_centre = nullptr;
  SpriteObject* m_arms[kNumArms] = {};
};

// A sprite drawn partly filled, as a bar; the fill drawn follows the fill asked for by 1 % of the
// bar per frame, or at once.
class Meter : public SpriteObject {
 public:
  static constexpr float kSmoothRatePerFrame = 0.01f;

  Meter(int id, float initial);

  // 0..1; with a negative direction the bar fills from its far end. `immediate` skips the
  // smoothing.
  void SetProgress(float progress, bool immediate);
  // 1 fills from the left or top, a negative value from the right or bottom.
  void SetDirection(float direction) { m_direction = direction; }
  void SetVertical(bool vertical) { m_vertical = vertical; }
  void SetSmooth(bool smooth) { m_smooth = smooth; }
  // The layout's arc and flip flags and the radius an arc is drawn at; kept on every bar.
  void SetArc(bool arc) { m_arc = arc; }
  void SetFlip(bool horizontal, bool vertical) {
    m_flipHorizontal = horizontal;
    m_flipVertical = vertical;
  }
  void SetRadius(float radius) { m_radius = radius; }
  bool IsArc() const { return m_arc; }
  float GetRadius() const { return m_radius; }
  float GetShown() const { return m_shown; }
  float GetTarget() const { return m_target; }

  void Update(float dt, IAvatarContext* ctx) override;
  // Unrotated; nothing without a sprite.
  void DrawSprite(SpriteElement element) override;

 private:
  float m_shown;
  float m_target;
  float m_direction = 1.0f;
  bool m_vertical = false;
  bool m_smooth = true;
  bool m_arc = false;
  bool m_flipHorizontal = false;
  bool m_flipVertical = false;
  float m_radius = 0.0f;
};

class AnimatedSpriteObject;

// One step of a sprite animation: it waits startDelay frames, then runs for duration frames.
class SpriteAnimKey {
 public:
  SpriteAnimKey() = default;
  SpriteAnimKey(float startDelay, float duration, bool loopKey)
      : m_startDelay(startDelay), m_delayLeft(startDelay), m_duration(duration), m_loopKey(loopKey) {}
  virtual ~SpriteAnimKey() = default;
  SpriteAnimKey(const SpriteAnimKey&) = delete;
  SpriteAnimKey& operator=(const SpriteAnimKey&) = delete;

  virtual void Update(AnimatedSpriteObject* owner, float dt) = 0;
  // Counts the delay down; true while the key runs. A finished loop key restarts from its delay.
  virtual bool DoesNeedUpdate(float dt);
  virtual bool IsDone() const { return m_duration <= m_elapsed; }
  virtual void Reset();
  // The address of the kind's static instance, so kinds can be compared.
  virtual const SpriteAnimKey* GetRunTimeType() const = 0;

  SpriteAnimKey* m_previous = nullptr;
  SpriteAnimKey* m_next = nullptr;
  float m_startDelay = 0.0f;
  float m_delayLeft = 0.0f;
  float m_duration = 1.0f;
  float m_elapsed = 0.0f;
  bool m_loopKey = false;

 protected:
  // elapsed / duration after this frame's dt was added.
  float Advance(float dt);
};

// The offset moves by delta over the key.
class SpriteTranslateAnimKey : public SpriteAnimKey {
 public:
  static const SpriteTranslateAnimKey ms_SpriteTranslateAnimKeyrttiobject;
  SpriteTranslateAnimKey() = default;
  SpriteTranslateAnimKey(float startDelay, float duration, const CVector3& delta)
      : SpriteAnimKey(startDelay, duration, false), m_delta(delta) {}
  void Update(AnimatedSpriteObject* owner, float dt) override;
  const SpriteAnimKey* GetRunTimeType() const override { return &ms_SpriteTranslateAnimKeyrttiobject; }
  CVector3 m_delta{0.0f, 0.0f, 0.0f};
};

// The colour goes from one colour to another over the key.
class SpriteColorAnimKey : public SpriteAnimKey {
 public:
  static const SpriteColorAnimKey ms_SpriteColorAnimKeyrttiobject;
  void Update(AnimatedSpriteObject* owner, float dt) override;
  const SpriteAnimKey* GetRunTimeType() const override { return &ms_SpriteColorAnimKeyrttiobject; }
  CColor m_from{0, 0, 0, 0};
  CColor m_to{0, 0, 0, 0};
};

// The colour goes from the owner's colour at the key's start to a colour. Towards the colour the
// owner already has, the key stands still and never ends.
class SpriteTransitionToColorAnimKey : public SpriteAnimKey {
 public:
  static const SpriteTransitionToColorAnimKey ms_SpriteTransitionToColorAnimKeyrttiobject;
  SpriteTransitionToColorAnimKey() = default;
  SpriteTransitionToColorAnimKey(float startDelay, float duration, const CColor& to)
      : SpriteAnimKey(startDelay, duration, false), m_to(to) {}
  void Update(AnimatedSpriteObject* owner, float dt) override;
  const SpriteAnimKey* GetRunTimeType() const override { return &ms_SpriteTransitionToColorAnimKeyrttiobject; }
  CColor m_from{0, 0, 0, 0};
  CColor m_to{0, 0, 0, 0};
};

// The pivot rotation turns by angle over the key.
class SpriteRotateWorldAnimKey : public SpriteAnimKey {
 public:
  static const SpriteRotateWorldAnimKey ms_SpriteRotateWorldAnimKeyrttiobject;
  void Update(AnimatedSpriteObject* owner, float dt) override;
  const SpriteAnimKey* GetRunTimeType() const override { return &ms_SpriteRotateWorldAnimKeyrttiobject; }
  float m_angle = 0.0f;
};

// The pivot rotation turns from where it was at the key's start to an angle.
class SpriteRotateWorldToAngleAnimKey : public SpriteAnimKey {
 public:
  static const SpriteRotateWorldToAngleAnimKey ms_SpriteRotateWorldToAngleAnimKeyrttiobject;
  void Update(AnimatedSpriteObject* owner, float dt) override;
  const SpriteAnimKey* GetRunTimeType() const override { return &ms_SpriteRotateWorldToAngleAnimKeyrttiobject; }
  float m_targetAngle = 0.0f;
  float m_startAngle = 0.0f;
};

// The size goes from one width and height to another over the key.
class SpriteScaleAnimKey : public SpriteAnimKey {
 public:
  static const SpriteScaleAnimKey ms_SpriteScaleAnimKeyrttiobject;
  SpriteScaleAnimKey() = default;
  SpriteScaleAnimKey(float startDelay, float duration, int startW, int startH, int endW, int endH, bool loopKey)
      : SpriteAnimKey(startDelay, duration, loopKey), m_startW(startW), m_startH(startH), m_endW(endW), m_endH(endH) {}
  void Update(AnimatedSpriteObject* owner, float dt) override;
  const SpriteAnimKey* GetRunTimeType() const override { return &ms_SpriteScaleAnimKeyrttiobject; }
  int32_t m_startW = 0, m_startH = 0, m_endW = 0, m_endH = 0;
};

// Blurs the screen once per run of its animation.
class SpriteMotionBlurScreen : public SpriteAnimKey {
 public:
  static const SpriteMotionBlurScreen ms_SpriteMotionBlurScreenrttiobject;
  bool DoesNeedUpdate(float dt) override;
  void Update(AnimatedSpriteObject* owner, float dt) override;
  void Reset() override;
  const SpriteAnimKey* GetRunTimeType() const override { return &ms_SpriteMotionBlurScreenrttiobject; }
  float m_blur[3] = {0.0f, 0.0f, 0.0f};
  bool m_fired = false;
};

// Shows or hides the owner with its children every frame once its delay has passed; it never
// finishes, so its animation runs until another is played. A duration of 0 never runs.
class SpriteShowAnimKey : public SpriteAnimKey {
 public:
  static const SpriteShowAnimKey ms_SpriteShowAnimKeyrttiobject;
  SpriteShowAnimKey() = default;
  SpriteShowAnimKey(float startDelay, float duration, bool show, bool loopKey)
      : SpriteAnimKey(startDelay, duration, loopKey), m_show(show) {}
  void Update(AnimatedSpriteObject* owner, float dt) override;
  const SpriteAnimKey* GetRunTimeType() const override { return &ms_SpriteShowAnimKeyrttiobject; }
  bool m_show = true;
};

// Keys run side by side, each on its own delay; the animation ends when all are done. It owns
// its keys.
class SpriteAnimation {
 public:
  SpriteAnimation(int id, bool looping) : m_id(id), m_looping(looping) {}
  ~SpriteAnimation() { Destroy(); }
  SpriteAnimation(const SpriteAnimation&) = delete;
  SpriteAnimation& operator=(const SpriteAnimation&) = delete;

  void AddKey(SpriteAnimKey* key);
  // The first key for null.
  SpriteAnimKey* GetNextKey(SpriteAnimKey* key) const { return key ? key->m_next : m_firstKey; }
  // The last key of the list, or null.
  SpriteAnimKey* GetLastGoodKey() const;
  void Reset();
  void Destroy();
  // False when a non-looping animation has ended.
  bool Update(AnimatedSpriteObject* owner, float dt);
  int GetId() const { return m_id; }
  bool IsLooping() const { return m_looping; }

 private:
  SpriteAnimKey* m_firstKey = nullptr;
  int m_id;
  bool m_looping;
};

// A sprite object that plays one of its animations (not owned) at a time.
class AnimatedSpriteObject : public SpriteObject {
 public:
  // CRC-32 of "PlayAnimation"; its first argument word is the animation id.
  static constexpr int kPlayAnimationEvent = int(0x590aa501);

  explicit AnimatedSpriteObject(int id) : SpriteObject(id) {}

  // An id entered already keeps its animation.
  void AddAnimation(unsigned id, SpriteAnimation* animation);
  // From its beginning, also for the animation playing; nothing for an unknown id.
  void PlayAnimation(unsigned id);
  void Update(float dt, IAvatarContext* ctx) override;
  void SendEvent(int event, void** args) override;
  // Called once when a non-looping animation ends.
  virtual void OnEndAnimation() {}
  SpriteAnimation* GetCurrentAnimation() const { return m_current; }

  float GetPivotRotation() const { return m_pivotRotation; }

 private:
  std::map<unsigned, SpriteAnimation*> m_animations;
  SpriteAnimation* m_current = nullptr;
};

// The compass bead kind that marks an objective of the team: 7 no team, 5 the allies, 6 the
// axis; -1 for any other team.
int GetTypeForTeam(int team);

}  // namespace hud
