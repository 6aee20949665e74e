#pragma once
// BIG archives: one file holding many named files, a big-endian directory (the header) at its
// start and the files' bytes after it. These functions read a directory held in memory and
// never touch a file. Every function takes the number of bytes the caller holds: nothing past
// them is read, whatever the header's own size field says.
//
// Kinds (by the first bytes):
//   1  0xC0 0xFB, 16-bit header size - 4 at byte 2, 16-bit count at 4, entries from byte 6,
//      3-byte offsets and sizes;
//   2  "BIGF", 32-bit count at 8, 32-bit header size at 12, entries from 16, 4-byte fields;
//   3  "BIG" + a width digit w, as kind 2 with w-byte offsets (the last four bytes count) and
//      min(w, 4)-byte sizes.
// An entry is offset, size, then its zero-ended name. The header may end in an 8-byte trailer:
// a letter, three decimal digits (a version) and a 32-bit value.

#include <cstddef>
#include <cstdint>

// 0 not an archive (also "BIG" with a width that is not a digit 1-9), else 1, 2 or 3.
int BIG_typeofheader(const void* header, size_t bytes);
// The header size field (0 for kind 0 or when the held bytes do not reach the field).
uint32_t BIG_sizeofheader(const void* header, size_t bytes);
// The entry count field (0 for kind 0). The directory walk does not use it.
uint32_t BIG_count(const void* header, size_t bytes);
// 8 when the header ends in a trailer (version and value given when asked for), else 0.
int BIG_debuginfo(const void* header, size_t bytes, int* version, uint32_t* value);
// With a name: the first entry whose name matches it without regard to ASCII letter case; with
// a null name: the entry at that 0-based index. Returns the entry's name inside the header and
// gives its offset and size, or null with offset and size 0 when there is none.
const char* BIG_locateentryz(const void* header, size_t bytes, const char* name, int index, uint32_t* offset,
                             uint32_t* size);
const char* BIG_locateentry(const void* header, size_t bytes, const char* name, int index, uint32_t* offset,
                            uint32_t* size);
// The entry's offset; 0 for a null name or when not found.
uint32_t BIG_locateoffset(const void* header, size_t bytes, const char* name);
uint32_t BIG_locateoffsetz(const void* header, size_t bytes, const char* name);
// Archive held whole in memory: the entry's bytes, or null when the name is not found or the
// entry does not lie inside the archive.
const void* BIG_locate(const void* archive, size_t bytes, const char* name);
const void* BIG_locatez(const void* archive, size_t bytes, const char* name);
// Copies the name of the entry at index into buffer (cut to fit, always ended) and returns
// buffer; when there is none, empties the buffer and returns null.
char* BIG_name(const void* header, size_t bytes, int index, char* buffer, size_t bufferSize);
// Compares with upper-case ASCII letters taken as lower-case: the difference of the first
// differing characters, or 0.
int BIG_stricmp(const char* a, const char* b);
