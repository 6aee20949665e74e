#pragma once
// Sample banks: one image of a big-endian head, a table of self-relative patch offsets and the
// patches ("the header"), then data for another processor, then the sample data that DSP voices
// play from audio RAM. The bank table, adding a bank held in memory, removing banks, playing and
// querying their patches, and the two asynchronous loaders (from a file through four read
// buffers, from memory a piece per tick).
//
// Banks are outside input. Every add and load checks the image against the bytes given before
// anything is stored: a bank whose head, patch table, patches or sample offsets do not fit is
// refused with SNDERR_BADDATA (a debug print says why); its slot and audio RAM are released.

#include <cstdint>

#include "audiolib/sndpatch.h"

constexpr int BANK_HEADBYTES = 20;
constexpr int BANK_MAXPATCHES = 512;

// The head as stored (big-endian, at offset 0 of the bank).
struct BANKVER5 {
  uint8_t id[4];
  uint8_t ver;
  uint8_t resolved;
  be<uint16_t> numpatches;
  be<uint32_t> hdrsize;     // bytes of the header, from offset 0
  be<uint32_t> spusize;     // bytes of audio-RAM sample data
  be<uint32_t> iopcpusize;  // bytes for another processor, between header and samples
  // numpatches big-endian 32-bit offsets follow, each counted from its own entry (0: no patch).
};
static_assert(sizeof(BANKVER5) == BANK_HEADBYTES);

// One slot of the bank table. phdr is null in a free slot; while a file load runs it holds a
// sentinel that is never read through.
struct BANKLIST {
  uint8_t* phdr;
  uint32_t pspuram;  // audio-RAM address of the sample block, 0 = none
  int8_t locked;     // 1 while the bank is added or loaded
};

// Checks a bank header: the head and patch table inside hdrbytes, every patch and the tables its
// tags point at inside the header, sample offsets inside the header (main-memory timbres) or the
// spubytes of sample data (audio-RAM timbres). 0 or SNDERR_BADDATA.
int SNDBANKI_checkheader(const uint8_t* bank, uint32_t hdrbytes, uint32_t spubytes);

// Adds a bank image of `size` bytes held in memory: 7 (its samples are now in audio RAM),
// 8 (it had none), SNDERR_NOMEMORY (no audio RAM), SNDERR_NOVOICE (no free slot),
// SNDERR_BADDATA (the image does not fit `size` or its patches do not fit it). Blocks until the
// samples are uploaded. The image must stay in place until removed or copied away.
int SNDbankadd(int* pbhandle, void* pbank, int size);
// Stops the bank's sounds and frees its slot and audio RAM; -1 removes every bank. 0, or
// SNDERR_BADHANDLE for a bad, free or still loading handle.
int SNDbankremove(int bhandle);
// Sound handle, SNDERR_BADHANDLE for a bad bank or patch number or an empty entry, or the
// playback failure. The options' timemult is clamped first.
int SNDBANK_play(int bhandle, int patnum, SNDPLAYOPTS* opts);
// 0, SNDERR_BADHANDLE, or SNDERR_BADDATA; the records hold no time-stretch copies afterwards.
int SNDBANK_patchinfo(int bhandle, int patnum, SNDSAMPLEFORMAT* sf, SNDSAMPLEATTR* sa, SNDSAMPLEDESC* sd);
// hdrsize of a bank in use, or SNDERR_BADHANDLE.
int SNDbankheadersize(int bhandle);
// Moves the header to mem (SNDbankheadersize bytes) and makes the bank use it; the memory that
// held the whole image may then be freed. 0 or SNDERR_BADHANDLE.
int SNDbankheadercopy(void* mem, int bhandle);
// 0, SNDERR_BADHANDLE (out of range or free) or SNDERR_BUSY (locked).
int SNDBANKI_valid(int bhandle);
// The slot of a bank handle, null when out of range or no table exists.
BANKLIST* SNDBANKI_slot(int bhandle);
// The header bytes of a bank in use (empty when none).
SNDIPATCHREGION SNDBANKI_header(int bhandle);
// Writes the audio-RAM address of every DSP timbre of every patch of the header and offers each
// such timbre's user data (bank added) to the user-data clients.
void SNDBANKI_resolve(uint8_t* bank, uint32_t aramblock, int bhandle);
// A free slot, taken and locked with the given header; its number, or SNDERR_NOVOICE.
int SNDBANKI_takeslot(uint8_t* phdr);
// Gives a slot and its audio RAM back.
void SNDBANKI_freeslot(int bhandle);
// Offers the user data of every timbre of the bank to the user-data clients (when there are any).
void SNDBANKI_offerbank(uint8_t* bank, int type, int bhandle);
// The library's bank-remove hook: at shut-down (-1) it first ends the loads that run, waiting for
// their reads and transfers, so none is left behind in the caller's memory or the next start.
void SNDBANKI_restoreremove(int bhandle);
