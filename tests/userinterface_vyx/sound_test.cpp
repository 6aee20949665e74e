// Movie sounds: the sample bank and sound table of a movie's archive, sounds found by id (and
// stream sounds by the negated id), played through the audio library.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audiolib/sndbank.h"
#include "corelib/big.h"
#include "corelib/byteorder.h"
#include "fixture.h"
#include "tests/audiolib/fixture.h"
#include "writers/sndbank.h"

namespace {

using vyxaux_test::ShapeMovie;

// Patch p is a sine stepping 0.05 * (p + 1) radians per sample, so patch 1 sounds an octave above
// patch 0. The peak of 8000 stays well inside int16_t.
std::vector<uint8_t> ToneBank(int patches) {
  tools::BankWriter writer(patches);
  for (int p = 0; p < patches; ++p) {
    tools::BankSample sample;
    sample.samples.resize(4000);
    for (size_t i = 0; i < sample.samples.size(); ++i)
      sample.samples[i] = int16_t(8000 * std::sin(double(i) * 0.05 * (p + 1)));
    writer.AddSamplePatch(p, sample);
  }
  return writer.Finish();
}

class SoundTest : public AudioFixture, protected vyxaux_test::Platform {
 protected:
  void SetUp() override {
    StartPlatform(nullptr, nullptr);
    Start();
  }
  void TearDown() override {
    StopPlatform();
    AudioFixture::TearDown();
  }

  // The movie and constants outputs are dropped because the tests use only the returned record.
  // Each test keeps the archive alive until FreeAnimation has released that record.
  VyxAuxLayerInfo* Resident(std::vector<uint8_t>& archive) {
    void *movie, *constants;
    uint32_t movieSize, constantsSize;
    return VyxAuxQelGLVANT_ResolveData(archive.data(), uint32_t(archive.size()), "m", &movie, &movieSize, &constants,
                                       &constantsSize);
  }
  // Not a pure query: it runs the audio 20 frames on. Clearing the output first means that only
  // samples made from now on count.
  bool Heard() {
    m_output.clear();
    RunFrames(20);
    for (int16_t s : m_output)
      if (s != 0) return true;
    return false;
  }
};

tools::VyxArchiveDef SoundArchive() {
  tools::VyxArchiveDef def;
  def.name = "m";
  def.image = ShapeMovie().image;
  def.constants = ShapeMovie().constants;
  def.bank = ToneBank(2);
  // Each entry is an id and a patch: sound 5 plays patch 1, and the stream sound 9 is stored as -9
  // with patch 0.
  def.sounds = std::vector<tools::VyxSoundEntryDef>{{5, 1}, {-9, 0}};
  return def;
}

TEST_F(SoundTest, SoundsAreFoundByIdAndPlayFromTheMoviesBank) {
  std::vector<uint8_t> archive = tools::BuildVyxArchive(SoundArchive());
  VyxAuxLayerInfo* record = Resident(archive);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->soundBank, nullptr);
  EXPECT_EQ(record->soundCount, 2);
  auto* entry = static_cast<uint8_t*>(loadSound(record, 5, "tone"));
  ASSERT_NE(entry, nullptr);
  // Entries stay big-endian in memory: the bank handle is in the first four bytes and the patch at
  // offset 8.
  EXPECT_EQ(corelib::LoadBE<int32_t>(entry), record->soundBankHandle);
  EXPECT_EQ(corelib::LoadBE<uint32_t>(entry + 8), 1u);
  EXPECT_EQ(loadSound(record, 4, "none"), nullptr);
  // Only -9 is in the table, so the plain lookup of 9 must miss.
  EXPECT_EQ(loadSound(record, 9, "stream only"), nullptr);

  // Silence before the start shows that what is heard afterwards comes from startSound.
  EXPECT_FALSE(Heard());
  startSound(entry, "tone");
  EXPECT_TRUE(Heard());

  // The handle is copied out because the record must not be read once it is freed.
  const int bank = record->soundBankHandle;
  FreeAnimation(record);
  EXPECT_EQ(SNDbankheadersize(bank), SNDERR_BADHANDLE) << "the bank goes with the movie";
}

TEST_F(SoundTest, StreamSoundIsTheEntryOfTheNegatedId) {
  std::vector<uint8_t> archive = tools::BuildVyxArchive(SoundArchive());
  VyxAuxLayerInfo* record = Resident(archive);
  ASSERT_NE(record, nullptr);
  // 3 is looked up as -3, which the table lacks; 9 below finds -9.
  startSoundStream(record, 3);
  EXPECT_FALSE(Heard()) << "no entry -3";
  startSoundStream(record, 9);
  EXPECT_TRUE(Heard());
  FreeAnimation(record);
}

TEST_F(SoundTest, TableWhoseCountPassesItsBytesGivesNoSounds) {
  std::vector<uint8_t> archive = tools::BuildVyxArchive(SoundArchive());
  uint32_t offset = 0, size = 0;
  ASSERT_NE(BIG_locateentryz(archive.data(), archive.size(), "m.asf_lut", 0, &offset, &size), nullptr);
  // The count sits at offset 4 of the table. Raising it from 2 to 3 without adding an entry makes
  // it claim more than its bytes hold; this must precede Resident, which reads the table.
  corelib::StoreBE<uint32_t>(archive.data() + offset + 4, 3);
  VyxAuxLayerInfo* record = Resident(archive);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->soundCount, 0);
  EXPECT_EQ(loadSound(record, 5, "tone"), nullptr);
  FreeAnimation(record);
}

TEST_F(SoundTest, MovieWithoutABankHasNoSounds) {
  tools::VyxArchiveDef def = SoundArchive();
  // The sound table stays in the archive, so id 5 is still listed and only the absent bank can
  // make the lookup fail.
  def.bank.reset();
  std::vector<uint8_t> archive = tools::BuildVyxArchive(def);
  VyxAuxLayerInfo* record = Resident(archive);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->soundBank, nullptr);
  EXPECT_EQ(loadSound(record, 5, "tone"), nullptr);
  FreeAnimation(record);
}

}  // namespace
