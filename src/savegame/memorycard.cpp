// Holds only what start-up and the level and frame loops call so far, and the scratchpad checks.
#include "savegame/memorycard.h"

#include "savegame/scratchpad.h"

void CMemoryCard::OnStartup_RebootVersion() {}

bool CMemoryCard::ScratchpadDataOkay() const { return ScratchpadCRCAndVersionMatch(); }

uint8_t* CMemoryCard::GetScratchpad() const { return g_pScratchpad; }

uint32_t CMemoryCard::GetScratchpadSize() const { return kScratchpadSize; }
