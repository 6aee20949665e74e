// Arbitrary bytes as an animation bank block: loading must refuse what does not fit and never
// read or write outside the block; every animation of a bank that loads is bound to a skeleton
// and evaluated before, at, between and after its keys.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "character/animation.h"
#include "character/animationbank.h"
#include "character/keylist.h"
#include "character/posebuffer.h"
#include "character/skeletondata.h"
#include "corelib/crc32.h"
#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "writers/animbank.h"
#include "writers/skeleton.h"

namespace {

constexpr int kJoints = 8;

std::string JointName(int joint) { return std::string("j").append(std::to_string(joint)); }

// The skeleton every animation is bound to: joints j0 .. j7 in a chain.
const Dornal::Character::SkeletonData* Skeleton() {
  static const Dornal::Character::SkeletonData* s_data = [] {
    std::vector<tools::SkeletonJointDesc> joints;
    for (int i = 0; i < kJoints; ++i) {
      tools::SkeletonJointDesc joint;
      joint.name = JointName(i);
      joint.skin.GetSlot(0);
      joint.parent = i - 1;
      joints.push_back(joint);
    }
    const std::vector<uint8_t> bytes = tools::WriteSkeleton(joints, tools::ChannelForm::kCompressed);
    void* block = ZNK_alloc(ZNK_LABEL, bytes.size(), 0);
    std::memcpy(block, bytes.data(), bytes.size());
    return Dornal::Character::SkeletonData::Load(block, int(bytes.size()));
  }();
  return s_data;
}

tools::RotationKey Normalised(float x, float y, float z, float w) {
  const float n = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / n, y / n, z / n, w / n};
}

// Joints whose motions the encoders turn into each codec: a still joint, a turn about one axis,
// wobbles about rotations whose largest component is w, x, y or z, a tumble that stays raw; still,
// sliding, curving and finely jittering positions.
tools::AnimationDesc EveryCodec(uint32_t crc, int keys) {
  tools::AnimationDesc animation;
  animation.crc = crc;
  animation.duration = float(keys - 1) * Dornal::Character::kKeyTime;
  for (int k = 0; k < keys; ++k) animation.frames.push_back(uint16_t(k));
  for (int j = 0; j < 8; ++j) {
    tools::AnimJointDesc joint;
    joint.crc = Qel::CRC32::CalcString(JointName(j).c_str());
    for (int k = 0; k < keys; ++k) {
      const float t = float(k) / float(keys - 1), wobble = 0.1f * std::sin(7.0f * t);
      switch (j) {
        case 0:
          joint.rotation.push_back({0.0f, 0.0f, 0.0f, 1.0f});
          break;
        case 1:
          joint.rotation.push_back({0.0f, std::sin(t), 0.0f, std::cos(t)});
          break;
        case 2:
          joint.rotation.push_back(Normalised(wobble, 0.2f, 0.1f, 1.0f));
          break;
        case 3:
          joint.rotation.push_back(Normalised(1.0f, wobble, 0.2f, 0.1f));
          break;
        case 4:
          joint.rotation.push_back(Normalised(0.1f, 1.0f, wobble, 0.2f));
          break;
        case 5:
          joint.rotation.push_back(Normalised(0.2f + wobble, 0.1f, 1.0f, 0.3f));
          break;
        default:
          joint.rotation.push_back(Normalised(std::sin(9.0f * t), std::cos(5.0f * t), t - 0.5f, 0.3f));
          break;
      }
      const float jitter = float((k * 7919) % 300) * 0.004f;
      if (j == 7) {
        joint.translation.emplace_back(0.5f, 0.25f, 0.125f);
      } else {
        joint.translation.emplace_back(j % 2 ? 1.0f : t, float(j) * t * t, j > 3 ? jitter : 0.0f);
      }
    }
    animation.joints.push_back(joint);
  }
  return animation;
}

// The stored-only forms: a rotation of the smallest three components, cubic position axes.
std::vector<uint8_t> StoredOnlyForms() {
  tools::AnimationDesc animation;
  animation.crc = Qel::CRC32::CalcString("stored");
  animation.duration = 2.0f * Dornal::Character::kKeyTime;
  animation.frames = {0, 1, 2};
  const tools::OwnedChannel rotation =
      tools::MakeF4Smallest3({30000, 20000, 10000, 65535},
                             {3u << 30 | 600u << 20 | 500u << 10 | 400u, 0u << 30 | 700u << 20 | 300u << 10 | 900u,
                              2u << 30 | 512u << 20 | 512u << 10 | 512u});
  const tools::OwnedChannel axes[3] = {tools::MakeF1Cubic(1.0f, -2.0f, 0.5f, 3.0f),
                                       tools::MakeF1Cubic(0.0f, 0.0f, 0.0f, 1.0f),
                                       tools::MakeF1Cubic(0.0f, 1.0f, 0.0f, 0.0f)};
  tools::AnimJointDesc joint;
  joint.crc = Qel::CRC32::CalcString(JointName(2).c_str());
  joint.rotationChannel = rotation.get();
  for (int i = 0; i < 3; ++i) joint.translationAxes[i] = axes[i].get();
  animation.joints.push_back(joint);
  return tools::WriteAnimationBank({animation});
}

}  // namespace

// Seeds: a bank of two animations compressed into every codec the encoders choose, the same bank
// raw, and a bank of the stored-only forms.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const std::vector<tools::AnimationDesc> animations = {EveryCodec(Qel::CRC32::CalcString("walk"), 31),
                                                        EveryCodec(0x80000001u, 5)};
  fuzzseeds::Write(folder, "compressed", tools::WriteAnimationBank(animations));
  fuzzseeds::Write(folder, "raw", tools::WriteAnimationBank(animations, tools::ChannelForm::kRaw));
  fuzzseeds::Write(folder, "stored", StoredOnlyForms());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const Dornal::Character::SkeletonData* skeleton = Skeleton();
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size ? size : 1, 0));
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  if (const Dornal::Character::AnimationBank* bank = Dornal::Character::AnimationBank::Load(block, uint32_t(size))) {
    fuzzseeds::PassedFirstCheck();
    bank->Find(Qel::CRC32::CalcString("walk"));
    for (unsigned i = 0; i < bank->GetCount(); ++i) {
      auto animation = Dornal::Character::Animation::Alloc(i, bank, skeleton);
      if (!animation) continue;
      static float pose[Dornal::Character::PoseBuffer::kFloats];
      const float duration = animation->GetDuration();
      for (float time : {-1.0f, 0.0f, 0.3f * duration, duration, duration + 1.0f})
        animation->EvalSQT(time, pose, nullptr);
      // Every pair, also of joints the skeleton lacks, at every key.
      const Dornal::Character::AnimationData* stored = animation->GetData();
      for (uint32_t key = 0; key < stored->GetKeyList()->GetCount(); ++key) {
        Dornal::Character::Evaluator::Timestamp at;
        stored->GetKeyList()->Get(stored->GetKeyList()->Get(key), at);
        for (uint32_t pair = 0; pair < stored->GetPairCount(); ++pair) {
          stored->GetRotation(pair)->Evaluate(at, pose);
          stored->GetTranslation(pair)->Evaluate(at, pose + 4);
        }
      }
    }
  }
  ZNK_free(block);
  return 0;
}
