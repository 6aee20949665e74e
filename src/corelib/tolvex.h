#pragma once
// Tolvex: the byte-oriented LZ77 format of the system's compressed data files. A header gives
// the unpacked size; commands copy 0-3 (or 4-112) literal bytes and then a run from earlier
// output. Decoding is in place into a caller buffer; nothing is allocated here.
//
// Every function takes the length of the data it may read, and the decoders the size of the
// buffer they may write: a stream that would read past its input, write past its buffer or
// copy from before the start of the output is refused (result 0, debug print).

#include <cstddef>
#include <cstdint>

// Kind bits of the header's first byte.
inline constexpr uint8_t TOLVEX_KIND_WIDE = 0x80;    // size fields are 4 bytes, else 3
inline constexpr uint8_t TOLVEX_KIND_PACKED = 0x01;  // a packed-size field comes first
inline constexpr uint8_t TOLVEX_MARK = 0xFB;         // second header byte

// Decodes the whole stream into dest. Returns the unpacked size from the header, 0 for a null
// source or corrupt data. The output must end exactly at the header's unpacked size, which must
// fit in destSize. `consumed` (optional) receives the source bytes read, header and end command
// included (0 on failure).
uint32_t REF_decode(void* dest, size_t destSize, const void* src, size_t srcLen, uint32_t* consumed = nullptr);

// REF_decode for the kinds 0x10, 0x11, 0x90 and 0x91 only (0 for anything else).
uint32_t unpackz(void* dest, size_t destSize, const void* src, size_t srcLen);
uint32_t unpack(void* dest, size_t destSize, const void* src, size_t srcLen);

// The unpacked size from a header of one of the recognised kinds, 0 otherwise. For kinds with
// a packed-size field, that field is skipped, so the result is always what the decoder writes.
uint32_t unpacksizez(const void* src, size_t srcLen);
uint32_t unpacksize(const void* src, size_t srcLen);

// The unpacked size read as a 3-byte number (after the optional 3-byte packed-size field).
// With `packedLength`, also walks the commands and gives the total packed length, header
// included; 0 (and a length of 0) when the walk leaves the input.
uint32_t sizetolvex(const void* src, size_t srcLen, uint32_t* packedLength = nullptr);
