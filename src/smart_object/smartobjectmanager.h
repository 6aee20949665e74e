#pragma once
// The smart-object manager: owns the definition handler (the resource types of smart objects)
// for the whole program and keeps the list of live instances of the level, in creation order.
// It also keeps the A* blocking of instances whose state disables navigation up to date.

#include <vector>

namespace SmartObject {

class DefinitionHandler;
class Instance;

class Manager {
 public:
  // Start-up: creates the definition handler (a second call keeps the first).
  static void InitClass();
  // Per level ("Objects" phase): an empty instance list.
  static void Init();
  // Level restart: empties the list.
  static void Reset();
  // Level end: frees the list, forgets the minimum-hit tuning object and deletes the level's
  // definitions; the registry's entries go too.
  static void Shutdown();

  static void AddInstance(Instance* instance);
  // Removes the first equal entry, keeping the order; an absent instance is ignored.
  static void RemoveInstance(Instance* instance);
  // Every navigation area usable again, then those under instances whose state disables A*
  // are disabled; every receiver hears "DisableAStar".
  static void UpdateInstances();

  // Null before InitClass.
  static DefinitionHandler* GetDefinitionHandler() { return m_pDefinitionHandler; }
  static const std::vector<Instance*>& GetInstances() { return m_pInstances; }

  static DefinitionHandler* m_pDefinitionHandler;
  static std::vector<Instance*> m_pInstances;
};

}  // namespace SmartObject
