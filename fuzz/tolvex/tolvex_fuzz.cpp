// Tolvex decoding of arbitrary commands behind a well-formed header (byte 0 picks the kind,
// bytes 1-2 the unpacked size), into a buffer of that size and into one that is too small;
// the raw input is also decoded and measured as it is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corelib/tolvex.h"
#include "fuzz_seeds.h"
#include "writers/tolvex.h"

// Seeds: the target's header bytes (kind, unpacked size) then data our encoder packed, for each
// kind and with literals only; the second half of the target reads the packed data from byte 0.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  std::vector<uint8_t> plain;
  for (int i = 0; i < 600; ++i) plain.push_back(uint8_t(i % 7 == 0 ? i : 'a' + i % 3));
  for (uint8_t kind = 0; kind < 4; ++kind) {
    tools::TolvexOptions options;
    options.wide = kind >= 2;
    options.packedSize = kind & 1;
    options.literalsOnly = kind == 3;
    const std::vector<uint8_t> packed = tools::EncodeTolvex(plain, options);
    // The target writes the header from the seed's first bytes: the seed carries the body only.
    const size_t header = 2 + (options.wide ? 4 : 3) * (options.packedSize ? 2 : 1);
    const std::vector<uint8_t> body(packed.begin() + std::ptrdiff_t(header), packed.end());
    fuzzseeds::Write(folder, "kind" + std::to_string(kind),
                     fuzzseeds::Prefixed({kind, uint8_t(plain.size() >> 8), uint8_t(plain.size())}, body));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const uint8_t kKinds[] = {0x10, 0x11, 0x90, 0x91};
  const uint8_t kind = kKinds[data[0] & 3];
  const uint32_t unpacked = uint32_t(data[1]) << 8 | data[2];
  const unsigned width = (kind & 0x80) ? 4 : 3;
  std::vector<uint8_t> src = {kind, 0xFB};
  for (int field = (kind & 1) ? 2 : 1; field > 0; --field) {
    for (unsigned i = width; i > 0; --i) src.push_back(uint8_t(unpacked >> (8 * (i - 1))));
  }
  src.insert(src.end(), data + 3, data + size);

  std::vector<uint8_t> out(unpacked);
  uint32_t consumed = 0;
  if (REF_decode(out.data(), out.size(), src.data(), src.size(), &consumed) > 0) fuzzseeds::PassedFirstCheck();
  unpack(out.data(), out.size() / 2, src.data(), src.size());
  uint32_t packed = 0;
  sizetolvex(src.data(), src.size(), &packed);

  uint8_t small[4096];
  REF_decode(small, sizeof small, data, size);
  sizetolvex(data, size, &packed);
  unpacksize(data, size);
  return 0;
}
