// Animation states from written blocks: loading and names, the operation trees and the tasks
// they build, refused blocks, the task factory and the reflex table.
#include "character/state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "anim/pose/blend.h"
#include "anim/pose/message.h"
#include "anim/pose/playbacktask.h"
#include "anim/pose/sequencetask.h"
#include "anim/rtrmotiongraph.h"
#include "anim/taskfactory.h"
#include "animworld.h"
#include "character/animationbank.h"
#include "character/operation.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/filetypeanimationgraph.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/memorystreamfile.h"
#include "writers/animstate.h"
#include "writers/resourcestream.h"

namespace {

using animworld::Crc;
using animworld::kWalk;
using Dornal::Anim::Pose::PlaybackTask;
using Dornal::Anim::Pose::SequenceTask;
using Dornal::Anim::Pose::Task;
using Dornal::Anim::Pose::TaskFactory;
using Dornal::Character::State;
using Dornal::Character::StateHandle;
using tools::StateAnimation;
using tools::StateCompound;
using tools::StateDesc;
using tools::StateOperator;
using TaskPointer = Dornal::Resource::Pointer<Task>;

// Animation ids that tell the operands apart.
uint32_t Id(int i) { return 0x1000u + uint32_t(i); }

std::vector<tools::StateOperandDesc> Operands(int count, uint32_t weight = 0) {
  std::vector<tools::StateOperandDesc> operands;
  for (int i = 0; i < count; ++i) operands.push_back({StateAnimation(Id(i)), weight});
  return operands;
}

StateDesc OneSubstate(const char* name, tools::StateNodePtr root) { return {{{name, std::move(root)}}, {}, {}}; }

PlaybackTask* AsPlayback(const TaskPointer& task) { return dynamic_cast<PlaybackTask*>(task.get()); }

class States : public animworld::World {
 protected:
  void SetUp() override {
    World::SetUp();
    RTRMotionGraph::Init();
  }
  // A state takes its pairs out of the task factory when it goes away, so the states are unloaded
  // before the factory shuts down. The world, set up first, is torn down last.
  void TearDown() override {
    State::UnloadAll();
    TaskFactory::Shutdown();
    RTRMotionGraph::Shutdown();
    World::TearDown();
  }
  // The block stays in m_blocks: loading under the same address means the same block.
  StateHandle Load(const StateDesc& desc, const char* name) {
    m_blocks.push_back(tools::WriteAnimationState(desc));
    return State::Load(m_blocks.back().data(), int32_t(m_blocks.back().size()), name);
  }
  // The task of the state's only sub-state.
  TaskPointer Build(const tools::StateNodePtr& root) {
    // Without a name, the state's id comes from the block's bytes. The local handle ends with this
    // call, but the returned task holds the state itself. A block that fails to load fails the
    // test here, while one that loads and builds no task just gives an empty pointer.
    StateHandle state = Load(OneSubstate("only", root), nullptr);
    EXPECT_TRUE(state);
    return state ? state->GetSubstate(0)->AllocTask() : TaskPointer();
  }

