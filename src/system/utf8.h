#pragma once
// UTF-8 texts of up to three bytes a character, as the fonts use them.

#include <cstdint>

// Characters in the text; 0 when a sequence runs past the end of the text.
int GetUnicodeStrLen(const char* text);
// Turns the text into 16-bit characters: at most capacity - 1 of them, then a 0 (the capacity
// counts the ending 0; nothing is written for capacity 0). A sequence cut short by the text's end
// is taken as one plain byte. Returns the text's length in bytes.
int Utf8_To_Unicode(const char* text, uint16_t* destination, int capacity);
