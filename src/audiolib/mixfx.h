#pragma once
// Effect buses: voices send into a bus's input buffer; a custom effect definition installed on the
// bus is a graph of sample filters per output layout, fed by that buffer and pulled once per slice
// into the mixer's output channels. Installing and removing run inside the library's critical
// section; the processing runs in the slice.

#include <cstdint>

#include "audiolib/mixer.h"

// Custom effect definition file: a 56-byte header with the module and connection counts of the
// structures for 1 to 6 output channels, then structure by structure its module records and its
// 12-byte connection records. Multi-byte values are big-endian, 2-byte values signed.
constexpr int MIXFX_HEADERBYTES = 56;
constexpr int MIXFX_CONNECTIONBYTES = 12;
constexpr int MIXFX_STRUCTTYPES = 6;  // MONO, STEREO, TRIO, QUAD, PENTA, HEX
// A structure deeper than this would pull through too many filters on the driver thread's stack.
constexpr int MIXFX_MAXMODULES = 1024;

enum MixFxModuleType {
  MIXFXMOD_SOURCE = 0,
  MIXFXMOD_LOWRC = 1,
  MIXFXMOD_LOWFIR = 2,
  MIXFXMOD_HIGHFIR = 3,
  MIXFXMOD_BANDFIR = 4,
  MIXFXMOD_RESON = 5,
  MIXFXMOD_AMP = 6,
  MIXFXMOD_ECHO = 7,
  MIXFXMOD_MIXER = 8,
  MIXFXMOD_SPLIT = 9,
  MIXFXMOD_TYPES = 10,
};

// Bytes of a module record of `type` (type and head included), 0 for an unknown type.
int MIXFX_modulebytes(int type);

struct MIXFXFILTHEADER {
  uint8_t id[2];
  uint8_t ver;
  uint8_t pad1;
  uint32_t totalfilesize;
  int32_t numfiltersstruct[MIXFX_STRUCTTYPES];
  int32_t numconnectsstruct[MIXFX_STRUCTTYPES];
};

// One installed definition. phead[c + 1] is the filter that delivers output channel c.
struct BUSNODE_INSTANCE {
  BUSNODE_INSTANCE* next;
  MIXFXFILTHEADER headerInfo;
  SFILTERNODE** pfilterlist;  // the chosen structure's modules in file order
  uint8_t* moduletypes;       // their types, behind the list in its block
  int numfilters;
  SFILTERNODE* phead[MIX_MAXOUTPUTS + 1];
  int lastoutputchannels;
  int validstructoutputs;
  int indexToSrcModule;
  float outputLevelcur[MIX_MAXOUTPUTS];
  float outputLevelnew[MIX_MAXOUTPUTS];
  int outputLevelChanged;
};

// The per-bus arrays of the live mixer (input buffers, active flags, accumulators) and the
// instance lists, all zero. False when the library heap has no room (nothing is left allocated).
bool MIX_createFxglobals();
// Frees every instance and the arrays; does nothing when they were not created.
void MIX_destroyFxglobals();
// Installs the definition of `size` bytes at the head of the bus's list and answers the instance,
// or null (debug print, nothing installed) when the bus or the definition is bad or the library
// heap has no room for the bus buffer, the instance or a module's state or delay line.
void* MIX_initreverb(int outputrate, int bus, const void* file, int size);
// Removes an instance installed on the bus; anything else is ignored. Answers null (no instance).
void* MIX_restorereverb(int bus, void* instance);
// True while some bus holds an instance.
bool MIX_anybusinstance();
// The instances of a bus, newest first (null when none).
const BUSNODE_INSTANCE* MIX_businstances(int bus);
