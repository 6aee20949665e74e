// Holds only what start-up, the level and frame loops and the smart objects call so far.
#include "scene/simnodefactory.h"

#include <utility>
#include <vector>

#include "corelib/sysprint.h"

namespace {

// Built on first use: registrations come from other units' static initialisers.
std::vector<std::pair<unsigned int, ISimNodeConstructor*>>& Constructors() {
  static std::vector<std::pair<unsigned int, ISimNodeConstructor*>> table;
  return table;
}

}  // namespace

void CSimNodeFactory::Register(unsigned int type, ISimNodeConstructor* constructor) {
  auto& table = Constructors();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->first != type) continue;
    if (constructor)
      it->second = constructor;
    else
      table.erase(it);
    return;
  }
  if (constructor) table.emplace_back(type, constructor);
}

SceneNode* CSimNodeFactory::CreateSimNode(unsigned int type, unsigned int id) {
  for (auto& [key, constructor] : Constructors()) {
    if (key == type) return constructor->CreateSimNode(id);
  }
  SysPrintMsg("Can't create sim node of type %x named %x\n", type, id);
  return nullptr;
}

void CSimNodeFactory::RegisterAssets() {
  for (auto& entry : Constructors()) entry.second->OnAssetsLoaded();
}

void CSimNodeFactory::Reset() {
  for (auto& entry : Constructors()) entry.second->OnReset();
}

void CSimNodeFactory::Shutdown() {
  for (auto& entry : Constructors()) entry.second->OnShutdown();
}
