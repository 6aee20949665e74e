#pragma once
// Host-side controls of the card slots: what the host program's --card-a / --card-b options
// and the tests use. The game code never calls these.
//
// A slot is empty until a card is inserted. A card is a host card-image file (card_format.h)
// or, for tests and the fuzzer, an image held only in memory. Faults stay set on a slot until
// they fire, are cleared, or (for the card conditions) the card is formatted.

#include <cstddef>
#include <vector>

#include "platform/card/card.h"

// Size of the card made for a host file that does not exist yet: 64 blocks (512 KiB), of
// which 59 hold files.
constexpr u32 CARD_HOST_DEFAULT_BLOCKS = 64;

// Puts the card of a host file in the slot (a card already there is pulled first). A path
// that does not exist becomes a newly formatted card of CARD_HOST_DEFAULT_BLOCKS blocks,
// written at once. A file whose contents make no sense is still inserted: it mounts as a
// broken card, which the game may format. False with a message on the error output when the
// file cannot be read or created, is not a regular file, or is larger than the largest card
// the format allows. The image is kept outside the game's main memory.
bool CARDHostInsertFile(s32 chan, const char* path);
// Whether a write of a card's host file has failed since the program started (each failure is
// said on stderr as it happens).
bool CARDHostWritesFailed();
// Puts a card held only in memory in the slot; changes stay in memory.
void CARDHostInsertImage(s32 chan, const void* bytes, size_t size);
// Pulls the card: a mounted card's detach callback runs (before this returns), the slot is
// empty. Nothing is lost: every change the card reported done is in its host file.
void CARDHostEject(s32 chan);
// The bytes of the card in the slot (empty when the slot is empty).
std::vector<u8> CARDHostImage(s32 chan);
// Every slot empty, every fault cleared, fast mode off.
void CARDHostReset();

// Card conditions, seen from the next mount on.
enum CARDHostCondition : u32 {
  CARD_HOST_BROKEN,            // mount and check answer BROKEN
  CARD_HOST_FOREIGN_ENCODING,  // mount and check answer ENCODING
  CARD_HOST_UNFORMATTED,       // the card reads as never formatted: BROKEN
  CARD_HOST_WRONG_DEVICE,      // probe reports a 16,384-byte sector; mount answers WRONGDEVICE
  CARD_HOST_NO_FREE_BLOCKS,    // no free sectors: create answers INSSPACE
  CARD_HOST_NO_FREE_ENTRIES,   // no free directory entries: create answers NOENT
  CARD_HOST_CONDITION_COUNT,
};
// CARDFormat clears BROKEN, FOREIGN_ENCODING and UNFORMATTED.
void CARDHostSetCondition(s32 chan, CARDHostCondition condition, bool on);

// Calls on a slot, as counted below: every card call naming the slot or one of its open files,
// except CARDClose.

// The next `calls` calls on the slot answer BUSY and do nothing.
void CARDHostInjectBusy(s32 chan, u32 calls);
// The card is pulled as the `call`-th call on the slot from now (1: the next) begins; that
// call and all later ones answer NOCARD.
void CARDHostPullAtCall(s32 chan, u32 call);
// The card is pulled as the `sector`-th sector written from now (1: the next) would be
// written: the sectors before it are on the card, that write answers NOCARD.
void CARDHostPullAtSectorWritten(s32 chan, u32 sector);
// Block `block` of the card cannot be read or written: a transfer that reaches it answers
// IOERROR after moving the sectors before it; a system block (0-4) makes the mount and the
// format answer IOERROR. -1 clears it.
void CARDHostIOErrorAtBlock(s32 chan, s32 block);

// Where the next write of the host file fails (the call that changed the card answers
// IOERROR and the host file keeps its old bytes).
enum CARDHostWriteStage : u32 {
  CARD_HOST_WRITE_TEMPORARY,  // writing the temporary file
  CARD_HOST_WRITE_SYNC,       // flushing it to the disk
  CARD_HOST_WRITE_RENAME,     // putting it in place of the old file
};
void CARDHostFailNextHostWrite(s32 chan, CARDHostWriteStage stage);

// Clears every fault and condition of the slot.
void CARDHostClearFaults(s32 chan);
