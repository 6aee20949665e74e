#pragma once
// Byte-block copy, move and fill, and the length of a 16-bit string.

#include <cstdint>

// Copies n bytes forwards. Blocks are not expected to overlap (use MEM_move); n <= 0 copies nothing.
void MEM_copy(void* dst, const void* src, int n);
// As MEM_copy, correct for overlapping blocks.
void MEM_move(void* dst, const void* src, int n);
// Fills n bytes with the widest stores the alignment allows, each store writing the low bits
// of `value` in the console's byte order: a byte at an odd address gets the low 8 bits, a
// halfword the low 16 (high byte first), a word all four bytes, high byte first. So only a
// value whose four bytes are equal gives a uniform pattern.
void MEM_fill(void* dst, uint32_t value, int n);
inline void MEM_clear(void* dst, int n) { MEM_fill(dst, 0, n); }

// Characters before the 0 character; 0 for a null string.
int USTR_length(const uint16_t* s);
