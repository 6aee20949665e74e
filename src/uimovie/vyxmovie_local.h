#pragma once
// The timeline part of a movie image (at 0x08 of the main movie record and of every sprite):
// {frame count, frame array, label table}. Resolving turns its frames, items, labels, names and
// clip-action sets into addresses, resolves every action stream in frame and item order, and
// makes the label table (label text -> frame index); unresolving brings back the stored form
// exactly, gives run init actions their positive ids back and deletes the table.

#include <cstdint>

#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyximagewords_local.h"

class VyxNativeHash;

namespace VyxMovie {

// `timeline` is the part's image offset in a movie that has passed VyxCheckMovie, whose streams
// therefore resolve. False only when a stream's values were placed outside 32-bit memory, which
// the runtime's allocation callback never does; the walk stops there.
bool resolve(VyxImageWords& image, uint32_t timeline, const VyxConstFile* constFile, int* counter);
void unresolve(VyxImageWords& image, uint32_t timeline, int* counter);

// The label table of a resolved timeline, or null.
VyxNativeHash* Labels(const VyxImageWords& image, uint32_t timeline);

}  // namespace VyxMovie
