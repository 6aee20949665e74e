/*
 * Holds the callback table and the script version, and stops the program when an object's memory
 * is refused.
 */
#include "uimovie/vyx.h"

#include <cstdio>
#include <cstdlib>

VyxUserFunctions gVyxFuncs;

void* VyxAllocObject(unsigned size) {
  void* block = gVyxFuncs.memAlloc ? gVyxFuncs.memAlloc(size) : nullptr;
  if (block) return block;
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("Vyx: no memory left for an object of %u bytes\n", size);
  // Repeated on stderr because DebugPrint may be unset or silent.
  std::fprintf(stderr, "Vyx: no memory left for an object of %u bytes\n", size);
  std::abort();
}

namespace {
int nSwfVersion = 0;
}

int VyxGetSwfVersion() { return nSwfVersion; }
void VyxSetSwfVersion(int version) { nSwfVersion = version; }
