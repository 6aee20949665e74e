// The tag reader, timbre parsing, play options, patch conversion and layered patch playback.
#include "audiolib/sndpatch.h"

#include <gtest/gtest.h>

#include <climits>

#include "bank_fixture.h"
#include "writers/sndpatch.h"

namespace {

using tools::PatchWriter;

struct Tag {
  int type, val;
  uint32_t size;
};

// Every tag up to the end byte (markers included).
std::vector<Tag> ReadTags(const std::vector<uint8_t>& bytes, int* last = nullptr) {
  // SNDI_gettag returns a positive value for each tag or marker, 0 at the end byte and a negative
  // error for bad data. The loop stops on either of the last two, and last tells the caller which
  // it was.
  std::vector<Tag> tags;
  SNDTAGINFO t{bytes.data(), 0, 0, nullptr, 0, bytes.data() + bytes.size()};
  int got;
  while ((got = SNDI_gettag(&t)) > 0) tags.push_back({t.tagtype, t.tagval, t.tagsize});
  if (last) *last = got;
  return tags;
}

TEST(PatchTags, ValuesLengthsPaddingAndMarkers) {
  tools::ByteWriter out;
  PatchWriter w(out);
  const std::vector<uint8_t> block(300, 7);
  // Values are sign-extended from their own width, so 0xFFFFFF in three bytes reads back as -1.
  // Padding may stand between tags and yields no entry in the expected list.
  w.Int(14, 0xFFFFFF, 3).Pad(3).Int(16, -2, 2).Int(133, 0x12345678, 4).Int(20, 0, 0).Marker();
  w.Data(20, block).Data(21, std::vector<uint8_t>{1, 2}, true).Int(6, -128, 1).EndTimbre().Pad(2).Int(1, 5, 1).End();
  // Starts at a value other than the expected 0, so the check proves that ReadTags set it.
  int last = 1;
  const std::vector<Tag> tags = ReadTags(out.Data(), &last);
  EXPECT_EQ(last, 0);
  // The 300-byte block is too long to be a number and reports value 0 with its size, while the two
  // bytes 1 and 2 also read as 1 * 256 + 2 = 258. Markers carry neither value nor size.
  const std::vector<Tag> want = {{14, -1, 3},  {16, -2, 2},  {133, 0x12345678, 4}, {20, 0, 0},   {0xFD, 0, 0},
                                 {20, 0, 300}, {21, 258, 2}, {6, -128, 1},         {0xFE, 0, 0}, {1, 5, 1}};
  ASSERT_EQ(tags.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(tags[i].type, want[i].type) << i;
    EXPECT_EQ(tags[i].val, want[i].val) << i;
    EXPECT_EQ(tags[i].size, want[i].size) << i;
  }
}

TEST(PatchTags, TagsRunningPastTheirBytesAreRefused) {
  // A length byte of 0xFF announces a 32-bit length in the next four bytes. In the case without an
  // end byte the first tag is read normally, and the error comes from the call after it.
  const std::vector<std::vector<uint8_t>> kCases = {
      {14, 3, 1, 2},                          // value cut short
      {20, 0xFF, 0, 0, 1},                    // 32-bit length cut short
      {20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1},  // length far past the end
      {14, 1, 5},                             // no end byte
      {0xFC, 0xFC},                           // only padding
  };
  for (const auto& c : kCases) {
    int last = 0;
    ReadTags(c, &last);
    EXPECT_EQ(last, SNDERR_BADDATA) << c.size();
  }
}

TEST(PatchTags, SignedValuesOfEachWidth) {
  // Bytes are big-endian and the first one read carries the sign: three bytes of 0xFF give -1, and
  // only the fourth, 0xFE, makes it -2. A width of 0 reads nothing and gives 0.
  const uint8_t v[4] = {0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(SNDI_getb(v, 1), -1);
  EXPECT_EQ(SNDI_getb(v, 2), -1);
  EXPECT_EQ(SNDI_getb(v, 3), -1);
  EXPECT_EQ(SNDI_getb(v, 4), -2);
  EXPECT_EQ(SNDI_getb(v, 0), 0);
  const uint8_t p[3] = {0x7F, 0x00, 0x01};
  EXPECT_EQ(SNDI_getb(p, 3), 0x7F0001);
}

TEST(PlayOptions, DefaultsAndTimeMultiplierClamp) {
  SNDPLAYOPTS o;
  SNDplaysetdef(&o);
  EXPECT_EQ(o.vol, 127);
  EXPECT_EQ(o.keynum, 60);
  EXPECT_EQ(o.pitchmult, 4096);
  EXPECT_EQ(o.lowpasscutoff, 0xFFFF);
  // The multiplier is held between 2048 and 8192, half and twice 4096. Both limits are themselves
  // allowed, so 1000 becomes 2048 and 8192 stays.
  const int kCases[][2] = {{1000, 2048}, {10000, 8192}, {4096, 4096}, {2048, 2048}, {8192, 8192}};
  for (const auto& c : kCases) {
    o.timemult = uint16_t(c[0]);
    SNDI_checkplayopts(&o);
    EXPECT_EQ(o.timemult, c[1]) << c[0];
  }
  SNDSAMPLEATTR a;
  SND_attrsetdef(&a);
  EXPECT_EQ(a.rendermode, 0x200);
  EXPECT_EQ(a.bendrange, 2);
  EXPECT_EQ(a.pan, 64);
}

class Patches : public BankFixture {};

TEST_F(Patches, TimbreDefaultsOffsetTablesAndChecks) {
  Start();
  tools::ByteWriter out;
  PatchWriter w(out);
  out.Fill(128, 3);  // a shared table before the patch
  const size_t patch = out.Size();
  // Offset 0 names the shared table at the start of the buffer, which lies before the patch but
  // inside the region, so pvoltable must equal r.lo.
  w.BeginTagged().Int(130, 2, 1).Offset(18, 0);
  const std::vector<uint8_t> codebook(33, 9);
  // One type byte and one length byte come before the data, as 33 is short enough for the one-byte
  // length.
  const size_t codebookAt = out.Size() + 2;  // carried in the tag itself
  w.Data(143, codebook);
  w.Data(145, codebook);  // channel 2's codebook: the timbre has only two channels
  w.End();
  // Pointers into the writer's buffer are taken only after the last write, since growing the
  // buffer can move it.
  const SNDIPATCHREGION r{out.Data().data(), out.Data().data() + out.Size()};
  // The four bytes that BeginTagged writes are skipped, because SNDI_parsetimbre expects to start
  // at the first tag.
  const uint8_t* t = out.Data().data() + patch + 4;
  SNDIPATCHHEADER h;
  ASSERT_EQ(SNDI_parsetimbre(&t, &h, r), 0);
  EXPECT_EQ(h.numchan, 2);
  EXPECT_EQ(h.velmax, 127);
  EXPECT_EQ(h.basekey, 60);
  EXPECT_EQ(h.samplerate, 24000);
  EXPECT_EQ(h.rendermode, 0x200);
  EXPECT_EQ(h.samplerep, 7);
  EXPECT_EQ(h.sustainend, -1);
  EXPECT_EQ(static_cast<const void*>(h.pvoltable), r.lo);
  EXPECT_EQ(h.pcodebookdata[0], r.lo + codebookAt);
  // Codebooks are indexed by channel from 0, so the one for index 2 is dropped without an error
  // when there are two channels.
  EXPECT_EQ(h.pcodebookdata[2], nullptr);
  EXPECT_EQ(h.penvelope, nullptr);
  EXPECT_EQ(h.azimuth[0], 0xC000);  // stereo layout on a stereo output
  EXPECT_EQ(h.azimuth[1], 0x4000);

  // Outside the region, impossible values, a fifth user-data block.
  struct Case {
    const char* what;
    // Receives the writer and the buffer position just after the patch header. The lambdas capture
    // nothing, which is what lets them convert to this plain function pointer.
    void (*write)(PatchWriter&, size_t);
  };
  // Each entry breaks one rule and leaves the rest of the timbre valid. The envelope starts inside
  // the region, but its 40 entries run past the end; the codebook of 32 bytes falls one short of
  // the 33 accepted above.
  const Case kBad[] = {
      {"table before", [](PatchWriter& p, size_t) { p.Offset(18, 0); }},
      {"table past", [](PatchWriter& p, size_t at) { p.Offset(29, at + 100); }},
      {"envelope past", [](PatchWriter& p, size_t at) { p.Int(9, 40, 1).Offset(25, at); }},
      {"channels 0", [](PatchWriter& p, size_t) { p.Int(130, 0, 1); }},
      {"channels 7", [](PatchWriter& p, size_t) { p.Int(130, 7, 1); }},
      {"rate 0", [](PatchWriter& p, size_t) { p.Int(132, 0, 2); }},
      {"address slot of 2 bytes", [](PatchWriter& p, size_t) { p.Int(138, 0, 2); }},
      {"codebook one byte short", [](PatchWriter& p, size_t) { p.Data(143, std::vector<uint8_t>(32, 1)); }},
      {"codebook as a 4-byte value", [](PatchWriter& p, size_t) { p.Int(143, 0, 4); }},
      {"loop state one byte short", [](PatchWriter& p, size_t) { p.Data(141, std::vector<uint8_t>(5, 1)); }},
      {"fifth user data",
       [](PatchWriter& p, size_t) {
         for (int i = 0; i < 5; ++i) p.Int(20, i, 1);
       }},
  };
  for (const Case& c : kBad) {
    tools::ByteWriter b;
    PatchWriter p(b);
    b.Fill(16);
    p.BeginTagged();
    c.write(p, b.Size());
    p.End();
    // The region begins after the 16 filler bytes, so offset 0 now points in front of it and the
    // first case must fail, although the memory there exists.
    const SNDIPATCHREGION rb{b.Data().data() + 16, b.Data().data() + b.Size()};
    const uint8_t* tb = rb.lo + 4;
    EXPECT_EQ(SNDI_parsetimbre(&tb, &h, rb), SNDERR_BADDATA) << c.what;
  }
}

TEST_F(Patches, GenericPatchReportsItsDefaults) {
  Start();
  tools::ByteWriter out;
  PatchWriter w(out);
  // Only the frame count and one byte of user data are given, so the format, rate, channel count
  // and render mode checked below are the defaults of a generic patch.
  w.BeginGeneric().Int(133, 1000, 4).Int(20, 9, 1).End();
  const SNDIPATCHREGION r{out.Data().data(), out.Data().data() + out.Size()};
  SNDSAMPLEFORMAT sf;
  SNDSAMPLEATTR sa;
  SNDSAMPLEDESC sd;
  uint8_t generic = 0;
  ASSERT_EQ(SNDI_patchtohdr(nullptr, r.lo, r, &sf, &sa, &sd, &generic), 0);
  EXPECT_EQ(generic, 1);
  EXPECT_EQ(sf.samplerep, 10);
  EXPECT_EQ(sf.samplerate, 48000);
  EXPECT_EQ(sf.channels, 1);
  EXPECT_EQ(sa.rendermode, 0x004);
  EXPECT_EQ(sa.platformver, 3);
  EXPECT_EQ(sd.totalframes, 1000u);
  EXPECT_EQ(sa.userdatasize[0], 1);
}

TEST_F(Patches, TaggedPatchConversionTakesTheLastTimbresValuesAndCopiesTimeStretchData) {
  Start();
  tools::ByteWriter out;
  PatchWriter w(out);
  const std::vector<uint8_t> ts = {1, 2, 3, 4, 5, 6};
  // The second timbre replaces the rate, 11025 by 22050, but does not repeat the render mode, the
  // audio-RAM address or the first sample offset. Those carry over from this one.
  w.BeginTagged().Int(132, 11025, 2).Int(140, 0x200, 2).Int(138, 0x10000, 4).Int(136, 64, 4).EndTimbre();
  w.Int(132, 22050, 2).Int(130, 2, 1).Int(137, 64 + 800, 4).Data(152, ts).Int(160, 18, 1).Int(6, 70, 1).End();
  const SNDIPATCHREGION r{out.Data().data(), out.Data().data() + out.Size()};
  SNDSAMPLEFORMAT sf;
  SNDSAMPLEATTR sa;
  SNDSAMPLEDESC sd;
  ASSERT_EQ(SNDI_patchtohdr(r.lo, r.lo, r, &sf, &sa, &sd, nullptr), 0);
  EXPECT_EQ(sf.samplerate, 22050);
  EXPECT_EQ(sf.channels, 2);
  EXPECT_EQ(sf.samplerep, 18);
  EXPECT_EQ(sa.priority, 70);
  // These pointers hold audio-RAM addresses and must not be dereferenced. The second channel lies
  // as far behind the first as its offset does in the bank: 864 - 64 = 800.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(sd.psamples[0]), 0x10000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(sd.psamples[1]), 0x10000u + 800);
  ASSERT_NE(sa.ptsdata[0], nullptr);
  // The time-stretch data is a copy outside the bank, so it has to be released with
  // SNDI_freetsdata, which also clears the pointer.
  EXPECT_NE(sa.ptsdata[0], static_cast<const void*>(r.lo));
  EXPECT_EQ(sa.tsdatasize[0], 6);
  EXPECT_EQ(std::memcmp(sa.ptsdata[0], ts.data(), 6), 0);
  SNDI_freetsdata(&sa);
  EXPECT_EQ(sa.ptsdata[0], nullptr);
}

// A timbre for software and DSP voices with a known audio-RAM address reports its audio-RAM
// addresses; without the address, the samples in the bank.
TEST_F(Patches, ATimbreForBothVoiceKindsReportsItsAudioRamAddresses) {
  Start();
  for (const bool resolved : {true, false}) {
    tools::ByteWriter out;
    PatchWriter w(out);
    // 0x204 combines the modes 0x200 for DSP voices and 0x004 for software voices.
    w.BeginTagged().Int(140, 0x204, 2).Int(130, 2, 1).Int(136, 64, 4).Int(137, 96, 4);
    if (resolved) w.Int(138, 0x20000, 4);
    w.End();
    // Extends the buffer past the end byte so that the sample offsets 64 and 96 fall inside the
    // region.
    out.Fill(128);
    const SNDIPATCHREGION r{out.Data().data(), out.Data().data() + out.Size()};
    SNDSAMPLEFORMAT sf;
    SNDSAMPLEATTR sa;
    SNDSAMPLEDESC sd;
    ASSERT_EQ(SNDI_patchtohdr(r.lo, r.lo, r, &sf, &sa, &sd, nullptr), 0);
    if (resolved) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(sd.psamples[0]), 0x20000u);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(sd.psamples[1]), 0x20000u + 32);
    } else {
      EXPECT_EQ(sd.psamples[0], r.lo + 64);
      EXPECT_EQ(sd.psamples[1], r.lo + 96);
    }
  }
}

