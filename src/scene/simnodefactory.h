#pragma once
// Level objects that become simulated scene objects are made by a 32-bit type id found in the
// level data. Each object kind registers the constructor of its type from a static
// initialiser; the factory makes nodes by id and passes the level's life-cycle events on to
// every constructor.

#include <cstdint>
#include <map>

class SceneNode;

// The constructor of one sim-node type: makes nodes of that type and keeps their per-level pool.
class ISimNodeConstructor {
 public:
  virtual ~ISimNodeConstructor() = default;
  // A new node named by `id`, or null.
  virtual SceneNode* CreateSimNode(unsigned int id) = 0;
  virtual void OnAssetsLoaded() {}
  virtual void OnShutdown() {}
  virtual void OnReset() {}
};

// The registered constructors by ascending type id; made by the first registration (static
// initialisers run in no fixed order) and kept for the whole program.
extern std::map<uint32_t, ISimNodeConstructor*>* g_ConstructorMap;

class CSimNodeFactory {
 public:
  // The node made by the constructor registered for the type, or null (debug print) when the
  // type has none. Callers add the node to the scene themselves.
  static SceneNode* CreateSimNode(unsigned int typeId, unsigned int nameId);
  // The constructors' OnAssetsLoaded, OnShutdown and OnReset, in ascending type id order.
  static void RegisterAssets();
  static void Shutdown();
  static void Reset();
};

// Registers a constructor from a static initialiser; a later registration of a type id replaces
// the earlier one.
class SimNodeConstructorRegistrationObject {
 public:
  SimNodeConstructorRegistrationObject(unsigned int typeId, ISimNodeConstructor* constructor);

 private:
  [[maybe_unused]] ISimNodeConstructor* m_pConstructor;
};
