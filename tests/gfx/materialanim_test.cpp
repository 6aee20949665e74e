// Material animations: playback by mode, frame stamps, single steps, the texture matrix and
// records that claim more keys than they hold.
#include "gfx/materialanim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/random.h"
#include "system/alloc.h"
#include "writers/materialanim.h"

namespace {

// Elapsed frames that move a rate-1 animation by `keys` key frames (30 keys a second at 59.94
// frames a second).
float FramesFor(float keys) { return keys * 59.94f / 30.0f; }

// Keeps the record's bytes in place for the animations made over them. Some tests write into these
// bytes through a cast, so the Record has to outlive every MaterialAnim taken from it.
struct Record {
  explicit Record(const tools::MaterialAnimRecordDesc& desc) : bytes(tools::WriteMaterialAnimRecord(desc)) {}
  MaterialAnim Anim() { return MaterialAnim(bytes.data(), bytes.size()); }
  std::vector<uint8_t> bytes;
};

// The owner's target list, in memory a 32-bit slot can point at.
struct Targets {
  explicit Targets(std::vector<void*> variables) {
    // Placement new into the allocator's memory, so the destructor below must run by hand before
    // the block is freed. The variables it lists still belong to the test.
    list = new (ZNK_alloc(ZNK_LABEL, sizeof(MaterialAnimTargets), ZNK_ALLOC_STD)) MaterialAnimTargets;
    list->variables = std::move(variables);
  }
  ~Targets() {
    list->~MaterialAnimTargets();
    ZNK_free(list);
  }
  MaterialAnimTargets* list;
};

// Key k gets a translateU of k, so the keys differ. Modes 1, 2 and 3 are loop, ping-pong and play
// once; stepped playback shows one key at a time where the other kind blends two.
tools::MaterialAnimRecordDesc Desc(int mode, bool stepped, int keys) {
  tools::MaterialAnimRecordDesc d;
  d.playMode = mode;
  d.stepped = stepped ? 1 : 0;
  d.keys.resize(size_t(keys));
  for (int k = 0; k < keys; ++k) d.keys[size_t(k)].translateU = float(k);
  return d;
}

// Each case starts a fresh state at a chosen position and direction, makes one update and compares
// the whole result. With 5 keys a blended loop has length 4, so 3.5 + 1 wraps to 0.5, while a
// stepped one has length 5, so 4 + 1.5 wraps to 0.5. A blended ping-pong mirrors 4.5 about the
// last key to 3.5. A stepped one goes from 4.5 to 3.5 and from 0.5 to 1.5, so the end key is not
// shown twice.
TEST(MaterialAnimTest, PlaybackByMode) {
  struct Case {
    const char* what;
    int mode;
    bool stepped;
    int keys;
    float from;
    // 0 runs forwards and 1 backwards; only ping-pong changes it in these cases.
    int direction;
    float step;  // in key frames
    float position;
    // The two keys to blend, equal when stepped. At the end of a blended play-once they stay 3 and
    // 4 with a fraction of 1, so b never points past the last key.
    int a, b;
    float fraction;
    int directionAfter;
  } cases[] = {
      {"one key always shows key 0", 1, false, 1, 0.0f, 0, 0.7f, 0.0f, 0, 0, 0.0f, 0},
      {"one key, once, stepped", 3, true, 1, 0.0f, 0, 3.0f, 0.0f, 0, 0, 0.0f, 0},
      {"loop, blended, wraps at N - 1", 1, false, 5, 3.5f, 0, 1.0f, 0.5f, 0, 1, 0.5f, 0},
      {"loop, blended, within", 1, false, 5, 1.0f, 0, 1.25f, 2.25f, 2, 3, 0.25f, 0},
      {"loop, stepped, wraps at N", 1, true, 5, 4.0f, 0, 1.5f, 0.5f, 0, 0, 0.5f, 0},
      {"ping-pong, blended, turns at the end", 2, false, 5, 3.5f, 0, 1.0f, 3.5f, 3, 4, 0.5f, 1},
      {"ping-pong, blended, turns at the start", 2, false, 5, 0.5f, 1, 1.0f, 0.5f, 0, 1, 0.5f, 0},
      {"ping-pong, stepped, turns at N", 2, true, 5, 4.5f, 0, 1.0f, 3.5f, 3, 3, 0.5f, 1},
      {"ping-pong, stepped, turns below 0", 2, true, 5, 0.5f, 1, 1.0f, 1.5f, 1, 1, 0.5f, 0},
      {"once, blended, past the end holds", 3, false, 5, 3.5f, 0, 1.0f, 4.0f, 3, 4, 1.0f, 0},
      {"once, stepped, past the end holds", 3, true, 5, 4.5f, 0, 1.0f, 4.0f, 4, 4, 0.0f, 0},
      {"another mode shows key 0", 9, false, 5, 2.0f, 0, 1.0f, 2.0f, 0, 0, 2.0f, 0},
  };
  for (const Case& c : cases) {
    Record r(Desc(c.mode, c.stepped, c.keys));
    const MaterialAnim anim = r.Anim();
    ASSERT_TRUE(anim.IsValid()) << c.what;
    MaterialAnimState s = anim.CreateMaterialAnimState();
    s.m_position = c.from;
    s.m_direction = c.direction;
    // Stamp 1 differs from the -1 of a new state; an equal stamp would make the update do nothing.
    anim.Update(FramesFor(c.step), 1, s);
    EXPECT_NEAR(s.m_position, c.position, 1e-4f) << c.what;
    EXPECT_EQ(s.m_keyA, c.a) << c.what;
    EXPECT_EQ(s.m_keyB, c.b) << c.what;
    EXPECT_NEAR(s.m_fraction, c.fraction, 1e-4f) << c.what;
    EXPECT_EQ(s.m_direction, c.directionAfter) << c.what;
  }
}

TEST(MaterialAnimTest, ADamagedRateFallsBackToKeyZero) {
  for (float rate : {std::nanf(""), INFINITY}) {
    tools::MaterialAnimRecordDesc d = Desc(1, false, 4);
    d.rate = rate;
    Record r(d);
    const MaterialAnim anim = r.Anim();
    MaterialAnimState s = anim.CreateMaterialAnimState();
    // Starts away from 0 so that the reset shows.
    s.m_position = 2.5f;
    anim.Update(FramesFor(1.0f), 1, s);
    EXPECT_EQ(s.m_keyA, 0) << rate;
    EXPECT_EQ(s.m_keyB, 0) << rate;
    EXPECT_EQ(s.m_position, 0.0f) << rate;
    // A single step must recover from a bad position too. NaN equals nothing, so the comparison
    // with 0 below would catch one that remained.
    s.m_position = std::nanf("");
    anim.StepForward(2, s);
    EXPECT_EQ(s.m_keyA, 0) << rate;
    EXPECT_EQ(s.m_position, 0.0f) << rate;
  }
}

TEST(MaterialAnimTest, PlayOnceStaysAtTheEnd) {
  Record r(Desc(3, false, 4));
  const MaterialAnim anim = r.Anim();
  MaterialAnimState s = anim.CreateMaterialAnimState();
  // Each frame has its own stamp, so all 20 updates count. The fourth would reach 3.6 and is held
  // at 3, and the later ones must not move it.
  for (int frame = 0; frame < 20; ++frame) anim.Update(FramesFor(0.9f), frame, s);
  EXPECT_EQ(s.m_keyA, 2);
  EXPECT_EQ(s.m_keyB, 3);
  EXPECT_EQ(s.m_fraction, 1.0f);
}

TEST(MaterialAnimTest, OneUpdateAFrameStampAndStoppedStatesOnlyStep) {
  Record r(Desc(1, false, 3));
  const MaterialAnim anim = r.Anim();
  MaterialAnimState s = anim.CreateMaterialAnimState();
  EXPECT_EQ(s.m_frameStamp, -1);
  anim.Update(FramesFor(0.5f), 7, s);
  // Several users of one state may update it in the same frame, and only the first call with a
  // given stamp moves it.
  anim.Update(FramesFor(0.5f), 7, s);
  EXPECT_NEAR(s.m_position, 0.5f, 1e-4f) << "the same stamp advances once";

  s.m_stopped = 1;
  // A stopped state keeps its position but still takes the stamp.
  anim.Update(FramesFor(0.5f), 8, s);
  EXPECT_NEAR(s.m_position, 0.5f, 1e-4f);
  EXPECT_EQ(s.m_frameStamp, 8);
  // StepForward moves one whole key and wraps at 3, the key count: 2.5 + 1 gives 0.5. A blended
  // Update would wrap at 2 instead. Key B is the key after A, so after key 2 it is key 0.
  const float expected[] = {1.5f, 2.5f, 0.5f};
  const int keyB[] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    anim.StepForward(20 + i, s);
    EXPECT_NEAR(s.m_position, expected[i], 1e-4f) << i;
    EXPECT_EQ(s.m_keyB, keyB[i]) << "B wraps at N";
    EXPECT_EQ(s.m_frameStamp, 20 + i);
  }
}

