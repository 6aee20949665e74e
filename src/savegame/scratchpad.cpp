/*
 * Keeps the save payload in one global buffer, sealing it before a save and checking it after a
 * load. Copying back to a profile does no check of its own, so the CRC and version test has to
 * pass first.
 */
#include "savegame/scratchpad_local.h"

#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"

// The copies below move the record as raw bytes, so a change in its size would shift every later
// offset.
static_assert(sizeof(SPlayerProfile) == kScratchpadProfileSize);

uint8_t g_Scratchpad[kScratchpadSize];
uint8_t* const g_pScratchpad = g_Scratchpad;

uint32_t GetScratchpadVersionWord() { return uint32_t(g_GameSettings.m_version.GetVersionAsInt()); }

void GenerateScratchpadCRC() {
  // The CRC is stored behind the bytes it covers, so writing it leaves the checksum valid.
  corelib::StoreBE<uint32_t>(g_Scratchpad + kScratchpadCRCOffset,
                             Qel::CRC32::CalcMem(g_Scratchpad, g_uGameDataSize, 0));
  corelib::StoreBE<uint32_t>(g_Scratchpad + kScratchpadVersionOffset, GetScratchpadVersionWord());
}

bool ScratchpadCRCAndVersionMatch() {
  if (corelib::LoadBE<uint32_t>(g_Scratchpad + kScratchpadCRCOffset) !=
      Qel::CRC32::CalcMem(g_Scratchpad, g_uGameDataSize, 0))
    return false;
  return corelib::LoadBE<uint32_t>(g_Scratchpad + kScratchpadVersionOffset) == GetScratchpadVersionWord();
}

// The profile's fields are stored in the card's byte order already, so a plain copy gives the
// file's layout.
void SealScratchpad(const SPlayerProfile& profile) {
  // The copy comes first because the CRC covers the profile bytes.
  std::memcpy(g_Scratchpad, &profile, kScratchpadProfileSize);
  GenerateScratchpadCRC();
}

void CopyScratchpadToProfile(SPlayerProfile& profile) { std::memcpy(&profile, g_Scratchpad, kScratchpadProfileSize); }
