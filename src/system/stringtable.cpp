// Holds only what start-up and the level and frame loops call so far.
#include "system/stringtable.h"

namespace System {

const char* StringTable::Find(uint32_t /*id*/) { return nullptr; }
void StringTable::Shutdown() {}

}  // namespace System
