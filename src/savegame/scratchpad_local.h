#pragma once
// The scratchpad: the one fixed buffer that is a save file's payload. It holds a copy of the
// player profile, reserved bytes kept as the last load left them, a CRC-32 of both and the
// game's version word (big-endian, as on the card).
//
//   offset      size    content
//   0           3,932   the SPlayerProfile record, byte for byte
//   3,932       16,384  reserved: never written by the game itself
//   20,316      4       CRC-32 of bytes 0 to 20,315
//   20,320      4       version word, major x 1000 + minor

#include <cstdint>

struct SPlayerProfile;

inline constexpr uint32_t kScratchpadSize = 20324;
inline constexpr uint32_t kScratchpadProfileSize = 3932;
inline constexpr uint32_t kScratchpadReservedSize = 16384;
// The bytes the CRC covers; the CRC and the version word lie directly behind them.
inline constexpr uint32_t g_uGameDataSize = kScratchpadProfileSize + kScratchpadReservedSize;
inline constexpr uint32_t kScratchpadCRCOffset = g_uGameDataSize;
inline constexpr uint32_t kScratchpadVersionOffset = g_uGameDataSize + 4;
static_assert(kScratchpadVersionOffset + 4 == kScratchpadSize);

// Zero at program start.
extern uint8_t g_Scratchpad[kScratchpadSize];
extern uint8_t* const g_pScratchpad;

// The running game's version word.
uint32_t GetScratchpadVersionWord();
// Writes the CRC of the game data and the current version word behind it.
void GenerateScratchpadCRC();
// The CRC matches the game data and the version word is the running game's (CRC first).
bool ScratchpadCRCAndVersionMatch();

// Copies the profile to offset 0 and seals the scratchpad; the reserved bytes are kept.
void SealScratchpad(const SPlayerProfile& profile);
// Copies the first 3,932 bytes back into the profile (after a load that checked good).
void CopyScratchpadToProfile(SPlayerProfile& profile);
