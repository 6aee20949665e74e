// Arbitrary bytes as an animation state block: loading must refuse what does not fit and never
// read or write outside the block; every sub-state of a state that loads builds its task tree,
// which is evaluated for a few steps, with and without a pose, over a small skeleton and bank.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/pose/choreographer.h"
#include "anim/pose/task.h"
#include "anim/rtrmotiongraph.h"
#include "anim/taskfactory.h"
#include "character/animationbank.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "character/state.h"
#include "corelib/crc32.h"
#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "writers/animbank.h"
#include "writers/animstate.h"
#include "writers/skeleton.h"

namespace {

// Turns each fuzz input into a loaded state, then asks the task factory for one task per sub-state
// and steps it. The skeleton, the "walk" bank, the client and the choreographer are built on the
// first input and shared by the later ones, while states, task factory and motion graph are torn
// down after each input. Seeds are built separately through the writers, and their animations name
// "walk" by the same checksum the bank uses.
uint32_t Crc(const char* name) { return Qel::CRC32::CalcString(name); }

// Memory below 4 GiB holding the bytes, for the level's data blocks.
void* Placed(const std::vector<uint8_t>& bytes) {
  // Both callers pass a vector local to World's constructor, so the loaders get a copy that stays
  // allocated after that vector is gone.
  void* block = ZNK_alloc(ZNK_LABEL, bytes.size(), 0);
  std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

// Answers with constants and drops what the setters are given. The null skeleton here is separate
// from the one World hands to the choreographer through SetSkeleton.
class Client : public Dornal::Anim::Pose::ChoreographerClient {
 public:
  Dornal::Character::Skeleton* GetSkeleton() override { return nullptr; }
  void GetPosition(CVector3& out) const override { out = CVector3(0.0f, 0.0f, 0.0f); }
  float GetOrientation() const override { return 0.0f; }
  void SetPosition(const CVector3&) override {}
  void SetOrientation(float) override {}
  void GetTMLocalToWorld(CMatrix& out) const override { out.GetSlot(0); }
  float GetValue(const char*) const override { return 0.0f; }
  int32_t EvaluateScript(const char*, unsigned, const char*) override { return 0; }
  // Cycles through values that pick every operand and none.
  float EvaluateExpr(LuaScript&, const char*) override { return float(m_calls++ % 5) - 1.0f; }

  // Calls 0 to 4 give -1, 0, 1, 2 and 3, and call 5 gives -1 again. The count carries over from
  // one input to the next, because the client lives in the shared World.
  int m_calls = 0;
};

// A two-joint skeleton and a level bank holding "walk" (1 second).
struct World {
  World() {
    std::vector<tools::SkeletonJointDesc> joints(2);
    joints[0].name = "root";
    joints[0].skin.GetSlot(0);
    joints[1].name = "spine";
    joints[1].skin.GetSlot(0);
    joints[1].parent = 0;
    const std::vector<uint8_t> skeletonBytes = tools::WriteSkeleton(joints);
    skeleton.Bind(Dornal::Character::SkeletonData::Load(Placed(skeletonBytes), int(skeletonBytes.size())));
    tools::AnimationDesc walk;
    walk.crc = Crc("walk");
    walk.duration = 1.0f;
    tools::AnimJointDesc root;
    root.crc = Crc("root");
    // The bound is inclusive, which makes 31 keys: frame 15 puts the root at x 0.5 and frame 30 at
    // 1.0.
    for (uint16_t frame = 0; frame <= 30; ++frame) {
      walk.frames.push_back(frame);
      root.rotation.push_back({0.0f, 0.0f, 0.0f, 1.0f});
      root.translation.emplace_back(float(frame) / 30.0f, 0.0f, 0.0f);
    }
    // Only the root has a track; the spine joint has none in this bank.
    walk.joints = {root};
    const std::vector<uint8_t> bankBytes = tools::WriteAnimationBank({walk});
    Dornal::Character::AnimationBank::g_pBank =
        Dornal::Character::AnimationBank::Load(Placed(bankBytes), uint32_t(bankBytes.size()));
    choreographer.SetSkeleton(&skeleton);
  }

  Client client;
  Dornal::Character::Skeleton skeleton;
  Dornal::Anim::Pose::Choreographer choreographer{&client};
};

World& TheWorld() {
  // Built on the first call and never deleted, so no destructor runs for it at exit.
  static World* s_world = new World;
  return *s_world;
}

// Every kind of record: events of both kinds the system reads, a shared child, messages in a
// sequence, random, selection and the blends; transitions and a bank of its own.
std::vector<uint8_t> EveryRecord() {
  using tools::StateAnimation;
  using tools::StateCompound;
  using tools::StateOperator;
  const uint32_t walk = Crc("walk");
  auto shared = StateAnimation(walk, 1, 3, {{0, 0xC811, 4}, {15, 0xC900, 0x10002, 7}, {30, 0xC811, 5}});
  // The same node is listed twice here and once more under the matrix blend, which gives the
  // writer a child with several parents.
  auto sequence =
      StateCompound(StateOperator::kSequence, {{StateAnimation(walk)}, {tools::StateMessage()}, {shared}, {shared}});
  auto random = StateCompound(StateOperator::kRandom, {{sequence, 2}, {StateAnimation(walk, 0, 0), 1}});
  auto selection = StateCompound(StateOperator::kSelection, {{random}, {StateAnimation(walk)}}, {"speed"});
  auto matrix = StateCompound(
      StateOperator::kMatrixBlend,
      {{StateAnimation(walk), 0, 0.0f, 0.0f}, {shared, 0, 1.0f, 0.0f}, {selection, 0, 0.0f, 1.0f}}, {"x", "y"});
  // Names the three children by index; they sit at (0, 0), (1, 0) and (0, 1).
  matrix->triangles = {{0, 1, 2}};
  // The deepest nesting of the seed: linear, matrix, selection, random, sequence, then the
  // animations.
  auto linear = StateCompound(StateOperator::kLinearBlendEx, {{matrix}, {StateAnimation(walk)}}, {"a", "b", "0.5"});
  linear->elements = {{0.0f, 1.0f}, {1.0f, 2.0f}};
  auto phased = StateCompound(StateOperator::kPhaseMatched, {{StateAnimation(walk)}, {StateAnimation(walk)}}, {"v"});
  phased->elements = {{0.0f, 1.0f}, {1.0f, 0.5f}};
  auto held = StateAnimation(walk, 1, 1, {{3, 0xC813, 0}});
  tools::AnimationDesc clip;
  clip.crc = Crc("clip");
  clip.frames = {0};
  return tools::WriteAnimationState({{{"Linear", linear}, {"Phased", phased}, {"Held", held}, {"Select", selection}},
                                     {{1, 2, Crc("Linear")}, {2, 1, Crc("Held")}},
                                     tools::WriteAnimationBank({clip})});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "every_record", EveryRecord());
  fuzzseeds::Write(folder, "plain",
                   tools::WriteAnimationState({{{"Idle", tools::StateAnimation(Crc("walk"))}}, {}, {}}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An input of exactly 65536 bytes still runs.
  if (size > (1u << 16)) return 0;
  World& world = TheWorld();
  // Declared outside the inner block, so it outlasts the state, the tasks and the three teardown
  // calls at the end.
  const Dornal::Anim::Pose::Choreographer::Scope current(&world.choreographer);
  {
    // The inner block ends the handle's life before UnloadAll runs.
    Dornal::Character::StateHandle state = Dornal::Character::State::Load(data, int32_t(size), "anims/fuzz.abc");
    if (state) {
      fuzzseeds::PassedFirstCheck();
      Dornal::Character::State::Load("fuzz");
      for (unsigned i = 0; i < state->GetSubstateCount(); ++i) {
        state->GetSubstateIndex(state->GetSubstate(i)->GetName());
        auto task =
            Dornal::Anim::Pose::TaskFactory::Instance()->CreateTask(state->GetId(), state->GetSubstate(i)->GetId());
        // A sub-state without a task is skipped, not treated as a failure.
        if (!task) continue;
        static Dornal::Character::PoseBuffer pose;
        // Steps 0 and 2 pass no pose, steps 1 and 3 pass the buffer. Four steps of 0.3 add up to
        // 1.2, more than the 1.0 duration of "walk".
        for (int step = 0; step < 4; ++step) task->Evaluate(0.3f, step % 2 ? pose.Data() : nullptr);
        task->EvalSpecificPose(0.8f, 0.2f, pose.Data(), nullptr, nullptr);
        task->Busy();
        task->GetAnimDuration();
        task->Clone();
      }
    }
  }
  Dornal::Character::State::UnloadAll();
  Dornal::Anim::Pose::TaskFactory::Shutdown();
  RTRMotionGraph::Shutdown();
  return 0;
}
