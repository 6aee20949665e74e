// The archive's LZSS and run-length decoders on arbitrary input, fed in pieces: byte 0 picks
// the decoder, bytes 1-2 the output size, byte 3 the piece length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_seeds.h"
#include "loading/rezdecompress.h"
#include "writers/rezarchive.h"

// Seeds: data our encoders packed, for each decoder, fed whole and in small pieces.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  std::vector<uint8_t> plain;
  for (int i = 0; i < 700; ++i) plain.push_back(uint8_t(i < 300 ? 'x' : i * 13));
  const uint8_t high = uint8_t((plain.size() - 1) >> 8), low = uint8_t(plain.size() - 1);
  for (uint8_t piece : {uint8_t(0), uint8_t(255)}) {
    fuzzseeds::Write(folder, "lzss_" + std::to_string(piece),
                     fuzzseeds::Prefixed({0, high, low, piece}, tools::EncodeRezLZSS(plain)));
    fuzzseeds::Write(folder, "rle_" + std::to_string(piece),
                     fuzzseeds::Prefixed({1, high, low, piece}, tools::EncodeRezRLE(plain)));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const RezDecompressor fn = (data[0] & 1) ? &DRLE : &DLZSS;
  const uint32_t outSize = 1 + (uint32_t(data[1]) << 8 | data[2]);
  const size_t piece = 1 + data[3];
  std::vector<uint8_t> out(outSize);
  data += 4;
  size -= 4;
  bool first = true;
  for (size_t at = 0; at < size || first; at += piece) {
    const size_t n = at < size ? (size - at < piece ? size - at : piece) : 0;
    if (!fn(out.data(), data + at, first ? outSize : 0, uint32_t(n))) break;
    if (first) fuzzseeds::PassedFirstCheck();
    first = false;
  }
  fn(nullptr, nullptr, 0, 0);
  return 0;
}
