// Poses per second of a 60-joint, 2-second animation evaluated with each family of channel
// codecs, beside the same motions kept in raw channels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "character/animation.h"
#include "character/animationbank.h"
#include "character/keylist.h"
#include "character/posebuffer.h"
#include "character/skeletondata.h"
#include "corelib/crc32.h"
#include "testing/low_memory.h"
#include "writers/animbank.h"
#include "writers/skeleton.h"

namespace {

using Dornal::Character::kKeyTime;

constexpr int kJoints = 60;
// 61 keys bound 60 intervals, which is why the times below divide or multiply by kKeys - 1.
constexpr int kKeys = 61;  // 2 seconds at 30 keys per second

std::string Name(int joint) { return "JO_" + std::to_string(joint); }

// Scales a quaternion to unit length. The length must not be zero; the callers here pass w = 1,
// which keeps it at 1 or more.
tools::RotationKey Normalised(float x, float y, float z, float w) {
  const float n = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / n, y / n, z / n, w / n};
}

enum class Family { kRaw, kConstant, kSingleAxis, kPacked, kSmallest3 };

// The motion of one joint at key k that the encoders keep in the family's codecs.
tools::RotationKey Rotation(Family family, int joint, int k) {
  // t runs from 0 at the first key to 1 at the last; the phase shifts each joint by 0.1 so that
  // the joints do not all move alike.
  const float t = float(k) / float(kKeys - 1), phase = 0.1f * float(joint);
  switch (family) {
    // The key number plays no part, so all 61 keys of the joint are equal.
    case Family::kConstant: return Normalised(0.1f, 0.2f, 0.3f, 1.0f);
    // Only y and w are ever non-zero, and the squares of sine and cosine add up to 1, so this
    // needs no normalising.
    case Family::kSingleAxis: return {0.0f, std::sin(t + phase), 0.0f, std::cos(t + phase)};
    // kRaw, kPacked and kSmallest3 share this motion on all three axes. The raw and the packed
    // case therefore differ only in the form the bank is written in.
    default: return Normalised(0.2f * std::sin(3.0f * t + phase), 0.1f * std::cos(2.0f * t), 0.3f * t, 1.0f);
  }
}

// The constant and single-axis families keep a fixed offset, so their translation adds no moving
// channel. For the others all three components depend on the joint or the key: joint 10 at the
// last key gets about (0.1, 0.3, 0.052).
CVector3 Translation(Family family, int joint, int k) {
  if (family == Family::kConstant || family == Family::kSingleAxis) return CVector3(0.0f, 0.0f, 0.1f);
  const float t = float(k) / float(kKeys - 1);
  return CVector3(0.01f * float(joint), 0.3f * t * t, 0.1f + 0.05f * std::sin(5.0f * t));
}

struct Fixture {
  // Joint descriptions hold plain pointers to these channels, so they have to live at least until
  // the bank is written.
  std::vector<tools::OwnedChannel> stored;  // the stored-only forms, written as they are
  Dornal::Character::SkeletonData* skeleton = nullptr;
  Dornal::Character::AnimationBank* bank = nullptr;
  Dornal::Resource::Pointer<Dornal::Character::Animation> animation;

  explicit Fixture(Family family) {
    std::vector<tools::SkeletonJointDesc> joints;
    for (int i = 0; i < kJoints; ++i) {
      tools::SkeletonJointDesc joint;
      joint.name = Name(i);
      joint.skin.GetSlot(0);
      // The joints form a single chain: joint 0 has parent -1 and joint 59 has parent 58.
      joint.parent = i - 1;
      joints.push_back(joint);
    }
    std::span<u8> skeletonBlock = tools::LowCopy(tools::WriteSkeleton(joints));
    skeleton = Dornal::Character::SkeletonData::Load(skeletonBlock.data(), int(skeletonBlock.size()));

    tools::AnimationDesc desc;
    desc.crc = Qel::CRC32::CalcString("bench");
    desc.duration = float(kKeys - 1) * kKeyTime;
    for (int k = 0; k < kKeys; ++k) desc.frames.push_back(uint16_t(k));
    for (int j = 0; j < kJoints; ++j) {
      tools::AnimJointDesc joint;
      // The same name function labels the skeleton's joints, so the animation's joints carry
      // matching names.
      joint.crc = Qel::CRC32::CalcString(Name(j).c_str());
      for (int k = 0; k < kKeys; ++k) {
        joint.rotation.push_back(Rotation(family, j, k));
        joint.translation.push_back(Translation(family, j, k));
      }
      if (family == Family::kSmallest3) {
        // w dropped in every key, the others coded around the middle.
        std::vector<uint32_t> words;
        // Bits 30 and 31 hold 3, and below them lie three 10-bit fields. The first runs from 400
        // to 460 over the keys, the others stay at 500 and 600, all under the limit of 1023. Key 0
        // gives 0xD907D258.
        for (int k = 0; k < kKeys; ++k) words.push_back(3u << 30 | uint32_t(400 + k) << 20 | 500u << 10 | 600u);
        stored.push_back(tools::MakeF4Smallest3({20000, 20000, 20000, 65535}, words));
        joint.rotationChannel = stored.back().get();
      }
      desc.joints.push_back(joint);
    }
    const tools::ChannelForm form = family == Family::kRaw ? tools::ChannelForm::kRaw : tools::ChannelForm::kCompressed;
    std::span<u8> bankBlock = tools::LowCopy(tools::WriteAnimationBank({desc}, form));
    bank = Dornal::Character::AnimationBank::Load(bankBlock.data(), uint32_t(bankBlock.size()));
    animation = Dornal::Character::Animation::Alloc(0, bank, skeleton);
  }
};

void BM_EvalSQT(benchmark::State& state, Family family) {
  // Built before the timed loop, so writing and loading the skeleton and bank are not in the
  // measured time.
  Fixture fixture(family);
  if (!fixture.animation) {
    state.SkipWithError("the animation did not load");
    return;
  }
  Dornal::Character::PoseBuffer pose;
  const float duration = fixture.animation->GetDuration();
  float time = 0.0f;
  for (auto _ : state) {
    fixture.animation->EvalSQT(time, pose.Data(), nullptr);
    benchmark::ClobberMemory();
    // The step is shorter than the thirtieth of a second between keys and no simple fraction of
    // it, so most evaluations fall between two keys. A pass over the 2 seconds takes about 146
    // poses before the time wraps to 0.
    time += 0.0137f;
    if (time > duration) time = 0.0f;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));  // poses per second
}
BENCHMARK_CAPTURE(BM_EvalSQT, RawReference, Family::kRaw);
BENCHMARK_CAPTURE(BM_EvalSQT, Constant, Family::kConstant);
BENCHMARK_CAPTURE(BM_EvalSQT, SingleAxis, Family::kSingleAxis);
BENCHMARK_CAPTURE(BM_EvalSQT, PackedAndQuantised, Family::kPacked);
BENCHMARK_CAPTURE(BM_EvalSQT, Smallest3, Family::kSmallest3);

}  // namespace

BENCHMARK_MAIN();