  // Growing the outer vector moves the inner ones, and a moved vector keeps its heap storage, so
  // the addresses given to State::Load stay valid until the fixture is destroyed, after TearDown.
  std::vector<std::vector<uint8_t>> m_blocks;
};

// Finding a state by name ignores its directory, slash direction, extension and case. Its id,
// however, is the CRC of the base name in the case it was loaded with, so code that computes ids
// must keep that case.
TEST_F(States, AreFoundByBaseNameWhileIdsKeepTheNamesCase) {
  StateDesc desc{
      {{"Idle", StateAnimation(kWalk)}, {"Run", StateAnimation(kWalk)}, {"Idle", StateAnimation(kWalk)}}, {}, {}};
  StateHandle state = Load(desc, "anims/soldier.abc");
  ASSERT_TRUE(state);
  EXPECT_EQ(State::Load("ANIMS\\SOLDIER.ABC").get(), state.get());
  EXPECT_EQ(State::Load("soldier").get(), state.get());
  EXPECT_FALSE(State::Load("other"));
  EXPECT_EQ(state->GetId(), Crc("soldier"));
  EXPECT_TRUE(TaskFactory::Instance()->ControlExists(Crc("soldier"), Crc("Run")));
  EXPECT_FALSE(TaskFactory::Instance()->ControlExists(Crc("SOLDIER"), Crc("Run")));
  EXPECT_EQ(state->GetSubstateIndex("Run"), 1);
  EXPECT_EQ(state->GetSubstateIndex("Idle"), 2) << "a later sub-state of the same name replaces the index";
  EXPECT_EQ(state->GetSubstateIndex(""), 0);
  EXPECT_EQ(state->GetSubstateIndex(nullptr), 0);
  EXPECT_EQ(state->GetSubstateIndex("Walk"), -1);

  const auto& block = m_blocks.back();
  EXPECT_EQ(State::Load(block.data(), int32_t(block.size()), "other").get(), state.get()) << "loaded once per block";
  // Unloading drops the loader's references, so the name no longer finds the state, yet the handle
  // in this test keeps the object and its factory pairs alive. The pairs leave with the last
  // reference, not with the name.
  State::UnloadAll();
  EXPECT_FALSE(State::Load("soldier"));
  EXPECT_TRUE(TaskFactory::Instance()->ControlExists(Crc("soldier"), Crc("Run"))) << "still held here";
  state = nullptr;
  EXPECT_FALSE(TaskFactory::Instance()->ControlExists(Crc("soldier"), Crc("Run"))) << "the state took its pairs";
}

TEST_F(States, ATaskKeepsTheStateItReadsLoaded) {
  const std::vector<tools::StateEventDesc> events(3, {15, 0xC900, 0, 0});
  StateHandle state = Load(OneSubstate("Walk", StateAnimation(kWalk, 1, 1, events)), "kept");
  TaskPointer task = TaskFactory::Instance()->CreateTask(Crc("kept"), Crc("Walk"));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->GetState().get(), state.get());
  // With the handle and the loader's reference gone, the task holds the last one. Without it the
  // events read below would lie in freed memory. Dropping the task then destroys the state, and
  // its pair leaves the factory.
  state = nullptr;
  State::UnloadAll();
  task->EvalPose(1.0f, nullptr);  // its events lie in the state's block
  EXPECT_EQ(m_recorder.m_frames.size(), 3u);
  EXPECT_TRUE(TaskFactory::Instance()->ControlExists(Crc("kept"), Crc("Walk")));
  task = nullptr;
  EXPECT_FALSE(TaskFactory::Instance()->ControlExists(Crc("kept"), Crc("Walk")));
}

TEST_F(States, NamelessAndReusedBuffersGetStatesOfTheirOwn) {
  const StateHandle named = Load(OneSubstate("N", StateAnimation(kWalk)), "anims/named.abc");
  ASSERT_TRUE(named);
  const std::vector<uint8_t> a = tools::WriteAnimationState(OneSubstate("A", StateAnimation(kWalk)));
  const std::vector<uint8_t> b = tools::WriteAnimationState(OneSubstate("B", StateAnimation(kWalk)));
  std::vector<uint8_t> buffer(std::max(a.size(), b.size()));
  std::memcpy(buffer.data(), a.data(), a.size());
  StateHandle first = State::Load(buffer.data(), int32_t(a.size()), nullptr);
  // The second block is written over the first at the same address. An address alone therefore
  // cannot identify a block: the changed bytes must give a new state, while the first one lives
  // on.
  std::memcpy(buffer.data(), b.data(), b.size());
  StateHandle second = State::Load(buffer.data(), int32_t(b.size()), nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first->GetId(), second->GetId());
  // A nameless state's id is the CRC of its block with seed 0. It is computed from a here, since
  // the shared buffer holds b's bytes by now.
  EXPECT_EQ(first->GetId(), Qel::CRC32::CalcMem(a.data(), uint32_t(a.size()), 0));
  EXPECT_EQ(State::Load(buffer.data(), int32_t(b.size()), nullptr).get(), second.get());
  EXPECT_TRUE(TaskFactory::Instance()->ControlExists(first->GetId(), Crc("A")));
  EXPECT_TRUE(TaskFactory::Instance()->ControlExists(second->GetId(), Crc("B")));
  // The name maps hold the named state alone: no empty or missing name finds a nameless one.
  EXPECT_EQ(State::Load("named").get(), named.get());
  EXPECT_FALSE(State::Load(""));
  EXPECT_FALSE(State::Load(".abc"));
  std::memset(buffer.data(), 0, buffer.size());  // the stream reuses its buffer
  // Building still works after the buffer is zeroed because the state does not read the caller's
  // memory once it is loaded.
  EXPECT_TRUE(AsPlayback(TaskFactory::Instance()->CreateTask(second->GetId(), Crc("B"))));
}

