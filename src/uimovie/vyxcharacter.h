#pragma once
// A character record of a movie image as every kind of character begins: its kind word (1-10)
// and its owner word, which a resolved image points at entry 0 of its movie's character table
// (the main movie record; for entry 0, itself). Records are image bytes: read through this view,
// never copied.

#include <cstdint>

#include "corelib/memimage.h"

struct VyxCharacter {
  be<uint32_t> type;
  Ptr32<VyxCharacter> owner;
};
static_assert(sizeof(VyxCharacter) == 8);
