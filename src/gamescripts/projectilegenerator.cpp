// Holds only what the smart objects call so far.
#include "gamescripts/projectilegenerator.h"

SmartObject::Instance* ProjectileGenerator::s_pLastInstance = nullptr;
uint32_t ProjectileGenerator::s_lastJoint = 0;
int ProjectileGenerator::s_numAttached = 0;

void ProjectileGenerator::AttachToSOB(SmartObject::Instance& instance, uint32_t jointCrc) {
  s_pLastInstance = &instance;
  s_lastJoint = jointCrc;
  ++s_numAttached;
}
