// Holds only what start-up, the level and frame loops and object creation call so far.
#include "object/animobjectfactoryprivate.h"

#include "object/soldierobject.h"

void AnimObjectFactoryPrivate::Init() {}
void AnimObjectFactoryPrivate::Reset() {}
void AnimObjectFactoryPrivate::Shutdown() {}

CSoldierObject* AnimObjectFactoryPrivate::AllocateObject(int /*typeId*/, int /*objectClass*/, BSObject* /*owner*/) {
  return nullptr;
}

void AnimObjectFactoryPrivate::DeallocateObject(CSoldierObject* object) { delete object; }
