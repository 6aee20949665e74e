// Holds only what start-up, the level and frame loops and object creation call so far.
#include "object/animobjectfactory.h"

#include "object/animobject.h"
#include "object/animobjectfactoryprivate.h"

namespace {
AnimObjectFactoryPrivate s_builtIn;
IAnimObjectFactory* s_pFactory = &s_builtIn;
}  // namespace

void IAnimObjectFactory::InitClass() {}

IAnimObjectFactory* IAnimObjectFactory::GetSingleton() { return s_pFactory; }

void IAnimObjectFactory::SetSingleton(IAnimObjectFactory* factory) { s_pFactory = factory ? factory : &s_builtIn; }

void IAnimObjectFactory::ReleaseObject(CAnimObject* object) {
  if (object) object->IGO_Destroy();
}
