// Animation banks from written blocks: key lookup, the bank's layout and search, run-time
// animations bound to skeletons, the refusal of bad banks, and compressed banks against raw ones.
#include "character/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "blockwords.h"
#include "character/animationbank.h"
#include "character/keylist.h"
#include "character/mask.h"
#include "character/poolallocator.h"
#include "character/posebuffer.h"
#include "character/rawchannels.h"
#include "character/skeleton.h"
#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "skeletonblock.h"
#include "writers/animbank.h"

namespace {

using namespace Dornal::Character;
using testskeleton::Chain;

// Stores big-endian, the byte order of the written banks, and overwrites the two bytes at `at` and
// `at + 1`, so both must lie inside the vector.
void PatchHalf(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  corelib::StoreBE<uint16_t>(bytes.data() + at, value);
}

// The bank is restored inside the placed block, not in `bytes`, so the returned pointer refers to
// that block. The size goes along so that Load can refuse offsets that leave the block.
AnimationBank* LoadBank(const std::vector<uint8_t>& bytes) {
  std::span<u8> block = testskeleton::Place(bytes);
  return AnimationBank::Load(block.data(), uint32_t(block.size()));
}

// Every joint of the animation turns about z by `turn` radians per key and moves `step` along x.
tools::AnimationDesc Turning(uint32_t crc, const std::vector<const char*>& joints, int keys, float turn, float step) {
  tools::AnimationDesc animation;
  animation.crc = crc;
  // Keys lie ten frames apart and the first is at frame 0, so three keys give frames 0, 10, 20 and
  // a duration of 20 key times.
  animation.duration = float(keys - 1) * 10.0f * kKeyTime;
  for (int k = 0; k < keys; ++k) animation.frames.push_back(uint16_t(10 * k));
  for (const char* name : joints) {
    tools::AnimJointDesc joint;
    joint.crc = Crc(name);
    for (int k = 0; k < keys; ++k) {
      // Quaternions are x, y, z, w and take half the angle: with `turn` 0.5, key 1 holds sin 0.25
      // and cos 0.25.
      joint.rotation.push_back({0.0f, 0.0f, std::sin(turn * float(k) / 2.0f), std::cos(turn * float(k) / 2.0f)});
      joint.translation.emplace_back(step * float(k), 0.0f, 1.0f);
    }
    animation.joints.push_back(joint);
  }
  return animation;
}

// A joint takes twelve floats: 0 to 3 are expected to be ones, 4 to 7 are the rotation as x, y, z,
// w, 8 to 10 the translation, and 11 is one.
const float* Joint(const float* pose, int joint) { return pose + PoseBuffer::kFloatsPerJoint * joint; }

// Animations and skeletons live in global state, so each test starts without skeletons and leaves
// neither kind behind. Animations are bound to skeletons and therefore go first in TearDown.
class Animations : public testing::Test {
 protected:
  void SetUp() override { Skeleton::Shutdown(); }
  void TearDown() override {
    Animation::Shutdown();
    Skeleton::Shutdown();
  }
};

TEST(KeyLists, ATimeFindsTheKeysAroundIt) {
  const tools::RestoredObjects keys([] {
    tools::InPlaceBlockWriter w;
    // The leading word is the offset of the root object, which starts right behind it at byte 4.
    w.Word(4);
    w.Object(HashClassName("Dornal::Character::KeyList"));
    // The first half is the key count, the rest are the frames: three keys at frames 0, 10 and 20.
    for (uint16_t half : {3, 0, 10, 20}) w.Half(uint16_t(half));
    return w.Take();
  }());
  const auto* list = static_cast<const KeyList*>(keys.Root());
  ASSERT_NE(list, nullptr);
  struct Case {
    float time;
    uint32_t key0, key1;
    float fraction;
  };
  // At 30 frames a second, 0.5 s is frame 15, halfway from key 1 (frame 10) to key 2 (frame 20).
  // The last key's own time still yields the pair 1, 2 with fraction 1, so key1 never runs past
  // the list. Times outside the keys clamp to the nearer end, and NAN counts as the start.
  const Case cases[] = {
      {0.5f, 1, 2, 0.5f}, {list->Get(2), 1, 2, 1.0f}, {-1.0f, 0, 1, 0.0f},
      {5.0f, 1, 2, 1.0f}, {0.0f, 0, 1, 0.0f},         {NAN, 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    Evaluator::Timestamp at{};
    list->Get(c.time, at);
    EXPECT_EQ(at.key0, c.key0) << c.time;
    EXPECT_EQ(at.key1, c.key1) << c.time;
    EXPECT_NEAR(at.fraction, c.fraction, 1e-5f) << c.time;
  }

  const tools::RestoredObjects one([] {
    tools::InPlaceBlockWriter w;
    w.Word(4);
    w.Object(HashClassName("Dornal::Character::KeyList"));
    for (uint16_t half : {1, 7}) w.Half(uint16_t(half));
    return w.Take();
  }());
  // With one key there is no pair to blend: both indices stay 0 and the fraction 0, whether the
  // time is before the key at frame 7 (about 0.23 s) or after it.
  for (float time : {-1.0f, 0.0f, 0.2f, 9.0f}) {
    Evaluator::Timestamp at{};
    static_cast<const KeyList*>(one.Root())->Get(time, at);
    EXPECT_EQ(at.key0, 0u);
    EXPECT_EQ(at.key1, 0u);
    EXPECT_EQ(at.fraction, 0.0f);
  }
}

// One animation of two keys that animates one joint with a constant rotation and a constant
// translation: the bank record, the data, the key list, the joint list and the two channels
// follow one another.
TEST_F(Animations, TheSmallestBankIsLaidOutObjectAfterObject) {
  tools::AnimationDesc animation = Turning(Crc("idle"), {"j0"}, 2, 0.0f, 0.0f);
  const std::vector<uint8_t> bytes = tools::WriteAnimationBank({animation});
  ASSERT_EQ(bytes.size(), 104u);
  // The bank's only entry is a CRC at 12 and an offset at 16. Offsets count from the start of the
  // block, so 20 is the byte right after the entry.
  EXPECT_EQ(WordAt(bytes, 12), Crc("idle"));
  EXPECT_EQ(WordAt(bytes, 16), 20u);
  EXPECT_EQ(WordAt(bytes, 20), uint32_t(HashClassName("Dornal::Character::AnimationData")));
  // Inside the data record at 20 these words are the key list, the joint list, the pair count,
  // then a rotation and a translation offset for the pair. The key list needs 4 + 2 + 2 * 2 = 10
  // bytes and is padded to 12, which puts the joint list at 64.
  EXPECT_EQ(WordAt(bytes, 32), 52u);
  EXPECT_EQ(WordAt(bytes, 36), 64u);
  EXPECT_EQ(WordAt(bytes, 40), 1u);
  EXPECT_EQ(WordAt(bytes, 44), 76u);
  EXPECT_EQ(WordAt(bytes, 48), 88u);
  EXPECT_EQ(WordAt(bytes, 76), uint32_t(HashClassName("Dornal::Character::F4Constant")));
  EXPECT_EQ(WordAt(bytes, 88), uint32_t(HashClassName("Dornal::Character::F3Constant")));
  // These sizes agree with the offsets above: the entry ends at 12 + 8 = 20, and the data record
  // spans 20 to 52, which is 32 bytes.
  EXPECT_EQ(AnimationBank::Sizing(1), 20u);
  EXPECT_EQ(AnimationData::Sizing(1), 32u);

  std::span<u8> block = testskeleton::Place(bytes);
  AnimationBank* bank = AnimationBank::Load(block.data(), uint32_t(block.size()));
  // Loading works in place: the bank is the block's first byte and its data sits at the written
  // offset, so the block must outlive both.
  ASSERT_EQ(static_cast<void*>(bank), block.data());
  const AnimationData* data = bank->Find(Crc("idle"));
  ASSERT_EQ(static_cast<const void*>(data), block.data() + 20);
  EXPECT_NEAR(data->GetDuration(), kKeyTime * 10.0f, 1e-6f);
  EXPECT_EQ(bank->Find(Crc("walk")), nullptr);
}

// The lookup depends on entries sorted by CRC as unsigned numbers. The CRCs are given out of
// order, so the writer has to sort them.
TEST_F(Animations, TheBankIsSearchedInUnsignedOrder) {
  // These values lie on both sides of the sign bit. Unsigned, 5 comes first and 0xFFFFFFFE last; a
  // signed comparison would put 0x80000000 before 5 and miss entries.
  const uint32_t crcs[] = {0xFFFFFFFEu, 5u, 0x80000000u, 0x7FFFFFFFu, 0x80000001u};
  std::vector<tools::AnimationDesc> animations;
  for (uint32_t crc : crcs) animations.push_back(Turning(crc, {"j0"}, 2, 0.1f, 0.0f));
  AnimationBank* bank = LoadBank(tools::WriteAnimationBank(animations));
  ASSERT_NE(bank, nullptr);
  ASSERT_EQ(bank->GetCount(), 5u);
  for (unsigned i = 1; i < bank->GetCount(); ++i) EXPECT_LT(bank->GetCRC(i - 1), bank->GetCRC(i));
  for (uint32_t crc : crcs) EXPECT_NE(bank->Find(crc), nullptr) << std::hex << crc;
  // The absent CRCs cover a search that ends below the first entry, between two entries and above
  // the last one.
  for (uint32_t crc : {0u, 6u, 0x80000002u, 0xFFFFFFFFu}) EXPECT_EQ(bank->Find(crc), nullptr) << std::hex << crc;
  EXPECT_EQ(bank->GetData(5), nullptr);
}

// Alloc takes a bank index, a data pointer or a name's CRC. All three must lead to the same object
// for the same data and skeleton, while another skeleton gets its own.
TEST_F(Animations, OneAnimationLivesPerDataAndSkeleton) {
  AnimationBank* bank = LoadBank(tools::WriteAnimationBank({Turning(Crc("walk"), {"j1"}, 3, 0.5f, 0.1f)}));
  ASSERT_NE(bank, nullptr);
  const SkeletonData* chain = testskeleton::Load(Chain(3));
  const SkeletonData* other = testskeleton::Load(Chain(2));
  {
    Dornal::Resource::Pointer<Animation> first = Animation::Alloc(0, bank, chain);
    Dornal::Resource::Pointer<Animation> again = Animation::Alloc(bank->Find(Crc("walk")), chain);
    Dornal::Resource::Pointer<Animation> second = Animation::Alloc(0, bank, other);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.get(), again.get());
    // Only `first` and `again` hold this object; the second Alloc added a reference instead of
    // building a copy.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_NE(first.get(), second.get());
    // A new animation is linked in at the head of the list, so the latest one is found there.
    EXPECT_EQ(Animation::GetHead(), second.get());
    EXPECT_FALSE(Animation::Alloc(1, bank, chain));  // outside the bank
    // By name through the level's bank only.
    EXPECT_FALSE(Animation::Alloc(Crc("walk"), nullptr, chain));
    // With a null bank the name is looked up in this global, which is why the same call failed
    // just before it was set.
    AnimationBank::g_pBank = bank;
    EXPECT_EQ(Animation::Alloc(Crc("walk"), nullptr, chain).get(), first.get());
    EXPECT_FALSE(Animation::Alloc(Crc("run"), nullptr, chain));
    EXPECT_EQ(Animation::ms_fPlaybackRate, 30.0f);
  }
  EXPECT_EQ(Animation::GetHead(), nullptr);  // the last pointers took them back to the pool
  EXPECT_EQ(AllocatorAnimation::g_allocator.GetBytesInUse(), 0u);
  // Shutdown also clears the global bank pointer, so the bank set above does not carry over into
  // later tests.
  Animation::Shutdown();
  EXPECT_EQ(AnimationBank::g_pBank, nullptr);
}

// Joint j1 turns and moves; j0 and j2 are not in the animation and keep the still pose.
TEST_F(Animations, APoseIsEvaluatedUpToTheDuration) {
  AnimationBank* bank = LoadBank(tools::WriteAnimationBank({Turning(Crc("walk"), {"j1"}, 3, 0.5f, 0.1f)}));
  const SkeletonData* chain = testskeleton::Load(Chain(3));
  ASSERT_TRUE(bank && chain);
  Dornal::Resource::Pointer<Animation> walk = Animation::Alloc(0, bank, chain);
  ASSERT_TRUE(walk);
  EXPECT_NEAR(walk->GetDuration(), 20.0f * kKeyTime, 1e-6f);

  float pose[PoseBuffer::kFloats] = {};
  float still[PoseBuffer::kFloats] = {};
  chain->GetStillPose(still, nullptr);
  walk->EvalSQT(0.5f, pose, nullptr);  // halfway from key 1 to key 2
  // Keys 1 and 2 turn by 0.5 and 1.0 radians, so halfway the angle is 0.75 and the quaternion's z
  // is sin 0.375. The x position lies midway between 0.1 and 0.2.
  EXPECT_NEAR(Joint(pose, 1)[6], std::sin(0.375f), 1e-3f);
  EXPECT_NEAR(Joint(pose, 1)[8], 0.15f, 1e-3f);
  EXPECT_FLOAT_EQ(Joint(pose, 1)[11], 1.0f);
  for (int joint : {0, 2})
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(Joint(pose, joint)[i], Joint(still, joint)[i]) << joint << "," << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Joint(pose, 1)[i], 1.0f);

