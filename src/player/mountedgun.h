#pragma once
// What the player needs of the mounted gun it mans: the gun's point hears the player's events (a
// forced dismount), and tells where the gun stands and how far it turns.

#include "corelib/math_matrix.h"
#include "statemachine/eventreceiver.h"

class IMountedGun : public IEventReceiver {
 public:
  // The gun point's level-object matrix; its forward axis is where the gun looks.
  virtual const CMatrix& GetGunMatrix() const = 0;
  // Degrees the gun turns to the left and to the right of its forward axis.
  virtual float GetLeftLimit() const = 0;
  virtual float GetRightLimit() const = 0;
};
