// The lip-sync filter: blocks of a soldier's voice raise its slot's jaw value to their peak, the
// frame hands the value to the soldier's animation and clears it, handles and voice slots run out
// without harm, and no peak is lost between the audio thread and the main thread.
#include "object/headlip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "character/skeleton.h"
#include "object/objectsetup.h"
#include "object/soldierobject.h"
#include "scene/destructorqueue.h"
#include "testing/low_memory.h"
#include "writers/skeleton.h"

namespace {

// A voice of a filter chain: the filter's state as the audio library makes it.
class Voice {
 public:
  explicit Voice(const SNDFILTERDEF& def) : m_def(def) {
    m_state.node.filterfn = def.filter;
    m_state.node.restorefn = def.filterrestore;
    def.filterinit(&m_state, def.id, 0);
  }
  ~Voice() { End(); }
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // Runs a block through the filter; the output must be the input.
  void Block(std::vector<float> samples) {
    std::vector<float> out(samples.size(), -1.0f);
    const std::vector<float> in = samples;
    EXPECT_EQ(HeadLip::LipSyncFilterUpdate(&m_state.node, int(samples.size()), samples.data(), out.data(), 0),
              int(samples.size()));
    EXPECT_EQ(out, in);
  }
  void End() {
    if (m_ended) return;
    m_ended = true;
    m_def.filterrestore(&m_state.node);
  }
  HeadLip::FilterState& State() { return m_state; }

 private:
  SNDFILTERDEF m_def;
  HeadLip::FilterState m_state{};
  bool m_ended = false;
};

const LipSyncSoldier* SlotOfHandle(int handle) {
  for (const LipSyncSoldier& slot : g_setOfLipSyncSoldiers) {
    if (slot.handle.load() == handle) return &slot;
  }
  return nullptr;
}

class LipSync : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadLip::InitClass();
    CDestructorQueue::InitClass();
    Dornal::Character::SkeletonData::Reset();
    std::vector<tools::SkeletonJointDesc> joints(2);
    joints[0].name = "character_root";
    joints[0].skin.GetSlot(0);
    joints[1].name = "JO_jaw";
    joints[1].skin.GetSlot(0);
    joints[1].parent = 0;
    std::span<u8> block = tools::LowCopy(tools::WriteSkeleton(joints));
    m_pData = Dornal::Character::SkeletonData::Load(block.data(), int(block.size()));
    ASSERT_NE(m_pData, nullptr);
  }
  void TearDown() override {
    CDestructorQueue::Clear();
    HeadLip::InitClass();
    Dornal::Character::SkeletonData::Reset();
  }
  // A soldier whose animation takes jaw values.
  std::unique_ptr<CSoldierObject> Speaker() {
    auto soldier = std::make_unique<CSoldierObject>(nullptr);
    soldier->GetAnimationController().Init(*m_pData);
    return soldier;
  }
  static float Jaw(CSoldierObject& soldier) { return soldier.GetAnimationController().GetJawValue(); }

  const Dornal::Character::SkeletonData* m_pData = nullptr;
};

TEST_F(LipSync, TheLoudestSampleOfTheFrameOpensTheJawAndAQuietFrameClosesIt) {
  auto soldier = Speaker();
  const SNDFILTERDEF& def = *soldier->GetLipSyncFilterDef();
  EXPECT_EQ(def.priority, HeadLip::kPriority);
  EXPECT_EQ(def.statesize, int(sizeof(HeadLip::FilterState)));
  ASSERT_NE(def.filter, nullptr);
  Voice voice(def);
  ASSERT_NE(SlotOfHandle(def.id), nullptr);

  voice.Block({100.0f, -16384.0f, 2000.0f});
  voice.Block({1000.0f, -500.0f});  // quieter, later in the same frame
  EXPECT_EQ(SlotOfHandle(def.id)->jawValue.load(), 0.5f);
  HeadLip::PropagateJawValues();
  EXPECT_EQ(Jaw(*soldier), 0.5f);
  EXPECT_EQ(SlotOfHandle(def.id)->jawValue.load(), 0.0f);

  HeadLip::PropagateJawValues();  // no block this frame
  EXPECT_EQ(Jaw(*soldier), 0.0f);

  voice.End();
  EXPECT_EQ(SlotOfHandle(def.id), nullptr) << "the slot is free when the voice ends";
}