TEST_F(States, TransitionsAndTheOwnBankAreRestored) {
  tools::AnimationDesc clip;
  clip.crc = Crc("clip");
  clip.duration = 0.0f;
  clip.frames = {0};
  StateDesc desc = OneSubstate("Turn", StateAnimation(kWalk));
  desc.transitions = {{3, 4, Crc("Turn")}, {5, 6, Crc("Other")}};
  desc.bank = tools::WriteAnimationBank({clip});
  StateHandle state = Load(desc, "turns.abc");
  ASSERT_TRUE(state);
  ASSERT_NE(state->GetBank(), nullptr);
  EXPECT_EQ(state->GetBank()->GetCount(), 1u);
  RTRMotionGraph::TransitionData found{};
  ASSERT_TRUE(RTRMotionGraph::Instance()->LookUpTransitionToDest(3, 4, found));
  EXPECT_EQ(found.substate, Crc("Turn"));
  EXPECT_EQ(found.state, Crc("turns"));
  // A second state offers another sub-state for 3 to 4. The graph keeps the first one, unlike the
  // task factory, where a later registration replaces the earlier. Pairs also have a direction, so
  // 4 to 3 stays unknown.
  desc.transitions = {{3, 4, Crc("Again")}};
  ASSERT_TRUE(Load(desc, "again.abc"));
  ASSERT_TRUE(RTRMotionGraph::Instance()->LookUpTransitionToDest(3, 4, found));
  EXPECT_EQ(found.substate, Crc("Turn")) << "the first registration of a pair stays";
  EXPECT_FALSE(RTRMotionGraph::Instance()->LookUpTransitionToDest(4, 3, found));
}

TEST_F(States, AnimationOperationsTakeTheirSizeAndDrawTheirPlayCount) {
  StateDesc desc;
  for (int events = 0; events <= 3; ++events)
    desc.substates.push_back({"e" + std::to_string(events),
                              StateAnimation(kWalk, 1, 1, std::vector<tools::StateEventDesc>(size_t(events)))});
  desc.substates.push_back({"twice", StateAnimation(kWalk, 2, 2)});
  desc.substates.push_back({"endless", StateAnimation(kWalk, 0, 0)});
  StateHandle state = Load(desc, "sizes");
  ASSERT_TRUE(state);
  // Up to two events fit in the 48 bytes that an operation takes anyway; the third adds 12 and
  // gives 60. The size can therefore not be taken as fixed.
  const uint32_t sizes[] = {48, 48, 48, 60};
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(state->GetSubstate(i)->GetRoot()->SizeOf(), sizes[i]) << i;
  // Equal bounds leave nothing to chance in the play count. Two plays last 4.0, so one play of
  // this clip counts as 2.0. A count of 0 means endless and is reported as 1.0e9.
  EXPECT_EQ(state->GetSubstate(4)->AllocTask()->GetAnimDuration(), 4.0f);
  EXPECT_EQ(state->GetSubstate(5)->AllocTask()->GetAnimDuration(), 1.0e9f);
}

TEST_F(States, RandomAndSelectionOperatorsPickTheirOperand) {
  std::srand(7);
  const int expected = std::rand() % 3;
  // Seeding again makes the build draw the same first number as the line above. This holds only
  // while loading and building make no other rand() call before the pick.
  std::srand(7);
  const TaskPointer picked = Build(StateCompound(StateOperator::kRandom, Operands(3, 0)));
  ASSERT_NE(AsPlayback(picked), nullptr);
  EXPECT_EQ(AsPlayback(picked)->GetAnimationId(), Id(expected)) << "all-zero weights pick by rand() mod count";

  auto weighted = Operands(3);
  weighted[1].weight = 5;
  EXPECT_EQ(AsPlayback(Build(StateCompound(StateOperator::kRandom, weighted)))->GetAnimationId(), Id(1));

  // The value counts operands from 1 and loses its fraction: 2.7 becomes 2 and picks index 1, and
  // 3.0 picks index 2. Values outside 1 to 3 fall back to index 0. That includes 1.0e30, which
  // does not fit an int and so must be checked before it is converted.
  const struct {
    float value;
    int operand;
  } selections[] = {{2.7f, 1}, {1.0f, 0}, {3.0f, 2}, {0.0f, 0}, {-3.0f, 0}, {4.0f, 0}, {1.0e30f, 0}};
  for (const auto& s : selections) {
    m_client.m_value = s.value;
    const TaskPointer task = Build(StateCompound(StateOperator::kSelection, Operands(3), {"x"}));
    ASSERT_NE(AsPlayback(task), nullptr);
    EXPECT_EQ(AsPlayback(task)->GetAnimationId(), Id(s.operand)) << s.value;
  }
}

