#pragma once
// The multiplayer name tags of a view: the name of the avatar under the crosshair (any team) and
// of every team-mate in clear view within 250 units, drawn above their heads in their team or
// player colour, with a flag-carrier or bomb-carrier mark above the name. The view's heads-up
// display owns it and draws it; it is not part of the layout.

#include "platform/physkit/hkraycast.h"
#include "userinterface/hudobject.h"

class SceneNode;

namespace hud {

class HudAvatarInfo : public HudObject {
 public:
  static constexpr int kId = int(0x48fcbbe3);
  static constexpr float kTagRange = 250.0f;
  // The ray's filter word: the one the collision filter lets meet bodies and avatars.
  static constexpr unsigned kRayFilterInfo = 4;
  // The mark stands this many pixels above the name.
  static constexpr float fSafeDisp = 20.0f;
  // The tag rises from this height above the eyes at the camera to the far one at 125 units.
  static constexpr float fMinTweakZOffset = 0.75f;
  static constexpr float fMaxTweakZOffest = 8.0f;

  // Keeps the avatar whose body is the nearest thing the ray hits; anything nearer hides it.
  // Hits on bodies without a scene node are ignored altogether.
  class HudAvatarInfoRayHitCollector : public hkClosestRayHitCollector {
   public:
    HudAvatarInfoRayHitCollector() { reset(); }
    void addRayHit(const hkCdBody& cdBody, const hkShapeRayCastCollectorOutput& hitInfo) override;
    void reset() override;

    // The player scene node of the avatar hit, or null.
    SceneNode* GetResult() const { return m_result; }
    float GetAvatarFraction() const { return m_avatarFraction; }
    float GetNearestFraction() const { return m_rayHit.m_hitFraction; }

   private:
    SceneNode* m_result = nullptr;
    float m_avatarFraction = 1.0f;
  };

  explicit HudAvatarInfo(int id) : HudObject(id) {}

  // Keeps the viewer for the draw.
  void Update(float dt, IAvatarContext* viewer) override;
  // The tags; nothing of the base.
  void Draw() override;

  void ProcessLineOfSightAvatars();
  void ProcessFieldOfViewAvatars();
  // Nothing without a viewer camera, a draw context or a font, or for a point behind the camera.
  void DrawAvatarInfo(IAvatarContext* avatar);

  IAvatarContext* GetViewer() const { return m_viewer; }

 private:
  // The avatar the ray from -> to meets first, as an avatar context other than the viewer; null
  // when none (or no physics world).
  IAvatarContext* CastForAvatar(const CVector3& from, const CVector3& to);

  IAvatarContext* m_viewer = nullptr;
  HudAvatarInfoRayHitCollector m_collector;
};

// The point between an avatar's eyes: its world matrix applied to a fixed local point.
CVector3 AvatarEyePoint(IAvatarContext& avatar);

}  // namespace hud
