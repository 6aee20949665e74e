#pragma once
// Where a level object's projectile generator is attached, for tests of the code that attaches
// it (the smart objects' action).

#include <cstdint>

#include "ai_script/bsobject.h"
#include "gamescripts/projectilegenerator.h"

namespace records::gamescripts {

inline const ProjectileGenerator* Generator(const BSObject& object) {
  return object.m_pStateMachines ? dynamic_cast<const ProjectileGenerator*>(object.m_pStateMachines->GetStateMachine(0))
                                 : nullptr;
}
// The smart object the object's generator rides on; null when it has none or is no generator.
inline const SmartObject::Instance* AttachedInstance(const BSObject& object) {
  const ProjectileGenerator* generator = Generator(object);
  return generator ? generator->GetAttachedInstance() : nullptr;
}
inline uint32_t AttachedJoint(const BSObject& object) {
  const ProjectileGenerator* generator = Generator(object);
  return generator ? generator->GetAttachCrc() : 0;
}

}  // namespace records::gamescripts
