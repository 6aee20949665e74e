/*
 * Keeps a map from type id to node constructor, filled as registration objects are constructed,
 * then searched to make nodes and walked to pass on life-cycle calls.
 */
#include "scene/simnodefactory.h"

#include "corelib/sysprint.h"

std::map<uint32_t, ISimNodeConstructor*>* g_ConstructorMap = nullptr;

namespace {

// Event is a pointer to a virtual method, so each constructor's own override runs; with nothing
// registered there is no map and the call does nothing.
template <class Event>
void Broadcast(Event event) {
  if (!g_ConstructorMap) return;
  for (auto& [id, constructor] : *g_ConstructorMap) (constructor->*event)();
}

}  // namespace

SimNodeConstructorRegistrationObject::SimNodeConstructorRegistrationObject(unsigned int typeId,
                                                                           ISimNodeConstructor* constructor)
    : m_pConstructor(constructor) {
  if (!g_ConstructorMap) g_ConstructorMap = new std::map<uint32_t, ISimNodeConstructor*>;
  (*g_ConstructorMap)[typeId] = constructor;
}

SceneNode* CSimNodeFactory::CreateSimNode(unsigned int typeId, unsigned int nameId) {
  if (g_ConstructorMap) {
    auto it = g_ConstructorMap->find(typeId);
    // A null from the constructor is passed back as it is, without the message below.
    if (it != g_ConstructorMap->end()) return it->second->CreateSimNode(nameId);
  }
  SysPrintMsg("Can't create sim node of type %x named %x\n", typeId, nameId);
  return nullptr;
}

void CSimNodeFactory::RegisterAssets() { Broadcast(&ISimNodeConstructor::OnAssetsLoaded); }
void CSimNodeFactory::Shutdown() { Broadcast(&ISimNodeConstructor::OnShutdown); }
void CSimNodeFactory::Reset() { Broadcast(&ISimNodeConstructor::OnReset); }