TEST_F(States, SequenceOperatorsBuildSequencesWithTheirMessages) {
  TaskPointer single = Build(StateCompound(StateOperator::kSequence, Operands(1)));
  ASSERT_NE(AsPlayback(single), nullptr) << "one operand gives its own task, not a sequence";

  auto operands = Operands(3);
  // A message takes a place in the sequence like the other operands, so the count stays 3. It is
  // linked to the task just before it, here task 0.
  operands[1].child = tools::StateMessage();
  TaskPointer built = Build(StateCompound(StateOperator::kSequence, operands));
  auto* sequence = dynamic_cast<SequenceTask*>(built.get());
  ASSERT_NE(sequence, nullptr);
  ASSERT_EQ(sequence->GetCount(), 3u);
  ASSERT_NE(sequence->GetTask(1)->AsMessage(), nullptr);
  EXPECT_EQ(sequence->GetTask(1)->AsMessage()->GetPrevious(), sequence->GetTask(0));
}

TEST_F(States, OperandsSharingAChildRestoreItOnce) {
  auto operands = Operands(2);
  // Both operands now name one child node. Loading must hand them the same restored operation
  // instead of restoring its bytes a second time.
  operands[1].child = operands[0].child;
  StateHandle state = Load(OneSubstate("shared", StateCompound(StateOperator::kSequence, operands)), "shared");
  ASSERT_TRUE(state);
  auto* compound = state->GetSubstate(0)->GetRoot()->As<Dornal::Character::CompoundOperation>();
  ASSERT_NE(compound, nullptr);
  EXPECT_EQ(compound->GetOperand(0)->GetChild(), compound->GetOperand(1)->GetChild());
  const TaskPointer built = state->GetSubstate(0)->AllocTask();
  auto* sequence = dynamic_cast<SequenceTask*>(built.get());
  ASSERT_NE(sequence, nullptr);
  EXPECT_NE(sequence->GetTask(0), sequence->GetTask(1)) << "each operand builds its own task";
}

TEST_F(States, BlendsTakeTheirOperandsUpToWhatTheyHold) {
  auto placed = Operands(3);
  auto matrix = StateCompound(StateOperator::kMatrixBlend, placed, {"x", "y"});
  matrix->triangles = {{0, 1, 2}};
  const TaskPointer built = Build(matrix);
  auto* blend = dynamic_cast<Dornal::Anim::Pose::MatrixBlend*>(built.get());
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->GetCount(), 3u);

  // Each operator is tried at its limit, one past it and empty. A sequence builds with 32 operands
  // and gives no task with 33 or 0. Build expects the state itself to load, so the refusal comes
  // when the task is built, as an empty pointer.
  const struct {
    StateOperator op;
    int fits, refused;
  } capacities[] = {{StateOperator::kSequence, 32, 33},
                    {StateOperator::kMatrixBlend, 11, 12},
                    {StateOperator::kLinearBlendEx, 10, 11},
                    {StateOperator::kPhaseMatched, 10, 11}};
  for (const auto& c : capacities) {
    for (int count : {c.fits, c.refused, 0}) {
      auto node = StateCompound(c.op, Operands(count), {"a", "b", "c"});
      // One element for each operand keeps the count from being the reason for a failure: a
      // kLinearBlendEx with fewer ranges than operands is already refused at load.
      node->elements.assign(size_t(count), {1.0f, 2.0f});
      EXPECT_EQ(bool(Build(node)), count == c.fits) << tools::StateOperatorClassName(c.op) << " of " << count;
    }
  }
  auto linear = StateCompound(StateOperator::kLinearBlend, Operands(2), {"v"});
  linear->elements.assign(2, {0.0f, 1.0f});
  EXPECT_FALSE(Build(linear)) << "a plain linear blend builds no task";
}