// Patch 0: two layers (a long and a short sine), patch 1: key range 70-80 only, patch 2: one
// timbre without an envelope tag.
std::vector<uint8_t> LayeredBank() {
  tools::BankWriter bw(3);
  // At 32000 frames a second the long sample lasts 0.5 s and the short one 0.1 s; the waiting
  // times in the tests below depend on these lengths.
  const uint32_t longAt = bw.AddSampleData(tools::Pcm16BE(SineWave(16000, 500, 32000)));
  const uint32_t shortAt = bw.AddSampleData(tools::Pcm16BE(SineWave(3200, 700, 32000)));
  auto timbre = [&bw](PatchWriter& w, uint32_t at, int frames, int key) {
    // The audio-RAM address takes a full four bytes even though it is zero, because the parser
    // refuses a two-byte slot.
    w.Int(132, 32000, 2).Int(133, frames, 4).Int(138, 0, 4).Int(7, key, 1);
    bw.SampleOffset(w, at);
  };
  PatchWriter p0 = bw.BeginPatch(0);
  timbre(p0, longAt, 16000, 60);
  p0.EndTimbre();
  timbre(p0, shortAt, 3200, 60);
  p0.End();
  PatchWriter p1 = bw.BeginPatch(1);
  timbre(p1, shortAt, 3200, 60);
  p1.Int(3, 70, 1).Int(4, 80, 1).EndTimbre();
  timbre(p1, longAt, 16000, 60);
  // This timbre is limited by velocity instead, 0 to 20, so the default velocity of 127 leaves it
  // out whatever the key.
  p1.Int(1, 0, 1).Int(2, 20, 1).End();
  PatchWriter p2 = bw.BeginPatch(2);
  timbre(p2, longAt, 16000, 60);
  p2.End();
  return bw.Finish();
}

