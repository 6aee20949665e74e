#pragma once
// The two asynchronous bank loaders. The file loader streams a bank file through four read
// buffers inside the caller's memory: it opens the file and reads the head on the game thread
// (a service client), then copies the header and uploads the samples from the driver's 100 Hz
// tick. The memory loader uploads the samples of a bank already in memory, 64 KB per tick.
// One load of each kind runs at a time.

#include <cstdint>

#include "audiolib/sndbank.h"

struct SNDASYNCLOADBUFFER {
  uint32_t fileop;
  int32_t dlhandle;
  uint8_t* ploadbuf;
  int8_t state;       // 0 free, 1 reading, 2 loaded, 3 uploading
  uint8_t consumed;   // its header and other-processor bytes are taken
  uint32_t expected;  // bytes its read asks for
  uint32_t bytes;     // bytes it holds
  uint32_t dloffset;  // where its sample bytes start
};

// Lives at the start of the caller's memory; the buffers follow it.
struct SNDBANKASYNCINSTANCE {
  uint8_t synctaskadded;
  uint8_t aborting;
  uint8_t fileopen;
  uint8_t failgracefully;  // stored, not used
  uint8_t in100hz;
  int32_t abortcode;
  uint32_t openop;
  uint32_t closeop;
  uint8_t* pbank;
  void* (*mallocfn)(int size);
  int32_t fileoffset;
  void* fhandle;
  uint32_t totalbanksize;  // header + other-processor + sample bytes
  uint32_t hdrsize;
  uint32_t spusize;
  uint32_t hdrxferremaining;
  uint32_t iopxferremaining;
  uint32_t pspuram;
  uint32_t spudownloaded;
  uint32_t spuxferremaining;
  uint16_t loadbufsize;
  uint16_t bhandle;
  uint16_t readsissued;
  uint16_t readscompleted;
  uint16_t processesissued;
  uint16_t processescompleted;
  SNDASYNCLOADBUFFER salb[4];
};

struct SNDBANKASYNCSTATE {
  SNDBANKASYNCINSTANCE* pi;  // the running load, null when idle
  int readpriority;          // file-operation priority, 100 by default
  int lasterror;
};

// Memory a load needs besides its four buffers: the instance and room to align the buffers.
constexpr int SNDBANK_ASYNCOVERHEAD = int(sizeof(SNDBANKASYNCINSTANCE)) + 320;

// Starts loading the bank at `fileoffset` of the file; the instance and four buffers of
// (memsize - SNDBANK_ASYNCOVERHEAD) / 4 bytes (at most 0x6000, a multiple of 64) live in mem, which
// the caller keeps until SNDBANK_asyncdone answers non-zero; the header comes from mallocfn and
// stays the caller's (also when the load fails). The reserved bank handle, or: SNDERR_BUSY while
// another load runs, SNDERR_NOMEMORY for memory too small for the instance and four buffers of
// 64 bytes, SNDERR_NOVOICE without a free slot, or the load's error when it already ended.
// A load that fails ends with SNDERR_ASYNCFILE (the file cannot be opened or delivers fewer bytes
// than its head says), SNDERR_NOMEMORY (no header memory or audio RAM) or SNDERR_BADDATA (a bank
// that does not fit its head), giving back its slot and audio RAM.
int SNDBANK_asyncload(const char* filename, int fileoffset, void* mem, int memsize, void* (*mallocfn)(int size));
// 0 while a file load runs, else 1 when the last one was published or its error.
int SNDBANK_asyncdone();
// Gives the running load's operations in flight the new priority, keeping their queue order.
void SNDBANK_asyncpriority(int readpriority);
const SNDBANKASYNCSTATE& SNDBANK_asyncstate();

struct SNDBANKASYNCMEMSTATE {
  int8_t loading;
  uint16_t bhandle;
  int32_t dlhandle;
  uint8_t* psamples;
  uint32_t spusize;
  uint32_t spudownloaded;
  uint32_t pspuram;
};

// As SNDbankadd, but the samples go up 64 KB per 100 Hz tick: 7 (upload started; the slot stays
// locked until it ends), 8 (no sample data: done at once), SNDERR_NOMEMORY, SNDERR_NOVOICE,
// SNDERR_BADDATA, or SNDERR_BUSY while another memory upload runs.
int SNDBANK_asyncloadmem(int* pbhandle, void* pbank, int size);
// 1 when no memory upload runs.
int SNDBANK_asyncloadmemdone();
