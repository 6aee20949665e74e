// Holds only what start-up and the level and frame loops call so far.
#include "ai/globalai.h"

#include "object/gamevar.h"

namespace AI {

void GlobalAI::InitClass() {}
void GlobalAI::Startup() { CGameVarNamespace::InitModule(); }
void GlobalAI::Reset() { CGameVarNamespace::ResetModule(); }
void GlobalAI::Shutdown() { CGameVarNamespace::ShutdownModule(); }

}  // namespace AI
