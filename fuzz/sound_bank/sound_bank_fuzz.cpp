// A bank image is added from memory, every patch is converted into its sample records and played,
// a few slices are mixed on the DSP and software voices, and the bank is removed again. Every read must stay inside the
// bytes given. An input whose first byte is odd edits a bank written by our writer (pairs of a 16-bit position and a
// byte), so the fuzzer reaches the patches and their tables; any other input is the image itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audiolib/sndbank.h"
#include "audiolib/sndsys.h"
#include "audiolib/sndvoice.h"
#include "fuzz_seeds.h"
#include "platform/ax/ax_host.h"
#include "writers/sndbank.h"
#include "writers/sndbankforms.h"

namespace {

std::vector<uint8_t> Template() {
  tools::BankWriter bw(4);
  tools::BankSample pcm;
  pcm.samples.assign(300, 1000);
  pcm.loopStart = 10;
  bw.AddSamplePatch(0, pcm);
  tools::BankSample adpcm;
  adpcm.codec = tools::BankSample::kAdpcm;
  adpcm.samples.assign(200, -500);
  adpcm.loopStart = 28;
  bw.AddSamplePatch(1, adpcm);
  tools::BankSample main;
  main.mainMemory = true;
  main.samples.assign(50, 7);
  bw.AddSamplePatch(2, main);
  tools::PatchWriter w = bw.BeginPatch(3);
  const size_t table = w.Offset(18);
  w.Int(20, 1, 1).Int(25, 0, 4).Int(152, 0x010203, 3).Int(29, 0, 4).Int(30, 200, 1).Int(31, 5, 1).EndTimbre();
  w.Int(130, 2, 1).Int(132, 8000, 2).Int(140, 0x004, 2).End();
  w.SetOffset(table, bw.Header().Size());
  bw.Header().Fill(128, 64);
  return bw.Finish();
}

// XA ADPCM samples on software voices: one-shot, and looping from inside a block.
std::vector<uint8_t> XaBank() {
  tools::BankWriter bw(2);
  tools::BankSample xa;
  xa.codec = tools::BankSample::kXa;
  for (int i = 0; i < 300; ++i) xa.samples.push_back(int16_t((i * 613) % 9000 - 4500));
  bw.AddSamplePatch(0, xa);
  xa.loopStart = 40;
  bw.AddSamplePatch(1, xa);
  return bw.Finish();
}

}  // namespace

// Seeds: the written bank as an image, an edit of it (one pair that rewrites its first byte
// unchanged), a bank of every patch form (shared tables, stereo and looping DSP ADPCM), and a bank
// of XA ADPCM samples.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const std::vector<uint8_t> bank = Template();
  std::vector<uint8_t> image = bank;
  if (!image.empty() && (image[0] & 1)) image[0] &= 0xFE;
  fuzzseeds::Write(folder, "image", image);
  fuzzseeds::Write(folder, "edit", std::vector<uint8_t>{1, 0, 0, bank.empty() ? uint8_t(0) : bank[0]});
  std::vector<uint8_t> forms = tools::WritePatchFormsBank().image;
  if (!forms.empty() && (forms[0] & 1)) forms[0] &= 0xFE;
  fuzzseeds::Write(folder, "patch_forms", forms);
  std::vector<uint8_t> xa = XaBank();
  if (!xa.empty() && (xa[0] & 1)) xa[0] &= 0xFE;
  fuzzseeds::Write(folder, "xa", xa);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> heap(512 * 1024);
  static const std::vector<uint8_t> base = Template();
  static bool started = [] {
    Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 8);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, heap.data(), int(heap.size()));
    return Snd::System::Init(0x90400) == Snd::RESULT_OK;
  }();
  fuzzseeds::RequireSetUp(started, "sound_bank");
  std::vector<uint8_t> image;
  if (size > 0 && (data[0] & 1)) {
    image = base;
    for (size_t i = 1; i + 2 < size; i += 3) image[(size_t(data[i]) << 8 | data[i + 1]) % image.size()] = data[i + 2];
  } else {
    image.assign(data, data + size);  // exactly the bytes given
  }
  int b = -1;
  if (SNDbankadd(&b, image.data(), int(image.size())) < 0) return 0;
  fuzzseeds::PassedFirstCheck();
  SNDPLAYOPTS opts;
  SNDplaysetdef(&opts);
  std::vector<int> handles;
  for (int patch = 0; patch < BANK_MAXPATCHES; ++patch) {
    SNDSAMPLEFORMAT sf;
    SNDSAMPLEATTR sa;
    SNDSAMPLEDESC sd;
    if (SNDBANK_patchinfo(b, patch, &sf, &sa, &sd) == SNDERR_BADHANDLE && patch > 0) continue;
    const int h = SNDBANK_play(b, patch, &opts);
    if (h >= 0) handles.push_back(h);
  }
  AXHostRunFrames(3);  // the voices read their samples
  for (int h : handles) SNDstop(h);
  AXHostRunFrames(1);
  SNDbankremove(b);
  return 0;
}
