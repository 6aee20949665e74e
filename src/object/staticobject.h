// Holds only what object creation and dump objects need so far.
#pragma once

#include <cstdint>

#include "ai_script/proximitytracker.h"
#include "corelib/math_vector.h"
#include "physics/collisioninstance.h"
#include "physics/phantominstance.h"
#include "scene/rigidrendernode.h"
#include "scene/scenenode.h"

class BSObject;
class CRigidRenderNode;
class CThrownObject;
class IVolume;

// A placed object built from a static object definition. The stand-in keeps its mesh's centre
// and basis as plain values.
class CStaticObject : public SceneNode {
 public:
  static constexpr uint32_t kFlagDumpObject = 0x20000000;

  CStaticObject* AsStaticObject() override { return this; }
  const CStaticObject* AsStaticObject() const override { return this; }
  virtual CThrownObject* AsThrownObject() { return nullptr; }

  void Init() { m_bInitialised = true; }
  EClsnId GetCollisionId() const override { return m_collisionId; }
  void SetCollisionId(EClsnId id) override { m_collisionId = id; }
  void SetScript(BSObject* script) { m_pScript = script; }
  BSObject* GetScriptObject() const override { return m_pScript; }
  void SetLocalBoundingVolume(IVolume* volume) { m_pLocalVolume = volume; }
  void SetWorldBoundingVolume(IVolume* volume) { m_pWorldVolume = volume; }
  const IVolume* GetLocalBoundingVolume() const override { return m_pLocalVolume; }
  const IVolume* GetWorldBoundingVolume() const override { return m_pWorldVolume; }
  IVolume* GetLocalVolume() { return m_pLocalVolume; }
  IVolume* GetWorldVolume() { return m_pWorldVolume; }

  // Lowers the drawn opacity while the camera is inside the object.
  void SetPenetrationFadeValue(float fade) {
    if (m_pRenderNode) m_pRenderNode->SetPenetrationFade(fade);
  }

  const CVector3& GetMeshCenter() const { return m_vMeshCenter; }
  const CVector3& GetMeshBasis(int i) const { return m_vMeshBasis[i]; }

  // The object's rigid body, when it has one.
  Physics::StaticObject::CollisionInstance m_collision;
  // The volume in which a dropped object is picked up, when it has one.
  Physics::StaticObject::PhantomInstance m_phantom;
  ProximityTracker m_proximityTracker;
  // The node that draws the object's mesh; the stand-in's objects have none yet.
  CRigidRenderNode* m_pRenderNode = nullptr;
  int m_def = 0;
  uint32_t m_flags = 0;
  CVector3 m_vMeshCenter{0.0f, 0.0f, 0.0f};
  CVector3 m_vMeshBasis[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

 private:
  bool m_bInitialised = false;
  EClsnId m_collisionId = CLSN_ID_NONE;
  BSObject* m_pScript = nullptr;
  IVolume* m_pLocalVolume = nullptr;
  IVolume* m_pWorldVolume = nullptr;
};

class CThrownObject : public CStaticObject {
 public:
  CThrownObject* AsThrownObject() override { return this; }
  // Gives up the proximity tracking before the object is handed back.
  void CleanUp() {}
};
