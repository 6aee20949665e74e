// A bank image of arbitrary bytes is added from memory, every patch is converted into its sample
// records and played, and the bank is removed again. Every read must stay inside the bytes given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audiolib/sndbank.h"
#include "audiolib/sndsys.h"
#include "audiolib/sndvoice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> heap(512 * 1024);
  static bool started = [] {
    Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, heap.data(), int(heap.size()));
    return Snd::System::Init(0x90400) == Snd::RESULT_OK;
  }();
  if (!started) return 0;
  std::vector<uint8_t> image(data, data + size);  // exactly the bytes given
  int b = -1;
  if (SNDbankadd(&b, image.data(), int(image.size())) < 0) return 0;
  SNDPLAYOPTS opts;
  SNDplaysetdef(&opts);
  for (int patch = 0; patch < BANK_MAXPATCHES; ++patch) {
    SNDSAMPLEFORMAT sf;
    SNDSAMPLEATTR sa;
    SNDSAMPLEDESC sd;
    if (SNDBANK_patchinfo(b, patch, &sf, &sa, &sd) == SNDERR_BADHANDLE && patch > 0) continue;
    const int h = SNDBANK_play(b, patch, &opts);
    if (h >= 0) SNDstop(h);
  }
  SNDbankremove(b);
  return 0;
}