// Bytes of a valid block changed at an offset (big-endian word).
std::vector<uint8_t> Patched(std::vector<uint8_t> block, size_t offset, uint32_t value) {
  // The most significant byte goes first: 0x10000 at offset 48 writes 00 01 00 00 to bytes 48 to
  // 51. The block came by value, so the caller's copy stays as it was. The offset must leave room
  // for four bytes.
  block[offset] = uint8_t(value >> 24), block[offset + 1] = uint8_t(value >> 16);
  block[offset + 2] = uint8_t(value >> 8), block[offset + 3] = uint8_t(value);
  return block;
}

TEST_F(States, BadBlocksAreRefusedWhole) {
  // One sub-state at 52 whose root, a sequence compound at 68 with one operand, has its operator
  // at 84 and its operand at 88 (child slot 92).
  const StateDesc valid = OneSubstate("s", StateCompound(StateOperator::kSequence, Operands(1)));
  const std::vector<uint8_t> good = tools::WriteAnimationState(valid);
  ASSERT_TRUE(Load(valid, "good"));
  auto matrix = StateCompound(StateOperator::kMatrixBlend, Operands(3), {"x", "y"});
  matrix->triangles = {{0, 1, 3}};
  auto ranges = StateCompound(StateOperator::kLinearBlendEx, Operands(3), {"a", "b", "c"});
  ranges->elements.assign(2, {0.0f, 1.0f});
  tools::StateNodePtr deep = StateAnimation(kWalk);
  for (int i = 0; i < 40; ++i) deep = StateCompound(StateOperator::kSequence, {{deep}});  // 80 records deep
  std::vector<tools::StateOperandDesc> wide;
  // Each compound keeps to the limit of 32 operands, but the tree would build 32 * 32 = 1024
  // playback tasks, 32 inner sequences and the outer one, 1057 in all. The limit of 1024 therefore
  // has to be counted over the whole tree.
  for (int i = 0; i < 32; ++i) wide.push_back({StateCompound(StateOperator::kSequence, Operands(32))});

  // Word 40 holds the sub-state count, 48 the sub-state's offset, 56 its root and 72 the operand
  // count. Offsets run from the start of the block, so writing 68 into the child slot at 92 makes
  // the compound its own child. The count 0x40000000 needs care in the size check: that many
  // four-byte entries come to 0x100000000 bytes, which wraps to 0 in 32 bits.
  const struct {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"shorter than the state record", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"cut inside the tree", std::vector<uint8_t>(good.begin(), good.end() - 16)},
      {"a sub-state count past the block", Patched(good, 40, 0x40000000)},
      {"a sub-state offset past the block", Patched(good, 48, 0x10000)},
      {"a missing sub-state", Patched(good, 48, 0)},
      {"an operand count past the block", Patched(good, 72, 0x3FFFFFFF)},
      {"a cycle in the tree", Patched(good, 92, 68)},
      {"a root that is no operation", Patched(good, 56, 88)},
      {"an unknown class", Patched(good, 84, 0x12345678)},
      {"a transition table past the block", Patched(good, 32, 0xFFFF0)},
      {"a bank past the block", Patched(Patched(good, 24, 16), 28, 0x7FFFFFF0)},
      {"a bank over the state record", Patched(Patched(good, 24, 16), 28, 16)},
      {"a triangle naming a fourth operand", tools::WriteAnimationState(OneSubstate("m", matrix))},
      {"fewer ranges than operands", tools::WriteAnimationState(OneSubstate("l", ranges))},
      {"a tree too deep to walk", tools::WriteAnimationState(OneSubstate("d", deep))},
      {"a tree that builds over 1024 tasks",
       tools::WriteAnimationState(OneSubstate("w", StateCompound(StateOperator::kSequence, wide)))},
  };
  for (const auto& c : cases) {
    m_blocks.push_back(c.block);
    EXPECT_FALSE(State::Load(m_blocks.back().data(), int32_t(m_blocks.back().size()), "bad")) << c.what;
  }
  // The blocks were refused under one name, and neither that name nor a sub-state pair may remain.
  // A refusal halfway through must not leave a part registered.
  EXPECT_FALSE(State::Load("bad"));
  EXPECT_FALSE(TaskFactory::Instance()->ControlExists(Crc("bad"), Crc("s")));
}