  float end[PoseBuffer::kFloats] = {};
  walk->EvalSQT(walk->GetDuration(), end, nullptr);
  // The animation lasts 20 frames, about 0.67 s. A time far beyond that is held at the duration,
  // so the two poses must be equal to the bit, not just close.
  walk->EvalSQT(100.0f, pose, nullptr);
  for (int i = 0; i < 3 * 12; ++i) EXPECT_EQ(pose[i], end[i]) << i;
  EXPECT_NEAR(Joint(end, 1)[8], 0.2f, 1e-3f);

  // The root alone, and a mask of joint 2 alone.
  float root[PoseBuffer::kFloats] = {};
  COORD3 position;
  COORD4 rotation;
  // Only joint 0 is written to the pose. The buffer starts at zero, so any write to joint 1 would
  // show in its rotation.
  walk->GetRootTransform(root, 0.5f, position, rotation);
  EXPECT_EQ(root[12 + 4], 0.0f);  // joint 1 untouched
  EXPECT_EQ(position.z, Joint(still, 0)[10]);
  EXPECT_EQ(rotation.w, Joint(still, 0)[7]);
  // The static pair works on the pose buffer alone: what is set for the root must be read back
  // without evaluating an animation.
  Animation::SetRootTransform(root, {1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
  Animation::GetRootTransform(root, position, rotation);
  EXPECT_EQ(position.y, 2.0f);
  EXPECT_EQ(rotation.y, 1.0f);

  Dornal::Anim::Pose::Mask mask;
  // The mask is bound to the skeleton before a joint is added to it.
  mask.Bind(chain);
  mask.Add(2);
  float masked[PoseBuffer::kFloats] = {};
  walk->EvalSQT(0.5f, masked, &mask);
  // An evaluated joint 1 would have w = cos 0.375 here, so the zero left from the cleared buffer
  // shows that the mask kept it from being written.
  EXPECT_EQ(Joint(masked, 1)[7], 0.0f);
  EXPECT_FLOAT_EQ(Joint(masked, 2)[10], Joint(still, 2)[10]);
}

// Banks are outside input: each spoiled bank is refused whole.
TEST_F(Animations, BanksThatBreakTheirBoundsOrTheirKeysAreRefused) {
  // The layout of Turning(.., {"j0"}, 3, ..) alone in a bank: data at 20, key list at 52 (count,
  // then frames), joint list at 64, rotation channel at 76.
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& bytes);
  };
  // Halves and words are patched by byte offset: 8 is the entry count, 16 the entry's data offset,
  // 36 the joint list, 40 the pair count, 44 and 48 the rotation and translation, 56 the key count
  // and 62 the third frame. Writing 10 at 62 makes the frames 0, 10, 10, so equal neighbours are
  // refused as well as falling ones.
  const Case cases[] = {
      {"a key list without keys", [](std::vector<uint8_t>& b) { PatchHalf(b, 56, 0); }},
      {"frames that do not increase", [](std::vector<uint8_t>& b) { PatchHalf(b, 62, 10); }},
      {"a pair count that is not the joint list's", [](std::vector<uint8_t>& b) { Patch(b, 40, 0); }},
      {"a channel with other keys than its animation", [](std::vector<uint8_t>& b) { PatchHalf(b, 56, 2); }},
      {"an entry outside the block", [](std::vector<uint8_t>& b) { Patch(b, 16, uint32_t(b.size())); }},
      {"an entry without its animation", [](std::vector<uint8_t>& b) { Patch(b, 16, 0); }},
      {"an entry naming a key list", [](std::vector<uint8_t>& b) { Patch(b, 16, 52); }},
      {"a channel outside the block", [](std::vector<uint8_t>& b) { Patch(b, 44, uint32_t(b.size()) - 2); }},
      {"a rotation where the translation goes", [](std::vector<uint8_t>& b) { Patch(b, 48, WordAt(b, 44)); }},
      {"a key list where the joint list goes", [](std::vector<uint8_t>& b) { Patch(b, 36, 52); }},
      {"more entries than the block holds", [](std::vector<uint8_t>& b) { PatchHalf(b, 8, 0xFFFF); }},
      {"an unknown class", [](std::vector<uint8_t>& b) { Patch(b, 76, uint32_t(HashClassName("Nobody"))); }},
  };
  // Raw channels store every key, so a changed key count in the list disagrees with the channel.
  const std::vector<uint8_t> good =
      tools::WriteAnimationBank({Turning(Crc("walk"), {"j0"}, 3, 0.5f, 0.1f)}, tools::ChannelForm::kRaw);
  // The cases patch fixed offsets, so a change in the writer's layout must stop the test here
  // rather than spoil the wrong field.
  ASSERT_EQ(WordAt(good, 32), 52u);
  ASSERT_EQ(WordAt(good, 44), 76u);
  // The unspoiled bank has to load; otherwise the refusals below would prove nothing.
  EXPECT_NE(LoadBank(good), nullptr);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    EXPECT_EQ(LoadBank(bytes), nullptr) << c.what;
  }
  // A vector channel's axis that names a second animation, whose translation names that vector
  // channel back while its axes still hold offsets: refused before the second one is restored.
  std::vector<uint8_t> two = tools::WriteAnimationBank(
      {Turning(1, {"j0"}, 3, 0.5f, 0.1f), Turning(2, {"j0"}, 3, 0.2f, 0.3f)}, tools::ChannelForm::kRaw);
  // With two entries, the second one's CRC is at 20 and its data offset at 24. Word 48 can no
  // longer be read as in the small bank's layout by accident: it is taken as an offset and
  // followed by the patches below.
  const uint32_t vector = WordAt(two, 48), second = WordAt(two, 24);
  // The first axis offset follows the channel's class word, hence + 4. A data record keeps its
  // first translation offset at + 28, just as 48 is 20 + 28 in a bank of one.
  Patch(two, vector + 4, second);
  Patch(two, second + 28, vector);
  EXPECT_EQ(LoadBank(two), nullptr);
  EXPECT_EQ(AnimationBank::Load(nullptr, 100), nullptr);
  // Eight bytes end before the entry count at offset 8, so not even the bank's header is complete.
  std::vector<uint8_t> shortBank(good.begin(), good.begin() + 8);
  EXPECT_EQ(LoadBank(shortBank), nullptr);
}

