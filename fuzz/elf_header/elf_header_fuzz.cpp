// The program headers of a start-chain file: any bytes, any claimed file size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz_seeds.h"
#include "loader/elfheader.h"
#include "writers/elf32.h"

// Seeds: a program of two segments (one with zero-filled memory) with its true file size, and
// the same headers with a file size that cuts the second segment.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::Elf32Program program{
      0x80004000, {{0x80004000, 0x100, std::vector<uint8_t>(0x80, 0x60)}, {0x80010000, 0x40, {1, 2, 3, 4}}}};
  const std::vector<uint8_t> file = tools::WriteElf32(program);
  for (uint32_t size : {uint32_t(file.size()), uint32_t(file.size() - 2)}) {
    std::vector<uint8_t> seed(4);
    std::memcpy(seed.data(), &size, 4);
    seed.insert(seed.end(), file.begin(), file.end());
    fuzzseeds::Write(folder, "program_" + std::to_string(size), seed);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t fileSize;
  std::memcpy(&fileSize, data, 4);
  ElfProgram program;
  const char* why = nullptr;
  if (ElfReadProgram(std::span<const uint8_t>(data + 4, size - 4), fileSize, program, &why))
    fuzzseeds::PassedFirstCheck();
  return 0;
}