TEST_F(States, TheFactoryKeepsTheLaterRegistrationAndBuildsNewTasks) {
  StateHandle state = Load({{{"a", StateAnimation(Id(1))}, {"b", StateAnimation(Id(2))}}, {}, {}}, "pairs");
  ASSERT_TRUE(state);
  TaskFactory* factory = TaskFactory::Instance();
  EXPECT_TRUE(factory->RegisterFactory(7, 8, state->GetSubstate(0)));
  EXPECT_TRUE(factory->RegisterFactory(7, 8, state->GetSubstate(1)));
  EXPECT_EQ(AsPlayback(factory->CreateTask(7, 8))->GetAnimationId(), Id(2));
  TaskPointer one = factory->CreateTask(Crc("pairs"), Crc("a")), two = factory->CreateTask(Crc("pairs"), Crc("a"));
  ASSERT_TRUE(one && two);
  EXPECT_NE(one.get(), two.get());
  EXPECT_FALSE(factory->ControlExists(9, 8));
  EXPECT_FALSE(factory->ControlExists(7, 9));
  EXPECT_FALSE(factory->CreateTask(7, 9)) << "an unregistered pair builds nothing";
  // The table is emptied while the state still lives, and the factory pointer is used again right
  // after. The state's later destruction finds its pairs already gone, and TearDown calls Shutdown
  // once more, so both must cope with an empty table.
  TaskFactory::Shutdown();
  EXPECT_FALSE(factory->ControlExists(7, 8));
  EXPECT_FALSE(factory->ControlExists(Crc("pairs"), Crc("a")));
}

TEST_F(States, StateFilesOfALevelStreamAreLoadedUnderTheirFileName) {
  using Loading::ResourceManager::DefaultType;
  using Loading::ResourceManager::FileTypeAnimationGraph;
  ASSERT_TRUE(System::Registry::Manager::InitClass());
  ASSERT_TRUE(System::AssetTable::InitClass());
  DefaultType::InitClass();
  Velmora::ResourceManager::RegisterDefault(*DefaultType::GetSingleton());
  FileTypeAnimationGraph::InitClass();
  TaskFactory::InitClass();
  // The stream holds one resource whose fields give a file name and the state block. Directory and
  // extension are dropped from the name, so RIFLE finds the state while its id is Crc("rifle").
  const std::vector<uint8_t> stream = tools::WriteResourceStream(
      {{1,
        Crc("FileTypeAnimationGraph"),
        {tools::TextField(Crc("Filename"), "anims\\rifle.abc"),
         tools::AssetField(3, tools::WriteAnimationState(OneSubstate("Aim", StateAnimation(kWalk))))}}});
  MemoryStreamFile file(stream);
  Velmora::ResourceManager::StreamInstance* s = Velmora::ResourceManager::ProcessStream(file);
  // Reading is repeated until the stream reports that it is complete. The bound of 1000 calls
  // makes a stuck stream fail the next check instead of hanging the test.
  for (int i = 0; i < 1000 && !Velmora::ResourceManager::IsComplete(*s); ++i) Velmora::ResourceManager::ReadStream(*s);
  EXPECT_TRUE(Velmora::ResourceManager::IsComplete(*s));
  Velmora::ResourceManager::Terminate(*s);
  StateHandle state = State::Load("RIFLE");
  ASSERT_TRUE(state);
  EXPECT_TRUE(TaskFactory::Instance()->ControlExists(Crc("rifle"), Crc("Aim")));
  FileTypeAnimationGraph::SetGraphLoader(nullptr);
  System::AssetTable::Shutdown();
  DefaultType::Shutdown();
}

TEST(ReflexTable, HoldsThe38PosturesSortedByKey) {
  // The second call must add nothing: the table still holds 38 entries afterwards, not 76.
  TaskFactory::InitClass();
  TaskFactory::InitClass();
  const auto& entries = TaskFactory::GetReflexEntryMap();
  ASSERT_EQ(entries.size(), 38u);
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(int(entries[i].first), int(i));
  EXPECT_STREQ(entries[11].second->name, "AGONY_CRAWL");
  EXPECT_EQ(entries[3].second->stance, 2u);
  EXPECT_STREQ(entries[37].second->name, "NONCOVER-STAND-TURN-LEFT-180-AIM");
  // Static because the table is handed a pointer, and a kept pointer to a local entry would dangle
  // after the test. A key already taken is refused here, where RegisterFactory would replace the
  // entry.
  static const TaskFactory::ReflexEntry again{"AGAIN", 0};
  EXPECT_FALSE(TaskFactory::RegisterReflexEntry(Dornal::Reflex::AnimStates(5), &again));
  EXPECT_EQ(entries.size(), 38u);
}

}  // namespace
