// An 80-joint skeleton's pose turned into global and skinning matrices (SQTToGlobal, then
// GlobalToSkin), beside a plain loop of the same 160 matrix products into memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "character/charmath.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "testing/low_memory.h"
#include "writers/skeleton.h"

namespace {

constexpr int kJoints = 80;

// A branching body: every joint hangs from the one before or, every fourth, from joint 0.
std::vector<tools::SkeletonJointDesc> Body() {
  std::vector<tools::SkeletonJointDesc> joints;
  for (int i = 0; i < kJoints; ++i) {
    tools::SkeletonJointDesc joint;
    joint.name = "JO_" + std::to_string(i);
    joint.skin.GetSlot(0);
    joint.skin.SetPos(CVector3(0.0f, 0.0f, -0.1f * float(i)));
    joint.parent = i == 0 ? -1 : i % 4 == 0 ? 0 : i - 1;
    joint.stillTranslation = CVector3(0.01f * float(i), 0.0f, 0.1f);
    joint.stillRotation = {0.0f, 0.0f, std::sin(0.01f * float(i)), std::cos(0.01f * float(i))};
    joints.push_back(joint);
  }
  return joints;
}

struct Posed {
  std::span<u8> block = tools::LowCopy(tools::WriteSkeleton(Body()));
  Dornal::Character::SkeletonData* data = Dornal::Character::SkeletonData::Load(block.data(), int(block.size()));
  Dornal::Character::PoseBuffer pose;
  std::vector<CMatrix> global = std::vector<CMatrix>(kJoints);
  std::vector<CMatrix> skin = std::vector<CMatrix>(kJoints);

  Posed() { data->GetStillPose(pose.Data(), nullptr); }
};

void BM_SQTToGlobalThenGlobalToSkin(benchmark::State& state) {
  Posed posed;
  for (auto _ : state) {
    posed.data->SQTToGlobal(posed.pose.Data(), posed.global.data(), nullptr);
    posed.data->GlobalToSkin(posed.global.data(), posed.skin.data(), nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));  // skeletons per second
}
BENCHMARK(BM_SQTToGlobalThenGlobalToSkin);

// The same 80 hierarchy products and 80 skin products, as a plain loop over native matrices.
void BM_PlainMatrixProductReference(benchmark::State& state) {
  Posed posed;
  std::vector<CMatrix> local = posed.global;
  std::vector<CMatrix> skinMatrices(kJoints);
  for (int i = 0; i < kJoints; ++i) posed.data->GetJoint(unsigned(i)).GetSkinMatrix(skinMatrices[size_t(i)]);
  for (auto _ : state) {
    for (int i = 1; i < kJoints; ++i) {
      const int parent = posed.data->GetParent(unsigned(i));
      Dornal::Character::Math::Multiply(&posed.global[size_t(i)], &posed.global[size_t(parent)], &local[size_t(i)]);
    }
    for (int i = 0; i < kJoints; ++i)
      Dornal::Character::Math::Multiply(&posed.skin[size_t(i)], &posed.global[size_t(i)], &skinMatrices[size_t(i)]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlainMatrixProductReference);

}  // namespace

BENCHMARK_MAIN();