TEST_F(Patches, TimbresOutsideTheKeyOrVelocityRangeDoNotSound) {
  Start();
  const int b = Add(LayeredBank());
  ASSERT_GE(b, 0);
  SNDPLAYOPTS o;
  SNDplaysetdef(&o);  // key 60, velocity 127: neither timbre of patch 1
  EXPECT_EQ(SNDBANK_play(b, 1, &o), SNDERR_NOVOICE);
  EXPECT_EQ(SNDPROFILE_voices(), 0);
  // Key 75 is within 70 to 80, so only the short timbre sounds and the voice has its 3200 frames.
  // The detune is in cents: (75 - 60) * 100 = 1500.
  o.keynum = 75;
  const int h = SNDBANK_play(b, 1, &o);
  ASSERT_GE(h, 0);
  EXPECT_EQ(SNDI_voice(SNDVOICEI_get(h)).frames, 3200u);
  EXPECT_EQ(SNDI_voice(SNDVOICEI_get(h)).initialdetune, 1500);  // 15 semitones above the base key
}

TEST_F(Patches, WithoutAnEnvelopeTagTheVoiceHoldsFullVolume) {
  Start();
  const int b = Add(LayeredBank());
  const int h = Play(b, 2);
  ASSERT_GE(h, 0);
  const int m = SNDVOICEI_get(h);
  // Shorter than the 0.5 s sample, so the voice is still playing and the handle must lead to the
  // same master.
  RunSeconds(0.3);
  EXPECT_EQ(SNDVOICEI_get(h), m);
  // The envelope level is fixed point, with the volume of 127 above 16 fraction bits.
  EXPECT_EQ(SNDI_voice(m).envvol, 127 << 16);
  EXPECT_NEAR(SNDI_voice(m).finalvol, 1.0f, 1e-6);
}

