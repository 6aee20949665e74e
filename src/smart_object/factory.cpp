/*
 * Builds smart-object instances in place in pool memory, so OnAssetsLoaded has to run before
 * CreateSimNode can succeed.
 */
#include "smart_object/factory.h"

#include <new>

#include "corelib/sysprint.h"
#include "smart_object/instance.h"

namespace SmartObject {

void Factory::OnAssetsLoaded() {
  constexpr int size = int(sizeof(Instance)) > kObjectSize ? int(sizeof(Instance)) : kObjectSize;
  m_pool.Init("SmartObjects", size, kPoolSize, 0.0f);
}

SceneNode* Factory::CreateSimNode(unsigned int id) {
  unsigned char* slot = nullptr;
  unsigned char* memory = m_pool.GetMemoryForInstance(slot);
  if (!memory) {
    SysPrintMsg("Can't create SmartObject instance %x\n", id);
    return nullptr;
  }
  // Constructed before FinishCreation, which receives the finished object together with the slot
  // that GetMemoryForInstance filled in.
  auto* instance = new (memory) Instance;
  m_pool.FinishCreation(instance, slot);
  return instance;
}

}  // namespace SmartObject
