#include "uimovie/textformat.h"

#include "uimovie/vyx.h"

void* TextFormat::operator new(size_t size) { return gVyxFuncs.memAlloc(unsigned(size)); }
void TextFormat::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

TextFormat* copyTextFormatObj(const TextFormat& source) { return new TextFormat(source); }