TEST_F(Patches, LayersShareTheLastHandle) {
  Start();
  const int b = Add(LayeredBank());
  const int h = Play(b, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(SNDPROFILE_voices(), 2);
  const int m = SNDVOICEI_get(h);
  EXPECT_EQ(SNDI_voice(m).frames, 3200u);  // the second timbre's
  EXPECT_EQ(SNDI_voice(m).ismaster, 1);
  // The layers are joined by a nonzero patch key, not by a shared voice, so calls on the one
  // handle can find both of them.
  EXPECT_NE(SNDI_voice(m).patchkey, 0);
  // The short layer ends first; the handle stays with the long one playing.
  RunSeconds(0.2);
  // After 0.2 s the short layer has played out its 0.1 s, yet both voices are still counted and
  // the handle is not over, even though it was given by the short layer.
  EXPECT_EQ(SNDPROFILE_voices(), 2);  // the marked layer only waits
  EXPECT_EQ(SNDover(h), 0);
  EXPECT_EQ(SNDPROFILE_voices(), 2);
  // At 0.7 s in total the long layer has ended too, so the handle is over and both voices are
  // released together.
  RunSeconds(0.5);
  EXPECT_EQ(SNDover(h), 1);
  EXPECT_EQ(SNDPROFILE_voices(), 0);

  const int again = Play(b, 0);
  ASSERT_GE(again, 0);
  // Stopping through the handle ends both layers at once. If only the handle's own voice stopped,
  // the long layer would still be counted below.
  EXPECT_EQ(SNDstop(again) >= 0, true);
  EXPECT_EQ(SNDover(again), 1);
  EXPECT_EQ(SNDPROFILE_voices(), 0);
}

}  // namespace
