#pragma once
// Locale string files: the texts of several languages in one file, loaded whole into memory
// and used in place. All numbers in the file are little-endian; strings are 16-bit characters
// ending with a 0 character. Ids can be addressed directly or through a sorted remap table.

#include <cstdint>

// Checks the whole file (header, every language block, every string and the remap table lie
// inside `size` bytes; strings are terminated and 2-byte aligned) and returns it, or null with
// a debug print when it is malformed. With `swap` set, every character of every string is
// turned from the file's little-endian order into the host's order, in place (once per
// string entry). Only a file accepted here may be passed to the other LOCALE_ calls.
void* LOCALE_create(void* file, uint32_t size, int swap);

enum : int {
  LOCALE_STATE_LANGUAGE = 0,   // the current language
  LOCALE_STATE_LANGUAGES = 1,  // number of languages
  LOCALE_STATE_STRINGS = 2,    // number of strings of the current language
  LOCALE_STATE_REMAP = 3,      // 1 when ids go through the remap table
};

// One of the LOCALE_STATE_ values; 0 for any other property.
int LOCALE_getstate(const void* file, int property);
// Property LOCALE_STATE_LANGUAGE selects the current language; others are ignored. Returns the file.
void* LOCALE_setstate(void* file, int property, int value);
// The string of `id` in the current language, or null: an id missing from the remap table,
// negative or past the language's string count, or a current language that does not exist.
const uint16_t* LOCALE_getstr(const void* file, int id);
