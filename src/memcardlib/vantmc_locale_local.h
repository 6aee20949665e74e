#pragma once
// The library's texts: looked up through the game's text callback, with %1 to %7 replaced by
// parameters.

#include <cstdint>

#include "memcardlib/vantmc.h"

namespace Vantmc::Locale {

void SetLocaleGetStrCallback(LocaleGetStrCallback callback);

// The text of `id` with its parameters filled in, or null when the callback has no such text.
// `types` names one parameter per character: c a character, d an int, p a pointer, s a wide
// string (const uint16_t*); other characters take none. %N writes parameter N (d in decimal,
// s copied, c and p nothing); double quotes are dropped. The answer lies in one of five
// rotating 1,024-character buffers and stays valid for the next four calls; longer texts are
// cut at 1,023 characters.
const uint16_t* GetString(int id, const char* types, ...);

// Characters up to the terminator; 0 for null.
int GetWstrLength(const uint16_t* text);

}  // namespace Vantmc::Locale
