// Holds only what start-up, the level and frame loops and the smart objects call so far.
#pragma once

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

class CSimNodeFactory {
 public:
  // The node made by the constructor registered for the type, or null (debug print) when the
  // type has none. Callers add the node to the scene themselves.
  static SceneNode* CreateSimNode(unsigned int type, unsigned int id);
  // A later registration of a type replaces the earlier one; null removes it.
  static void Register(unsigned int type, ISimNodeConstructor* constructor);
  // The constructors' OnAssetsLoaded, OnReset and OnShutdown, in registration order.
  static void RegisterAssets();
  static void Reset();
  static void Shutdown();
};

// Registers a constructor from a static initialiser.
class SimNodeConstructorRegistrationObject {
 public:
  SimNodeConstructorRegistrationObject(unsigned int type, ISimNodeConstructor* constructor) {
    CSimNodeFactory::Register(type, constructor);
  }
};