TEST(MaterialAnimTest, NewStates) {
  tools::MaterialAnimRecordDesc d = Desc(2, false, 6);
  // With fixedRate at 0 the rate is drawn from rate up to, but not including, rateHigh; with
  // startAtKey0 at 0 the start is a random key from 0 to 5.
  d.fixedRate = 0;
  d.rate = 0.5f;
  d.rateHigh = 2.0f;
  d.startAtKey0 = 0;
  Record r(d);
  MathFunSRandom(1234);
  for (int i = 0; i < 20; ++i) {
    const MaterialAnimState s = r.Anim().CreateMaterialAnimState();
    EXPECT_EQ(s.m_position, float(int(s.m_position))) << "a whole key";
    EXPECT_GE(s.m_position, 0.0f);
    EXPECT_LT(s.m_position, 6.0f);
    EXPECT_GE(s.m_rate, 0.5f);
    EXPECT_LT(s.m_rate, 2.0f);
    EXPECT_EQ(s.m_playMode, 2);
    // Key B is 1 whatever key was drawn as the start, so the key pair matches the position only
    // after an update.
    EXPECT_EQ(s.m_keyB, 1);
  }
  d.fixedRate = 1;
  d.startAtKey0 = 1;
  // The bytes are written when a Record is built, so the changed description needs a new one. Its
  // rate is now exactly the low value.
  Record fixed(d);
  const MaterialAnimState s = fixed.Anim().CreateMaterialAnimState();
  EXPECT_EQ(s.m_rate, 0.5f);
  EXPECT_EQ(s.m_position, 0.0f);
}

