// Holds only what the smart objects and the soldiers need so far.
#include "ai/runtimerig.h"

namespace AI::RuntimeRig {

RigManager& RigManager::GetSingleton() {
  static RigManager manager;
  return manager;
}

IRigCollection* RigManager::CreateCollection(uint32_t id) {
  m_collections.push_back(std::make_unique<IRigCollection>(id));
  return m_collections.back().get();
}

void RigManager::DestroyCollection(IRigCollection* collection) {
  for (auto it = m_collections.begin(); it != m_collections.end(); ++it) {
    if (it->get() == collection) {
      m_collections.erase(it);
      return;
    }
  }
}

}  // namespace AI::RuntimeRig
