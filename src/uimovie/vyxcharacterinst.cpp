// Holds only what the holders and the linker need so far.
#include "uimovie/vyxcharacterinst.h"

#include "uimovie/vyx.h"

void* VyxCharacterInst::operator new(size_t size) { return gVyxFuncs.memAlloc(unsigned(size)); }
void VyxCharacterInst::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }
