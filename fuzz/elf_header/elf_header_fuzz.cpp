// The program headers of a start-chain file: any bytes, any claimed file size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "loader/elfheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t fileSize;
  std::memcpy(&fileSize, data, 4);
  ElfProgram program;
  const char* why = nullptr;
  ElfReadProgram(std::span<const uint8_t>(data + 4, size - 4), fileSize, program, &why);
  return 0;
}
