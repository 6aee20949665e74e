// The scripted pad input over arbitrary text, then a few frames stepped, read and clamped. A
// refused script must say why; a loaded one must step frame by frame.
//
// QRV_FUZZ_WRITE_SEEDS=DIR writes a few well-formed scripts into DIR before the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_seeds.h"
#include "platform/pad/pad.h"
#include "platform/pad/pad_host.h"

namespace {

const char* const kSeeds[] = {
    "0 0 none\n2 0 stick=0,127 # forward\n3 0 stick=-128,5 R lt=40\n5 0 START a B\n9 1 unplugged\n",
    "# every word\n0 0 A B X Y Z START UP DOWN LEFT RIGHT L R\n1 2 cstick=12,-7 rt=255 lt=0\n1 3 none\r\n",
    "0 3 unplugged\n4 3 x\n4 0 l r lt=9\n",
    "0 0 A B aa=12 ab=0\n2 0 error stick=3,4\n2 1 b error\n3 1 ab=255 aa=1 ERROR\n6 1 unplugged\n",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("QRV_FUZZ_WRITE_SEEDS")) {
    for (size_t i = 0; i < std::size(kSeeds); ++i) {
      std::ofstream(std::string(dir) + "/seed" + std::to_string(i), std::ios::binary) << kSeeds[i];
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PADHostReset();
  PADInit();
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!PADHostLoadInputText(text, &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  fuzzseeds::PassedFirstCheck();
  PADStatus status[PAD_MAX_CONTROLLERS];
  for (u32 frame = 1; frame <= 16; ++frame) {
    PADHostNextFrame();
    if (PADHostFrame() != frame) __builtin_trap();
    PADRead(status);
    PADClamp(status);
  }
  return 0;
}