// A texture coordinate through a matrix stored as 16 big-endian floats (row vector times matrix).
void Transform(const uint8_t* m, float u, float v, float& outU, float& outV) {
  // Element (r, c) lies at byte 4 * (4r + c), which puts the translation in row 3, at bytes 48 and
  // 52.
  auto at = [m](int r, int c) { return corelib::LoadBE<float>(m + 4 * (r * 4 + c)); };
  outU = u * at(0, 0) + v * at(1, 0) + at(3, 0);
  outV = u * at(0, 1) + v * at(1, 1) + at(3, 1);
}

TEST(MaterialAnimTest, MatricesGoToEveryTarget) {
  tools::MaterialAnimRecordDesc d = Desc(1, false, 2);
  d.keys[0] = {};
  d.keys[0].rotateZ = 1.5707964f;  // a quarter turn
  d.keys[1] = d.keys[0];
  d.keys[1].translateU = 0.25f;
  Record r(d);
  uint8_t first[64] = {}, second[64] = {};
  // The null entry in the middle must be skipped without ending the walk, or the second matrix
  // would stay zero.
  Targets targets({first, nullptr, second});
  auto* record = reinterpret_cast<MaterialAnimRecord*>(r.bytes.data());
  ASSERT_TRUE(record->m_targets.Set(targets.list));
  const MaterialAnim anim = r.Anim();
  MaterialAnimState s = anim.CreateMaterialAnimState();
  anim.UpdateMatrices(s);
  // Two untouched matrices would also be equal; the points below show that they were really
  // written.
  EXPECT_EQ(std::memcmp(first, second, 64), 0);
  struct Point {
    float u, v, turnedU, turnedV;
  } points[] = {{0.5f, 0.5f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.0f, 1.0f, 0.5f}};
  for (const Point& p : points) {
    float u, v;
    Transform(first, p.u, p.v, u, v);
    EXPECT_NEAR(u, p.turnedU, 1e-3f) << p.u << ", " << p.v;
    EXPECT_NEAR(v, p.turnedV, 1e-3f) << p.u << ", " << p.v;
  }
  // Half way to key 1: the translation is blended before the turn about the centre.
  s.m_keyA = 0, s.m_keyB = 1, s.m_fraction = 0.5f;
  anim.UpdateMatrices(s);
  float u, v;
  // Half of 0.25 moves 0.375 to the centre, which the turn leaves alone. Turning first would give
  // (0.625, 0.375).
  Transform(first, 0.375f, 0.5f, u, v);
  EXPECT_NEAR(u, 0.5f, 1e-3f);
  EXPECT_NEAR(v, 0.5f, 1e-3f);
  // The record outlives the target list, so its slot is emptied before the list is freed.
  record->m_targets.setRaw(0);
}

TEST(MaterialAnimTest, ARecordShorterThanItsKeysWritesNothing) {
  tools::MaterialAnimRecordDesc d = Desc(1, false, 3);
  // The header takes 44 bytes and a key 28, so four keys need 156 bytes where three fill only 128.
  d.claimedKeys = 4;
  Record r(d);
  uint8_t matrix[64] = {};
  Targets targets({matrix});
  auto* record = reinterpret_cast<MaterialAnimRecord*>(r.bytes.data());
  // Gives UpdateMatrices a real target, so the zero matrix below shows that it declined to write
  // and did not merely lack a place to.
  ASSERT_TRUE(record->m_targets.Set(targets.list));
  const MaterialAnim anim = r.Anim();
  EXPECT_FALSE(anim.IsValid());
  // Even an invalid animation hands out a state, and every call on it must leave the position at
  // 0.
  MaterialAnimState s = anim.CreateMaterialAnimState();
  anim.Update(FramesFor(1.0f), 1, s);
  anim.StepForward(2, s);
  anim.UpdateMatrices(s);
  EXPECT_EQ(s.m_position, 0.0f);
  for (uint8_t b : matrix) ASSERT_EQ(b, 0);
  // No key at all, and a record cut inside its header.
  d.claimedKeys = 0;
  d.keys.clear();
  Record none(d);
  EXPECT_FALSE(none.Anim().IsValid());
  EXPECT_FALSE(MaterialAnim(r.bytes.data(), 40).IsValid());
  EXPECT_TRUE(MaterialAnim(r.bytes.data(), 44 + 4 * 28).IsValid()) << "four keys there";
  record->m_targets.setRaw(0);
}

}  // namespace
