#pragma once
// The level's objective controllers by squad id, so that objective points find the controller
// of the squad they name. One instance, made on first use; emptied at every AI reset.

#include <cstdint>

namespace AI {

class ObjectiveController;

class ObjectiveManager {
 public:
  static constexpr int kMaxControllers = 128;
  static constexpr unsigned kNoIndex = 0xFFFFFFFFu;

  static ObjectiveManager& Instance();
  // Nothing to set up: the table starts empty.
  static void Init();
  static void Reset();
  static void Shutdown();

  // Appended. False (debug print) for null or once 128 controllers are registered.
  bool RegisterObjectiveController(ObjectiveController* controller, unsigned squadId);
  // Every entry of the controller leaves the table; later entries move up.
  void UnregisterObjectiveController(const ObjectiveController* controller);
  // The first entry with the squad id, or kNoIndex.
  unsigned GetObjectiveControllerIndex(unsigned squadId) const;
  // Null when no entry has the squad id.
  ObjectiveController* GetObjectiveController(unsigned squadId) const;
  int GetNumControllers() const { return m_count; }

 private:
  void Clear();

  struct Entry {
    unsigned squadId;
    ObjectiveController* controller;
  };
  Entry m_entries[kMaxControllers] = {};
  int m_count = 0;
};

}  // namespace AI
