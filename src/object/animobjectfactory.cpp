/*
 * Keeps the factory in use and the definitions' handler in two file-level pointers, and sends a
 * released object back through its own destroy call, whichever factory is in place.
 */
#include "object/animobjectfactory.h"

#include <new>

#include "corelib/sysprint.h"
#include "object/animobject.h"
#include "object/animobjectfactoryprivate.h"
#include "object/animobjhandler.h"

namespace {
AnimObjectFactoryPrivate s_builtIn;
IAnimObjectFactory* s_pFactory = &s_builtIn;
AnimObjHandler* s_pHandler = nullptr;
}  // namespace

void IAnimObjectFactory::InitClass() {
  // A second call keeps the existing handler; a failed allocation leaves null, so callers of
  // GetHandler must test for it.
  if (!s_pHandler) s_pHandler = new (std::nothrow) AnimObjHandler;
}

IAnimObjectFactory* IAnimObjectFactory::GetSingleton() { return s_pFactory; }

void IAnimObjectFactory::SetSingleton(IAnimObjectFactory* factory) { s_pFactory = factory ? factory : &s_builtIn; }

AnimObjHandler* IAnimObjectFactory::GetHandler() { return s_pHandler; }

void IAnimObjectFactory::ReleaseObject(CAnimObject* object) {
  if (!object) return;
  SysPrintMsg("*** Animation Object Factory Release, addr: 0x%08x bsobject: %p\n",
              unsigned(reinterpret_cast<uintptr_t>(object)), static_cast<void*>(object->GetScriptObject()));
  object->IGO_Destroy();
}
