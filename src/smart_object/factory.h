#pragma once
// The constructor of sim-node type "SmartObject": a pool of 250 instances, made when the
// level's assets are loaded.

#include "object/gameobjectfactory.h"
#include "scene/simnodefactory.h"

namespace SmartObject {

class Instance;

class Factory : public ISimNodeConstructor {
 public:
  // Sim-node type id: the CRC-32 of "SmartObject".
  static constexpr unsigned int kTypeId = 0x0d4b7d42;
  static constexpr int kPoolSize = 250;
  // The size the pool is asked for; an instance here is larger, and the pool takes whichever
  // is larger.
  static constexpr int kObjectSize = 480;

  // A new instance, not yet initialised or in the scene; null (debug print) when the pool is
  // full or not made.
  SceneNode* CreateSimNode(unsigned int id) override;
  void OnAssetsLoaded() override;
  void OnShutdown() override { m_pool.Shutdown(); }
  void OnReset() override { m_pool.Reset(); }

  GameObjectFactory& GetPool() { return m_pool; }

 private:
  GameObjectFactory m_pool;
};

extern Factory g_factory;

}  // namespace SmartObject
