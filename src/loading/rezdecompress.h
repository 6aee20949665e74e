#pragma once
// The two decompressors of rez archive entries (storage method 1, LZSS, and 2, run-length),
// fed one piece of stored input at a time.
//
// A call with an output size other than 0 starts a new entry of that size at `dest`; a call
// with output size 0 continues the entry begun earlier, with `src` the next piece of input. A
// token or run cut by the end of a piece stays pending for the next piece. Output is never
// written past the entry's size, and a match that reaches before the start of the entry is
// refused: the call returns false and the entry is abandoned (later pieces are ignored).
// The closing call, with every argument 0, returns whether the entry reached its size.

#include <cstddef>
#include <cstdint>

// One piece of a decompression; the form of the archive's decompressor table.
using RezDecompressor = bool (*)(void* dest, const void* src, uint32_t outSize, uint32_t srcLen);

// The state of one entry being decoded, kept between pieces.
class LZSSDecoder {
 public:
  void Begin(uint8_t* dest, uint32_t size);
  // False when the data is corrupt (the decoder is then stopped).
  bool Feed(const uint8_t* src, size_t len);
  bool Complete() const { return m_out && m_pos == m_size; }
  bool Failed() const { return m_failed; }

 private:
  bool Match(uint32_t b1, uint32_t b2);

  uint8_t* m_out = nullptr;
  uint32_t m_size = 0;
  uint32_t m_pos = 0;
  uint32_t m_flags = 0;    // flag bits not yet used, lowest first, above a marker bit
  int m_pendingByte = -1;  // first byte of a match cut by the end of a piece
  bool m_failed = false;
};

class RLEDecoder {
 public:
  void Begin(uint8_t* dest, uint32_t size);
  bool Feed(const uint8_t* src, size_t len);
  bool Complete() const { return m_out && m_pos == m_size; }
  bool Failed() const { return m_failed; }

 private:
  uint8_t* m_out = nullptr;
  uint32_t m_size = 0;
  uint32_t m_pos = 0;
  uint32_t m_copyLeft = 0;    // bytes of a copy run still to come from the input
  uint32_t m_repeatLeft = 0;  // copies of the next byte still to write (waiting for that byte)
  bool m_failed = false;
};

// The archive's decompressors: one entry per method at a time, state in a static decoder.
bool DLZSS(void* dest, const void* src, uint32_t outSize, uint32_t srcLen);
bool DRLE(void* dest, const void* src, uint32_t outSize, uint32_t srcLen);
