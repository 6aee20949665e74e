#include "writers/sndbankforms.h"

#include <cmath>

#include "writers/dspadpcm.h"
#include "writers/sndbank.h"

namespace tools {

namespace {

std::vector<int16_t> Sine(int frames, double hz, int rate, double amplitude = 10000) {
  std::vector<int16_t> s(size_t(frames), 0);
  for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

// Writes `data` into the header (4-byte aligned) and points the sample-offset value at
// `offsetValueAt` at it: main-memory samples count from the bank's start.
void PlaceInHeader(ByteWriter& header, size_t offsetValueAt, const std::vector<uint8_t>& data) {
  header.Align(4);
  header.PatchBE(offsetValueAt, uint32_t(header.Size()));
  header.Bytes(data);
}

}  // namespace

PatchFormsBank WritePatchFormsBank() {
  PatchFormsBank f;
  BankWriter bw(7);
  ByteWriter& hdr = bw.Header();
  const std::vector<uint8_t> full(128, 127);

  // 0: looping DSP ADPCM.
  BankSample looped;
  looped.codec = BankSample::kAdpcm;
  looped.samples = Sine(7000, 400, 32000);
  looped.loopStart = 1400;
  bw.AddSamplePatch(0, looped);
  f.hz[0] = 400, f.frames[0] = 7000, f.rate[0] = 32000, f.channels[0] = 1, f.samples[0] = looped.samples;

  // 1: two layers (PCM in audio RAM) sharing tables. A volume table lies before the patch; layer
  // one carries an LFO table inside an unknown data tag; layer two points back at both, and both
  // point forward at one envelope written after the patch.
  hdr.Align(4);
  const size_t volTable = hdr.Size();
  hdr.Bytes(full);
  const std::vector<int16_t> low = Sine(8000, 300, 32000, 6000);
  const std::vector<int16_t> high = Sine(8000, 300, 32000, 6000);
  const uint32_t lowAt = bw.AddSampleData(Pcm16BE(low));
  const uint32_t highAt = bw.AddSampleData(Pcm16BE(high));
  PatchWriter layers = bw.BeginPatch(1);
  std::vector<size_t> envelopeRefs;
  size_t lfoTable = 0;
  for (int layer = 0; layer < 2; ++layer) {
    layers.Int(PTAG_SAMPLERATE, 32000, 2).Int(PTAG_TOTALFRAMES, 8000, 4);
    layers.Offset(PTAG_VOLTABLE, volTable);
    if (layer == 0) {
      lfoTable = hdr.Size() + 2;
      layers.Data(200, full);  // a tag nobody reads, holding the shared table
    }
    layers.Offset(29, lfoTable);
    layers.Offset(23, volTable);
    envelopeRefs.push_back(layers.Offset(PTAG_ENVELOPE, 0));
    while ((hdr.Size() + 2) % 4) layers.Pad();
    layers.Int(PTAG_ARAMADDR, 0, 4);
    bw.SampleOffset(layers, layer == 0 ? lowAt : highAt);
    if (layer == 0) layers.EndTimbre();
  }
  layers.End();
  hdr.Align(4);
  for (size_t ref : envelopeRefs) layers.SetOffset(ref, hdr.Size());
  hdr.BE(int32_t(-1)).BE(int32_t(127));  // hold at full volume
  f.hz[1] = 300, f.frames[1] = 8000, f.rate[1] = 32000, f.channels[1] = 1;
  for (size_t i = 0; i < low.size(); ++i) f.samples[1].push_back(int16_t(low[i] + high[i]));

  // 2: stereo DSP ADPCM, the two channels one after the other in the sample data.
  const std::vector<int16_t> left = Sine(5600, 600, 32000), right = Sine(5600, 600, 32000);
  const DspAdpcmSound l = EncodeDspAdpcm(left.data(), left.size());
  const DspAdpcmSound r = EncodeDspAdpcm(right.data(), right.size());
  std::vector<uint8_t> both = l.frames;
  both.insert(both.end(), r.frames.begin(), r.frames.end());
  const uint32_t stereoAt = bw.AddSampleData(both);
  PatchWriter stereo = bw.BeginPatch(2);
  stereo.Int(PTAG_NUMCHAN, 2, 1).Int(PTAG_SAMPLERATE, 32000, 2).Int(PTAG_TOTALFRAMES, 5600, 4);
  stereo.Int(PTAG_SAMPLEREP, 18, 1).Int(PTAG_AZIMUTH0, 0x1000, 2).Int(157, 0xF000, 2);
  stereo.Data(PTAG_TIMESTRETCH0, std::vector<uint8_t>(24, 5)).Data(153, std::vector<uint8_t>(24, 6));
  stereo.Data(PTAG_CODEBOOK0, DspAdpcmCodebook(l)).Data(144, DspAdpcmCodebook(r));
  while ((hdr.Size() + 2) % 4) stereo.Pad();
  stereo.Int(PTAG_ARAMADDR, 0, 4);
  bw.SampleOffset(stereo, stereoAt);
  bw.SampleOffset(stereo, stereoAt + uint32_t(l.frames.size()), 137);
  stereo.End();
  f.hz[2] = 600, f.frames[2] = 5600, f.rate[2] = 32000, f.channels[2] = 2, f.samples[2] = left;

  // 3 stays empty. 4: a generic patch of main-memory PCM.
  const std::vector<int16_t> generic = Sine(4000, 800, 32000);
  PatchWriter gen(hdr);
  hdr.Align(4);
  hdr.PatchBE(20 + 4 * 4, uint32_t(hdr.Size() - (20 + 4 * 4)));
  gen.BeginGeneric().Int(PTAG_SAMPLERATE, 32000, 2).Int(PTAG_TOTALFRAMES, 4000, 4);
  gen.Int(PTAG_SAMPLEREP, 7, 1);
  const size_t genOffset = hdr.Size() + 2;
  gen.Int(PTAG_SAMPLEOFFSET0, 0, 4).End();
  PlaceInHeader(hdr, genOffset, Pcm16BE(generic));
  f.hz[4] = 800, f.frames[4] = 4000, f.rate[4] = 32000, f.channels[4] = 1, f.samples[4] = generic;

  // 5: main-memory PCM at 44,100 Hz with the tag stream's rarer forms.
  const std::vector<int16_t> odd = Sine(6615, 441, 44100);
  PatchWriter w = bw.BeginPatch(5);
  w.Pad(3).Marker().Int(11, 5, 1).Int(50, 0x123456, 3).Data(200, std::vector<uint8_t>(40, 1), true);
  w.Int(PTAG_SAMPLERATE, 44100, 2).Int(PTAG_TOTALFRAMES, 6615, 4);
  w.Int(PTAG_SUSTAINSTART, -1, 3).Int(PTAG_SUSTAINEND, -1, 3);
  w.Int(PTAG_RENDERMODE, 0x004, 2).Pad();
  const size_t oddOffset = hdr.Size() + 2;
  w.Int(PTAG_SAMPLEOFFSET0, 0, 4).Marker().End();
  PlaceInHeader(hdr, oddOffset, Pcm16BE(odd));
  f.hz[5] = 441, f.frames[5] = 6615, f.rate[5] = 44100, f.channels[5] = 1, f.samples[5] = odd;

  // 6: plain PCM from audio RAM.
  BankSample plain;
  plain.samples = Sine(6400, 1000, 32000);
  bw.AddSamplePatch(6, plain);
  f.hz[6] = 1000, f.frames[6] = 6400, f.rate[6] = 32000, f.channels[6] = 1, f.samples[6] = plain.samples;
  f.image = bw.Finish();
  return f;
}

}  // namespace tools
