#pragma once
// A person not driven by the soldier AI (the base of the avatar bodies): an animated object with
// a team icon above it, a fade for fading the body out, eight props hung on skeleton joints, an
// aim frame, an optional physics character proxy, and an item dropped when the body fades.

#include <cstdint>

#include "gfx/objectfademanager.h"
#include "object/animobject.h"
#include "object/attachmentslot_local.h"
#include "scene/spriterendernode.h"

class CLight;
class CSprite;
namespace Physics::Character {
class Proxy;
}

class CCharacterObject : public CAnimObject {
 public:
  static constexpr int kNumAttachmentSlots = 8;
  // The right-hand object joint ("JO_object_R") and the chest joint ("JO_thoracic").
  static constexpr uint32_t kRightHandObjectJointCrc = 0xb248f0f5;
  static constexpr uint32_t kChestJointCrc = 0xde46b4d6;
  // The numbered cheat that hides every team icon.
  static constexpr int kCheatHideIcons = 8;
  static constexpr float kFadeDelay = 0.5f;

  enum ETeam : int { TEAM_ALLIED = 1, TEAM_AXIS = 2 };

  static void InitClass() {}
  // Per level: forgets both team sprites (the previous level's data went with its level).
  static void Startup();
  static void ResetCharObj() {}
  // Deletes both team sprites.
  static void Shutdown();
  // Made on first use from the level data's team-icon shape files; null when the level has none.
  static CSprite* GetAlliedTeamSprite();
  static CSprite* GetAxisTeamSprite();
  // The axis sprite for team 2, the allied one otherwise.
  static CSprite* GetTeamSprite(ETeam team);

  CCharacterObject();
  // Deletes the proxy, marks the helmet for destruction; other props keep their own lives.
  ~CCharacterObject() override;

  // --- Scene node.
  void BeginUpdate(float ticks) override;
  void UpdateAI(float ticks) override;
  void PostUpdate(float ticks) override;
  void SetCollisionId(EClsnId id) override;
  // Places the light once at the object's matrix moved by the offset; the light is not kept.
  void SetAttachedLight(CLight* light, const CVector3& offset) override;
  void EnterLightVolume(unsigned short volume) override;
  void ExitLightVolume(unsigned short volume) override;

  // --- Skinned render-node host.
  float FadeValue() const override { return m_fader.FadeValue(); }

  // --- Animated object.
  bool Init() override;
  void UpdateLocalBoundingVolume(const CVector3& min, const CVector3& max) override;
  // False for a null object, one without a mesh, a joint already in use, no free slot or a
  // joint the skeleton lacks. With an attach point the object's mesh has, that point sits on
  // the joint; otherwise the object takes the joint's matrix.
  bool AttachObject(CStaticObject* object, const char* joint, int attachPointCrc) override;
  // The object that hung on the joint, detached; null when the joint holds none.
  CStaticObject* DetachObject(const char* joint) override;
  void FadeOut(float seconds) override { m_fader.StartFadeOut(seconds, kFadeDelay); }

  // --- Choreographer client: the level's reaction scripting, with the character as the current
  // client.
  int32_t EvaluateScript(const char* text, unsigned length, const char* name) override;
  float EvaluateExpr(LuaScript& expression, const char* name) override;

  // --- Character.
  // A dump object of the drop item at the object's place; nothing without one.
  virtual void DropDumpObject();
  // A prop of the static-object definition, attached as above.
  virtual bool AttachObject(int definitionCrc, const char* joint, int attachPointCrc);
  virtual void RemoveAndDestroyWeapons() {}
  virtual CVector3 GetVectorValue(const char* /*name*/) { return CVector3(0.0f, 0.0f, 0.0f); }

  // Slot 0..7 of the joint name; -1 when no slot holds it.
  int GetAttachPoint(const char* joint) const;
  // The first slot without an object; -1 when all are taken.
  int GetFreeAttachedObjectsSlot() const;
  const AttachmentSlot& GetSlot(int i) const { return m_slots[i]; }
  void DeInitCollision();

  CObjectFadeManager& GetFadeManager() { return m_fader; }
  CSpriteRenderNode& GetIcon() { return m_icon; }
  const CMatrix& GetAimFrame() const { return m_aimFrame; }
  int GetRightHandObjectJoint() const { return m_rightHandJoint; }
  int GetChestJoint() const { return m_chestJoint; }
  bool HasDropped() const { return m_dropped != 0; }

  // Set by the derived class: whether the icon shows, the aim frame's offsets along its right,
  // front and up axes, the static-object definition dropped when the body fades (0 none) and
  // the owned character proxy.
  int32_t m_iconShown = 0;
  float m_aimOffsets[3] = {};
  uint32_t m_dropItem = 0;
  Physics::Character::Proxy* m_pProxy = nullptr;

 protected:
  // A derived character places some props itself.
  AttachmentSlot& EditSlot(int i) { return m_slots[i]; }

 private:
  void PlaceAimFrame();

  AttachmentSlot m_slots[kNumAttachmentSlots];
  CObjectFadeManager m_fader;
  CSpriteRenderNode m_icon;
  CMatrix m_aimFrame;
  int m_rightHandJoint = -1;
  int m_chestJoint = -1;
  int32_t m_dropped = 0;
};