// The filter pulls the rest of the voice's chain into its input first and passes it on.
TEST_F(LipSync, TheChainsSourceIsPulledFirstAndItsEndPassesThrough) {
  auto soldier = Speaker();
  Voice voice(*soldier->GetLipSyncFilterDef());
  struct Source {
    SFILTERNODE node{};
    int result = 0;
  } source;
  static Source* s_source;
  s_source = &source;
  source.node.filterfn = [](SFILTERNODE*, int frames, float* /*scratch*/, float* out, int) {
    for (int i = 0; i < frames; ++i) out[i] = 8192.0f;
    return s_source->result == 0 ? frames : s_source->result;
  };
  voice.State().node.pfnnext = &source.node;
  std::vector<float> in(4, 0.0f), out(4, 0.0f);
  EXPECT_EQ(HeadLip::LipSyncFilterUpdate(&voice.State().node, 4, in.data(), out.data(), 0), 4);
  EXPECT_EQ(out, std::vector<float>(4, 8192.0f));
  source.result = -1;  // the source has ended
  EXPECT_EQ(HeadLip::LipSyncFilterUpdate(&voice.State().node, 4, in.data(), out.data(), 0), -1);
  HeadLip::PropagateJawValues();
  EXPECT_EQ(Jaw(*soldier), 0.25f);
  voice.State().node.pfnnext = nullptr;
}

// The soldier's handle goes as soon as it is marked; its voice keeps its slot until the filter
// is restored and no value is delivered meanwhile, and its handle index is not given out while
// the voice plays.
TEST_F(LipSync, ASoldierMarkedWhileSpeakingFreesItsHandleAtOnce) {
  auto soldier = Speaker();
  const SNDFILTERDEF def = *soldier->GetLipSyncFilterDef();
  Voice voice(def);
  voice.Block({32767.0f});
  soldier->MarkForDestruction(0);
  EXPECT_EQ(g_SoldierLipsyncHandles[def.id].Get(), nullptr);
  HeadLip::PropagateJawValues();
  EXPECT_EQ(Jaw(*soldier), 0.0f);
  ASSERT_NE(SlotOfHandle(def.id), nullptr);
  EXPECT_GT(SlotOfHandle(def.id)->jawValue.load(), 0.99f) << "the slot keeps its value";

  auto next = Speaker();
  EXPECT_NE(next->GetHeadLip().GetHandle(), def.id);
  voice.End();
  auto later = Speaker();
  EXPECT_EQ(later->GetHeadLip().GetHandle(), def.id);
  CDestructorQueue::Clear();  // the queue lets go of the marked soldier before it is deleted
}

TEST_F(LipSync, An81stSoldierAndA33rdVoiceGetNoLipSync) {
  std::vector<std::unique_ptr<CSoldierObject>> soldiers;
  for (int i = 0; i < kNumSoldierLipsyncHandles; ++i) soldiers.push_back(std::make_unique<CSoldierObject>(nullptr));
  EXPECT_EQ(soldiers.back()->GetHeadLip().GetHandle(), kNumSoldierLipsyncHandles - 1);
  CSoldierObject extra(nullptr);
  EXPECT_EQ(extra.GetHeadLip().GetHandle(), -1);
  EXPECT_EQ(extra.GetLipSyncFilterDef()->filter, nullptr) << "the audio library declines it";

  std::vector<std::unique_ptr<Voice>> voices;
  for (int i = 0; i < kNumLipSyncSoldiers; ++i)
    voices.push_back(std::make_unique<Voice>(*soldiers[size_t(i)]->GetLipSyncFilterDef()));
  Voice spare(*soldiers[40]->GetLipSyncFilterDef());
  EXPECT_EQ(spare.State().slot, nullptr);
  spare.Block({30000.0f});  // still passes its audio
  EXPECT_EQ(SlotOfHandle(40), nullptr);
  spare.End();
  EXPECT_EQ(SlotOfHandle(31)->handle.load(), 31) << "ending the spare voice frees no one's slot";
}

// The audio thread raises the jaw while the main thread takes it: every block's peak reaches the
// soldier's animation in the frame it fell in or the next.
TEST_F(LipSync, NoPeakIsLostBetweenTheAudioAndTheMainThread) {
  auto soldier = Speaker();
  Voice voice(*soldier->GetLipSyncFilterDef());
  constexpr int kRounds = 300;
  std::atomic<int> round{0};
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int r = 0; r < kRounds; ++r) {
      // Quiet blocks around one loud one whose peak names the round.
      for (int i = 0; i < 20; ++i) voice.Block({100.0f});
      voice.Block({16384.0f + float(r)});
      for (int i = 0; i < 20; ++i) voice.Block({100.0f});
      round.store(r + 1);
      while (round.load() != -(r + 1) && !done.load()) std::this_thread::yield();
    }
  });
  int lost = 0;
  for (int r = 0; r < kRounds; ++r) {
    float best = 0.0f;
    while (round.load() != r + 1) {
      HeadLip::PropagateJawValues();
      best = std::max(best, Jaw(*soldier));
    }
    HeadLip::PropagateJawValues();
    best = std::max(best, Jaw(*soldier));
    if (best != (16384.0f + float(r)) / 32768.0f) ++lost;
    round.store(-(r + 1));
  }
  done.store(true);
  audio.join();
  EXPECT_EQ(lost, 0);
}

}  // namespace
