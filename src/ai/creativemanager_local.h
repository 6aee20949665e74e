#pragma once
// The creative tactics: a second family of tactics written for particular level situations, which a
// soldier's tactics list names beside the built-in ones. The manager turns a tactic name's CRC into
// one of them; the tactic manager asks it for every name it does not know itself.

#include <cstdint>

class ITactic;

namespace AI::Creative {

class Manager {
 public:
  virtual ~Manager() = default;
  // Null: the base knows no tactic.
  virtual ITactic* GetTactic(uint32_t /*nameCrc*/) { return nullptr; }

  // Makes the manager once, from the AI's class set-up; true when it exists.
  static bool InitClass();
  static bool Startup();
  static bool Reset();
  static bool Shutdown();
  // Null before InitClass.
  static Manager* GetSingleton();
};

class ManagerPrivate : public Manager {
 public:
  // The creative tactic whose class name has this CRC, made on its first request and kept for the
  // rest of the program; null for any other name.
  ITactic* GetTactic(uint32_t nameCrc) override;
};

extern Manager* g_AICreativeManager;

}  // namespace AI::Creative
