// A resource stream from arbitrary bytes read through the smart-object handlers, which link
// whatever definitions it carries; the level's definitions are deleted after each input.
#include <cstddef>
#include <cstdint>

#include "loading/resourcemanager/resourcemanager.h"
#include "smart_object/definitionhandler.h"

using Velmora::ResourceManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SmartObject::DefinitionHandler s_handler;
  MemoryStreamFile file({data, size});
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  for (int i = 0; i < 200000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
  ResourceManager::Terminate(*s);
  for (int32_t i = 0; i < s_handler.GetNumberOfDefinitions(); ++i) {
    const SmartObject::Definition* def = s_handler.GetDefinitionAt(i);
    for (int j = 0; j < def->GetNumberOfStates(); ++j) (void)def->GetState(j)->GetLSMState();
  }
  s_handler.DeleteDefinitions();
  return 0;
}
