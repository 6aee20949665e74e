// Plans per second of a ten-way-point run at full detail (path, speed profile, special clips,
// footsteps and tasks), beside building and rounding the path alone.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <span>
#include <vector>

#include "anim/highresmotionplanning.h"
#include "anim/locomotionbank.h"
#include "anim/pathrepresentation.h"
#include "anim/soldieranimationcontroller.h"
#include "anim/taskfactory.h"
#include "character/animationbank.h"
#include "character/skeletondata.h"
#include "character/state.h"
#include "system/alloc.h"
#include "testing/locomotionclips.h"
#include "testing/low_memory.h"
#include "writers/locomotionpackage.h"
#include "writers/skeleton.h"

namespace {

// A soldier skeleton, the locomotion package with a clip for every row of the bank's table, and
// a soldier animation controller whose Init loads the bank.
struct World {
  // The order matters: mallocinit comes before the rest of the setup, and the bank, the state and
  // the task factories are in place before the controller's Init.
  World() {
    mallocinit();
    std::vector<tools::SkeletonJointDesc> joints;
    for (const char* name :
         {"character_root", "JO_pelvis", "JO_ball_L", "JO_ball_R", "JO_lumbar1", "JO_thoracic", "JO_aim"}) {
      tools::SkeletonJointDesc joint;
      joint.name = name;
      joint.skin.GetSlot(0);
      // Each joint hangs from the one before it, read from the list's size before the push:
      // JO_pelvis gets parent 0, character_root gets -1.
      joint.parent = joints.empty() ? -1 : int(joints.size()) - 1;
      joints.push_back(joint);
    }
    skeletonBlock = tools::LowCopy(tools::WriteSkeleton(joints));
    data = Dornal::Character::SkeletonData::Load(skeletonBlock.data(), int(skeletonBlock.size()));
    const tools::LocomotionTableClips table = tools::TableLocomotionClips();
    std::vector<tools::LocomotionClipDesc> clips = tools::StandardLocomotionClips();
    clips.insert(clips.end(), table.clips.begin(), table.clips.end());
    package = tools::WriteLocomotionPackage(clips);
    bankBlock = tools::LowCopy(package.bank);
    Dornal::Character::AnimationBank::g_pBank =
        Dornal::Character::AnimationBank::Load(bankBlock.data(), uint32_t(bankBlock.size()));
    // The state is loaded from the package's own buffer, so the package is kept as a member rather
    // than a local of the constructor.
    state = Dornal::Character::State::Load(package.state.data(), int32_t(package.state.size()), "Locomotion");
    // Each pair ties a clip's id to the index of its substate in the state just loaded.
    for (const auto& [id, index] : table.registered)
      Dornal::Anim::Pose::TaskFactory::Instance()->RegisterFactory(LocomotionBank::GetPackageCRC(), id,
                                                                   state->GetSubstate(unsigned(index)));
    controller = std::make_unique<SoldierAnimationController>();
    controller->Init(*data);
    controller->GetChoreographer().AddNullTask(nullptr, true);
  }

  // Members are destroyed in reverse order, so the controller goes first, then the state, and the
  // package whose buffer the state was loaded from only after both.
  std::span<u8> skeletonBlock, bankBlock;
  tools::LocomotionPackage package;
  Dornal::Character::SkeletonData* data = nullptr;
  Dornal::Character::StateHandle state;
  std::unique_ptr<SoldierAnimationController> controller;
};

// Built on the first call and then shared, so that the repeated calls of a benchmark function do
// not load everything again.
World& TheWorld() {
  static World world;
  return world;
}

// A zig-zag of ten way points, 6 units apart, turning 60 degrees left and right in turn.
std::vector<CVector3> Route() {
  std::vector<CVector3> points;
  CVector3 at(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 10; ++i) {
    points.push_back(at);
    // Each leg is 6 long, as 5.196 squared plus 3 squared is 36, and lies 60 degrees to one side
    // of the y axis. The points go (0, 0), (-5.196, 3), (0, 6) and so on to (-5.196, 27).
    at = CVector3(at.x + (i % 2 ? 5.196f : -5.196f), at.y + 3.0f, 0.0f);
  }
  return points;
}

void BM_HighResPlan(benchmark::State& state) {
  World& world = TheWorld();
  const std::vector<CVector3> route = Route();
  StartWayPoint start(route.front());
  start.SetOrientationAndCorePose(0.0f, 722);
  const EndWayPoint end(route.back());
  // The planner takes a list of plain pointers; this vector owns the way points behind them and
  // has to outlive the loop.
  std::vector<std::unique_ptr<MiddleWayPoint>> owned;
  std::list<MiddleWayPoint*> middles;
  // The first and last points are left out, as they are the start and end way points: eight of the
  // ten remain.
  for (size_t i = 1; i + 1 < route.size(); ++i) {
    owned.push_back(std::make_unique<MiddleWayPoint>(route[i]));
    middles.push_back(owned.back().get());
  }
  for (auto _ : state) {
    // A new planner for every iteration, so each one plans from nothing; its construction and
    // destruction are part of the measured time.
    HighResMotionPlanning planner;
    planner.Init(nullptr, start, middles, end, *world.controller);
    benchmark::DoNotOptimize(planner.GetTaskList().GetCount());
  }
}
BENCHMARK(BM_HighResPlan);

void BM_PathOnly(benchmark::State& state) {
  // The result is not needed, but the call is: it makes sure mallocinit and the rest of the setup
  // have run when this benchmark is picked alone.
  TheWorld();
  const std::vector<CVector3> route = Route();
  StartWayPoint start(route.front());
  start.SetOrientationAndCorePose(0.0f, 722);
  const EndWayPoint end(route.back());
  for (auto _ : state) {
    // The path starts empty each time, so the smoothing works on fresh straight legs and not on a
    // path it has already rounded.
    PathRepresentation path;
    // Ten points give nine straight legs, the first and last included. They must all be added
    // before SmoothPath, which works on the path as a whole.
    for (size_t i = 1; i < route.size(); ++i)
      path.AddPrimitive(
          new LinearPathPrimitive(CVector2(route[i - 1].x, route[i - 1].y), CVector2(route[i].x, route[i].y)));
    path.SmoothPath(start, end);
    benchmark::DoNotOptimize(path.GetLength());
  }
}
BENCHMARK(BM_PathOnly);

}  // namespace

BENCHMARK_MAIN();
