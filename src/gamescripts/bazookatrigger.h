// Holds only what the elimination objective needs so far.
#pragma once

#include "corelib/sysprint.h"

class IAvatarContext;

// A bazooka rack: the level object that hands a player the bazooka.
class BazookaTrigger {
 public:
  virtual ~BazookaTrigger() = default;
  // Gives the player the bazooka. The rack is not built: the request is printed.
  virtual void RequestBazooka(IAvatarContext* /*player*/) {
    SysPrintMsg("BazookaTrigger::RequestBazooka: the bazooka rack is not built\n");
  }
};
