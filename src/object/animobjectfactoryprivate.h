// Holds only what start-up, the level and frame loops and object creation call so far.
#pragma once

#include "object/animobjectfactory.h"

class AnimObjectFactoryPrivate : public IAnimObjectFactory {
 public:
  static void Init();
  static void Reset();
  static void Shutdown();

  // No character definitions are loaded yet, so no type has one.
  CSoldierObject* AllocateObject(int typeId, int objectClass, BSObject* owner) override;
  void DeallocateObject(CSoldierObject* object) override;
};
