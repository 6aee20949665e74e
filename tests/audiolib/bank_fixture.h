#pragma once
// The audio fixture with banks: written by the bank writer, added from memory, and played.

#include <cmath>
#include <vector>

#include "audiolib/sndaram.h"
#include "audiolib/sndbank.h"
#include "fixture.h"
#include "writers/sndbank.h"

inline std::vector<int16_t> SineWave(int frames, double hz, int rate, double amplitude = 10000) {
  std::vector<int16_t> s(size_t(frames), 0);
  for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

class BankFixture : public AudioFixture {
 protected:
  // Adds the image (kept by the fixture) and answers the bank handle; the add's result in *result.
  int Add(std::vector<uint8_t> image, int* result = nullptr) {
    m_images.push_back(std::move(image));
    int b = -1;
    const int r = SNDbankadd(&b, m_images.back().data(), int(m_images.back().size()));
    if (result) *result = r;
    return r < 0 ? r : b;
  }
  int Play(int bank, int patch, SNDPLAYOPTS* opts = nullptr) {
    SNDPLAYOPTS defaults;
    SNDplaysetdef(&defaults);
    return SNDBANK_play(bank, patch, opts ? opts : &defaults);
  }
  int AramBlocks() const { return SNDARAM_state().numallocs; }

  std::vector<std::vector<uint8_t>> m_images;
};
