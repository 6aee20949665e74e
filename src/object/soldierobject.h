// Holds only what object creation needs so far.
#pragma once

#include <cstdint>

#include "scene/scenenode.h"

class BSObject;
class SpawnNpc;

// A computer-controlled soldier. The stand-in records what its creator set up.
class CSoldierObject : public SceneNode {
 public:
  explicit CSoldierObject(BSObject* script) : m_pScript(script) {}

  CSoldierObject* AsSoldierObject() override { return this; }
  const CSoldierObject* AsSoldierObject() const override { return this; }
  BSObject* GetScriptObject() const override { return m_pScript; }
  EClsnId GetCollisionId() const override { return m_collisionId; }
  void SetCollisionId(EClsnId id) override { m_collisionId = id; }

  void SetWeaponSlot(int slot, int weaponKey);
  void AttachObject(int objectKey, const char* attachPoint, int);
  void InitAI(unsigned squadKey, unsigned archetypeKey);
  void SetupNpcWeapons() {}
  void Reset() {}

  int m_weapons[2] = {};
  int m_attachedObject = 0;
  unsigned m_squadKey = 0;
  unsigned m_archetypeKey = 0;
  uint32_t m_onDeathDrop = 0;
  SpawnNpc* m_pSpawner = nullptr;

 private:
  BSObject* m_pScript;
  EClsnId m_collisionId = CLSN_ID_ALL;
};
