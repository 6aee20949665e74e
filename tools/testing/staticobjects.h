#pragma once
// Static-object definitions for tests: read through the factory's handler from a written stream,
// then the factory's pools made with the sizes a test asks for.

#include <vector>

#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "testing/resourcestream.h"
#include "writers/resourcestream.h"

namespace tools {

struct StaticObjectPools {
  int props = 256;
  int thrown = 64;
  int recycled = 25;
};

// The definitions among the resources (assets too, when the default handler is set up), sorted
// and built as at a level's load; true when the stream was read.
inline bool LoadStaticObjects(const std::vector<StreamResource>& resources, StaticObjectPools pools = {}) {
  Velmora::ResourceManager::Initialize();
  StaticObjectFactory::InitClass();
  StaticObjectFactory::Shutdown();
  const bool read = resources.empty() || ReadWholeStream(WriteResourceStream(resources));
  StaticObjectFactory::GetHandler()->Init();
  StaticObjectFactory::m_StaticObjectFactory.Init("StaticObjects", int(sizeof(CStaticObject)), pools.props, 0.0f);
  StaticObjectFactory::m_ThrownObjectFactory.Init("ThrownObjects", int(sizeof(CThrownObject)), pools.thrown, 0.0f);
  StaticObjectFactory::m_RecycledThrownObjectFactory.Init("RecycledThrownObjects", int(sizeof(CThrownObject)),
                                                          pools.recycled, 0.8f);
  return read;
}

// Objects alive in the three pools.
inline int LiveStaticObjects() {
  return StaticObjectFactory::m_StaticObjectFactory.GetNumUsed() +
         StaticObjectFactory::m_ThrownObjectFactory.GetNumUsed() +
         StaticObjectFactory::m_RecycledThrownObjectFactory.GetNumUsed();
}

}  // namespace tools
