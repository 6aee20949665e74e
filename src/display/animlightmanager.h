#pragma once
// The animated lights of the level and the definitions they are made from. Lights live in a
// node pool sized once per level from the level data; definitions are filed by id from the
// level's placed "AnimLightDef" and "DynamicLightTuning" objects, the first under an id winning.

#include <cstdint>
#include <map>

#include "display/animlight.h"
#include "system/dornal_alloc.h"
#include "system/dornal_list.h"

class CMatrix;
class TriggerObject;

class CAnimLightManager {
 public:
  static constexpr int MAX_NUM_ANIM_LIGHTS = 128;

  static CAnimLightManager& GetSingleton();

  // Level load, before the placed objects are made: an empty definition map and a pool of the
  // level's "AnimLightPoolSize" nodes (negative taken as 0, above 128 clamped with a message).
  static void Init();
  // Level restart: every light destroyed, every definition forgotten; the pool stays.
  static void Reset();
  // Level end: as Reset, and the pool is freed.
  static void Shutdown();

  // A light of that definition in the scene at the matrix; null when no definition has the id
  // or the pool is full.
  static CAnimLight* CreateAnimLight(unsigned id, const CMatrix& localToWorld);
  // Takes the light out of the scene; its node is freed when the destructor queue destroys it.
  static void DestroyAnimLight(CAnimLight& light);
  // The light's destructor runs and its node goes back to the pool.
  void _FinalDestroyAnimLight(CAnimLight& light);
  // A later definition under an id already filed is dropped.
  static void _AddAnimLightDef(const CAnimLightDef& def, unsigned id);

  // The property-class callbacks: a definition from each placed "AnimLightDef" object, filed
  // under the CRC-32 of the object's name, and a one-shot blend between two colours from each
  // "DynamicLightTuning" object, filed under the CRC-32 of its "Name" field.
  static void _HandleAnimLightDefProperty(TriggerObject* trigger);
  static void _HandleDynamicLightTuningProperty(TriggerObject* trigger);

  // Null when no definition has the id.
  const CAnimLightDef* FindAnimLightDef(unsigned id) const;
  int GetNumAnimLights() const { return int(m_list.size()); }
  int GetPoolSize() const { return int(m_pool.capacity()); }

 private:
  struct Node {
    dornal_std::internal::list_node_base link;
    alignas(CAnimLight) unsigned char storage[sizeof(CAnimLight)];
    CAnimLight* light() { return reinterpret_cast<CAnimLight*>(storage); }
  };

  // Runs the light's destructor and returns its node to the pool.
  class FreeNode : public dornal_std::internal::list_base::node_operator {
   public:
    explicit FreeNode(CAnimLightManager& owner) : m_owner(owner) {}
    void apply(dornal_std::internal::list_node_base* node) override;

   private:
    CAnimLightManager& m_owner;
  };

  Node* FindNode(const CAnimLight& light);
  void DestroyAll();

  dornal_std::internal::list_base m_list;
  dornal_std::static_allocator<Node> m_pool;
  std::map<uint32_t, CAnimLightDef> m_defs;
};

extern CAnimLightManager gAnimLightManager;