// Random motions of a 20-joint skeleton, written raw and written compressed: every codec the
// encoders choose reproduces the raw pose within its tolerance at and between the keys.
TEST_F(Animations, CompressedBanksMatchRawOnesWithinTolerance) {
  // The fixed seed repeats the same motion on each run, so a failing joint and time can be
  // reproduced.
  std::mt19937 random(116);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const int joints = 20, keys = 31;
  tools::AnimationDesc animation;
  animation.crc = Crc("random");
  animation.duration = float(keys - 1) * kKeyTime;
  for (int k = 0; k < keys; ++k) animation.frames.push_back(uint16_t(k));
  for (int j = 0; j < joints; ++j) {
    tools::AnimJointDesc joint;
    const std::string name = std::string("j").append(std::to_string(j));
    joint.crc = Crc(name.c_str());
    // A mix of still or wobbling, turning about one axis and tumbling joints; steady, sliding
    // and jittering positions.
    const float ax = unit(random), ay = unit(random), az = unit(random);
    const float length = std::sqrt(ax * ax + ay * ay + az * az);
    for (int k = 0; k < keys; ++k) {
      const float t = float(k) / float(keys - 1);
      tools::RotationKey q{};
      switch (j % 3) {
        case 0: {
          // Still, or wobbling about the rest pose.
          const float wobble = j == 0 ? 0.0f : 0.3f;
          // Before scaling, x, y and z stay within 0.3 while w is 1, so w remains the largest
          // component at every key. Joint 0 has no wobble and yields the identity throughout,
          // which a constant can hold.
          q = {wobble * std::sin(5.0f * t), wobble * 0.5f * std::cos(3.0f * t), wobble * t, 1.0f};
          const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + 1.0f);
          for (float& c : q) c /= n;
          break;
        }
        case 1: {
          // The axis is fixed per joint and only the angle grows with the key, which is the case
          // for the single-axis form.
          const float s = std::sin(0.8f * t * float(j)), c = std::cos(0.8f * t * float(j));
          q = {ax / length * s, ay / length * s, az / length * s, c};
          break;
        }
        default: {
          // Each key draws a new direction, so neighbouring keys are unrelated and the largest
          // component keeps changing.
          q = {unit(random), unit(random), unit(random), unit(random)};
          const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
          for (float& c : q) c /= n;
        }
      }
      joint.rotation.push_back(q);
      // Odd joints hold x at 0.3, even ones slide evenly from 0.3 to 1.3; these feed the constant
      // and the linear axis forms.
      const float x = j % 2 ? 0.3f : 0.3f + t;
      // Only joints 3, 7, 11 and so on jitter in y, since the comparison gives a factor of 1 or 0.
      // The z curve is a parabola, which neither a constant nor a line can follow.
      joint.translation.emplace_back(x, 0.5f * unit(random) * float(j % 4 == 3), 2.0f * t * t);
    }
    animation.joints.push_back(joint);
  }
  std::vector<tools::SkeletonJointDesc> skeleton = Chain(joints);
  const SkeletonData* data = testskeleton::Load(skeleton);
  AnimationBank* raw = LoadBank(tools::WriteAnimationBank({animation}, tools::ChannelForm::kRaw));
  const std::vector<uint8_t> compressedBytes = tools::WriteAnimationBank({animation});
  AnimationBank* compressed = LoadBank(compressedBytes);
  ASSERT_TRUE(data && raw && compressed);
  EXPECT_LT(compressedBytes.size(), tools::WriteAnimationBank({animation}, tools::ChannelForm::kRaw).size());
  // The forms the encoders chose.
  std::set<std::string> forms;
  const AnimationData* stored = compressed->GetData(0);
  for (uint32_t pair = 0; pair < stored->GetPairCount(); ++pair) {
    auto* rotation = const_cast<Evaluator*>(stored->GetRotation(pair));
    forms.insert(rotation->ClassName());
    auto* translation = const_cast<Evaluator*>(stored->GetTranslation(pair));
    // The cast yields null for a translation of another class, so only vector channels contribute
    // their three axes' forms.
    if (const F3Channel* vector = translation->As<F3Channel>()) {
      for (int i = 0; i < 3; ++i) forms.insert(const_cast<Evaluator*>(vector->Axis(i))->ClassName());
    }
  }
  for (const char* form : {"F4Constant", "F4SingleAxis", "F1Constant", "F1Linear", "F1Quant16"})
    EXPECT_EQ(forms.count(std::string("Dornal::Character::") + form), 1u) << form;
  // Wobbling joints are packed; tumbling ones, whose largest component changes, stay raw.
  for (const char* form : {"F4StoreXYZ", "F4Channel"})
    EXPECT_EQ(forms.count(std::string("Dornal::Character::") + form), 1u) << form;

  Dornal::Resource::Pointer<Animation> a = Animation::Alloc(0, raw, data);
  Dornal::Resource::Pointer<Animation> b = Animation::Alloc(0, compressed, data);
  // Steps of 0.4 key land on a key at about every fifth sample and between keys otherwise, so
  // interpolation is compared too.
  for (float time = 0.0f; time <= animation.duration; time += 0.4f * kKeyTime) {
    float p[PoseBuffer::kFloats], q[PoseBuffer::kFloats];
    a->EvalSQT(time, p, nullptr);
    b->EvalSQT(time, q, nullptr);
    for (int j = 0; j < joints; ++j) {
      const float* r = Joint(p, j);
      const float* c = Joint(q, j);
      const float dot = r[4] * c[4] + r[5] * c[5] + r[6] * c[6] + r[7] * c[7];
      // A quaternion and its negative are the same rotation, hence the absolute value. For unit
      // quaternions the dot product is the cosine of half the angle between them, so 2e-5 allows
      // about 0.013 radians.
      EXPECT_NEAR(std::fabs(dot), 1.0f, 2e-5f) << "joint " << j << " at " << time;
      for (int i = 8; i < 12; ++i) EXPECT_NEAR(r[i], c[i], 0.0011f) << "joint " << j << " at " << time;
    }
  }
}

}  // namespace
