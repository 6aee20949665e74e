#pragma once
// The checks a movie passes before anything in it is written: the constant table's header and
// item array; every offset, count, record size, character kind and id, text, frame item, import
// and export against the two files' sizes; every action stream through the stream walk; a frame
// duration of at least 1 ms; and no word that resolving, linking or running init actions
// rewrites may be rewritten twice (two records sharing a field would be fixed up twice).

#include <cstdint>

#include "uimovie/vyxactioninterpreter.h"

// Checks the stored image [image, image + imageSize) (arena memory below 4 GiB) against its
// constant table. Null when the movie holds, else a text naming its first fault. Writes nothing.
const char* VyxCheckMovie(unsigned char* image, uint32_t imageSize, const VyxConstFile& constFile);
