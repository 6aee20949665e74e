// Holds only what start-up and the level and frame loops call so far.
#include "savegame/memorycard.h"

void CMemoryCard::OnStartup_RebootVersion() {}
