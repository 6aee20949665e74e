// Holds only what start-up, the level and frame loops and the AI's walks call so far.
#include "anim/locomotionbank.h"

void LocomotionBank::Shutdown() {}

LocomotionBank& LocomotionBank::GetInstance() {
  static LocomotionBank bank;
  return bank;
}
