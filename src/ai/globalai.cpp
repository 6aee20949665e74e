// Holds only what start-up and the level and frame loops call so far.
#include "ai/globalai.h"

namespace AI {

void GlobalAI::InitClass() {}
void GlobalAI::Reset() {}
void GlobalAI::Shutdown() {}

}  // namespace AI
