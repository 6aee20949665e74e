/*
 * Allocates formatting records through the runtime's callbacks and copies one record over another,
 * merging the indent and margins.
 */
#include "uimovie/textformat_local.h"

#include <initializer_list>

#include "uimovie/vyx.h"

void* TextFormat::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void TextFormat::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

void TextFormat::copyTextFormatObj(const TextFormat& source) {
  align = source.align;
  color = source.color;
  font = source.font;
  size = source.size;
  flags = source.flags;
  for (int32_t TextFormat::*optional : {&TextFormat::indent, &TextFormat::leftMargin, &TextFormat::rightMargin}) {
    if (source.*optional != -1) this->*optional = source.*optional;
  }
}

// The new record's indent and margins start at -1, so here the merge gives an exact copy. The
// caller owns it.
TextFormat* copyTextFormatObj(const TextFormat& source) {
  auto* made = new TextFormat();
  made->copyTextFormatObj(source);
  return made;
}
