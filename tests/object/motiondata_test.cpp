// Motion playback over written motion blobs: the three modes at their turning points, the
// interpolation methods, and the scene node that carries a player: absolute and relative
// motions, the pivot, and when the node gives itself up.
#include "scene/motiondata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "object/motiondataplayer_local.h"
#include "object/motiondatascenenode.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "statemachine/event.h"
#include "statemachine/eventreceiver.h"
#include "writers/motiondata.h"

namespace {

using tools::MotionDataDesc;
using tools::MotionRecordDesc;
using Bytes = std::vector<uint8_t>;
using MotionPlayer = MotionDataPlayer;

constexpr uint8_t kRelative = 1;
constexpr uint8_t kPivot = 2;

struct Heard : IEventReceiver {
  void HandleEventOrMessage(IEvent& e) override { ids.push_back(e.GetUID()); }
  std::vector<uint32_t> ids;
};

MotionRecordDesc MotionAt(float x, float y = 0, float z = 0) {
  MotionRecordDesc r;
  r.position = {x, y, z};
  return r;
}

// Frames 0..lastFrame along x, one unit a frame.
MotionDataDesc Track(int lastFrame, int ticksPerFrame = 1) {
  MotionDataDesc d;
  d.ticksPerFrame = ticksPerFrame;
  for (int i = 0; i <= lastFrame; ++i) d.frames.push_back(MotionAt(float(i)));
  return d;
}

CMatrix Identity() {
  CMatrix m;
  m.GetSlot(0);
  return m;
}

// A turn about z by `radians` then a move, as a row-vector matrix.
CMatrix Placed(float radians, const CVector3& at) {
  CMatrix m;
  m.BuildRotZ(radians);
  m.SetPos(at);
  return m;
}

void ExpectMatrixNear(const CMatrix& a, const CMatrix& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << "row " << r << " column " << c;
}

class MotionPlayback : public ::testing::Test {
 protected:
  void SetUp() override { CDestructorQueue::InitClass(); }
  void TearDown() override {
    for (MotionDataSceneNode* node : m_nodes) node->MarkForDestruction(1);
    CDestructorQueue::Clear();
    CScene::Reset();
    MotionData::Shutdown();
  }

  MotionData* Wrap(const MotionDataDesc& desc) {
    m_blobs.push_back(tools::WriteMotionData(desc));
    Bytes& blob = m_blobs.back();
    return MotionData::CreateMotionData(blob.data(), uint32_t(blob.size()));
  }

  // A node in the scene carrying m_prop, playing `motion` once with the linear method.
  MotionDataSceneNode* Carry(MotionData* motion, const CMatrix& start = Identity()) {
    auto* node = new MotionDataSceneNode;
    m_nodes.push_back(node);
    node->SetStartingLocalToParent(start);
    node->SetTMLocalToWorld(start);
    CScene::Add(*node);
    node->GetMotionPlayer()->SetMotion(motion);
    node->GetMotionPlayer()->SetEventReceiver(&m_heard);
    m_prop.Attach(*node, InheritFromParent::POSITION_AND_ORIENTATION, KeepTransform::KEEP_WORLD);
    return node;
  }

  std::vector<Bytes> m_blobs;
  std::vector<MotionDataSceneNode*> m_nodes;
  Heard m_heard;
  SceneNode m_prop;
};

TEST_F(MotionPlayback, OnceMotionEndsAfterItsTicksAndItsNodeRetiresOnTheNextUpdate) {
  MotionData* motion = Wrap(Track(30, 2));
  ASSERT_NE(motion, nullptr);
  MotionDataSceneNode* node = Carry(motion);
  MotionPlayer& player = *node->GetMotionPlayer();

  node->BeginUpdate(59.0f);
  EXPECT_FALSE(player.IsAtEnd());
  EXPECT_TRUE(m_heard.ids.empty());
  node->BeginUpdate(1.0f);
  EXPECT_FLOAT_EQ(player.GetTime(), 30.0f);
  EXPECT_TRUE(player.IsAtEnd());
  EXPECT_EQ(m_heard.ids, std::vector<uint32_t>{MotionPlayer::kEventEndReached});
  EXPECT_NEAR(node->GetTMLocalToParent().m[3][0], 30.0f, 1e-4f);
  EXPECT_NEAR(m_prop.GetTMLocalToWorld().m[3][0], 30.0f, 1e-4f);  // the prop rides along
  EXPECT_FALSE(CDestructorQueue::IsQueued(node));

  node->BeginUpdate(1.0f);
  EXPECT_TRUE(CDestructorQueue::IsQueued(node));
  EXPECT_EQ(m_heard.ids.size(), 1u);  // a retiring node plays no more
  EXPECT_NE(m_prop.GetParent(), node);
  CDestructorQueue::Clear();
  m_nodes.clear();

  // Time is not clamped: a player driven on tells the end on every call.
  MotionPlayer direct;
  direct.SetMotion(motion);
  direct.SetEventReceiver(&m_heard);
  direct.Play(61.0f);
  direct.Play(1.0f);
  EXPECT_EQ(m_heard.ids.size(), 3u);
  EXPECT_FLOAT_EQ(direct.GetTime(), 31.0f);
}

TEST_F(MotionPlayback, LoopWrapsOnlyPastTheLastFrame) {
  MotionPlayer player;
  player.SetMotion(Wrap(Track(10)));
  player.SetMode(MotionPlayer::kModeLoop);
  player.SetEventReceiver(&m_heard);
  player.Play(10.0f);
  EXPECT_FLOAT_EQ(player.GetTime(), 10.0f);
  EXPECT_TRUE(m_heard.ids.empty());
  EXPECT_FALSE(player.IsAtEnd());  // only a once motion ends
  player.Play(0.5f);
  EXPECT_FLOAT_EQ(player.GetTime(), 0.5f);
  EXPECT_EQ(m_heard.ids, std::vector<uint32_t>{MotionPlayer::kEventWrapped});
}

TEST_F(MotionPlayback, PingPongTurnsAtEachEndWithoutReflectingTime) {
  MotionPlayer player;
  player.SetMotion(Wrap(Track(10, 2)));
  player.SetMode(MotionPlayer::kModePingPong);
  player.SetEventReceiver(&m_heard);
  player.Play(21.0f);
  EXPECT_FLOAT_EQ(player.GetTime(), 10.5f);
  EXPECT_FLOAT_EQ(player.GetRate(), -0.5f);
  EXPECT_EQ(m_heard.ids, std::vector<uint32_t>{MotionPlayer::kEventTurnedAtEnd});
  player.Play(2.0f);
  EXPECT_FLOAT_EQ(player.GetTime(), 9.5f);
  EXPECT_EQ(m_heard.ids.size(), 1u);
  player.Play(20.0f);
  EXPECT_FLOAT_EQ(player.GetTime(), -0.5f);
  EXPECT_FLOAT_EQ(player.GetRate(), 0.5f);
  EXPECT_EQ(m_heard.ids, (std::vector<uint32_t>{MotionPlayer::kEventTurnedAtEnd, MotionPlayer::kEventTurnedAtStart}));
  player.Stop();
  EXPECT_EQ(player.GetTime(), 0.0f);
  EXPECT_FLOAT_EQ(player.GetRate(), 0.5f);
}

TEST_F(MotionPlayback, MethodChoosesTheInterpolationAndUnknownOnesPlayLinear) {
  // Frames 0..2 at x = 0, 0, 4 with a lead-in and trailing record at 0: at t = 0.5 linear gives
  // 0, the spline through (0, 0, 4) undershoots to -0.25.
  MotionDataDesc d;
  d.frames = {MotionAt(0), MotionAt(0), MotionAt(4)};
  MotionData* motion = Wrap(d);
  struct Case {
    int method;
    float x;
  } cases[] = {{MotionPlayer::kMethodLinear, 0.0f}, {MotionPlayer::kMethodCatmullRom, -0.25f}, {7, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    MotionPlayer player;
    player.SetMotion(motion, MotionPlayer::kModeOnce, c.method, nullptr);
    player.Play(0.5f);
    EXPECT_NEAR(player.GetPosition().x, c.x, 1e-5f);
  }
}

TEST_F(MotionPlayback, RelativeMotionAtIdentityLeavesTheNodeAtItsStart) {
  // Every frame is the identity; the pivot (when there is one) is turned and moved.
  MotionDataDesc d;
  d.frames = {MotionRecordDesc{}, MotionRecordDesc{}};
  d.pivot.position = {1, 2, 3};
  d.pivot.rotation = {0.70710678f, 0, 0, 0.70710678f};
  const CMatrix start = Placed(0.5f, CVector3(5, -2, 1));
  for (uint8_t flags : {uint8_t(kRelative), uint8_t(kRelative | kPivot)}) {
    SCOPED_TRACE(int(flags));
    d.flags = flags;
    MotionDataSceneNode* node = Carry(Wrap(d), start);
    node->BeginUpdate(0.5f);
    ExpectMatrixNear(node->GetTMLocalToParent(), start);
  }
}

TEST_F(MotionPlayback, RelativeMotionTurnsAboutItsPivotFromTheStart) {
  // Frames 0 and 1 are a quarter turn about z; the pivot stands at (1, 0, 0), the start at
  // (10, 0, 0).
  MotionDataDesc d;
  d.flags = kRelative | kPivot;
  d.pivot = MotionAt(1);
  MotionRecordDesc turned;
  turned.rotation = {0.70710678f, 0, 0, 0.70710678f};
  d.frames = {turned, turned};
  CMatrix start = Identity();
  start.SetPos(CVector3(10, 0, 0));
  MotionDataSceneNode* node = Carry(Wrap(d), start);
  node->BeginUpdate(0.0f);
  const CMatrix& local = node->GetTMLocalToParent();
  // The pivot point stays put while the frame turns about it.
  const CVector3 pivot = TransformPoint(CVector3(1, 0, 0), local);
  EXPECT_NEAR(pivot.x, 11.0f, 1e-4f);
  EXPECT_NEAR(pivot.y, 0.0f, 1e-4f);
  CMatrix turn;
  CQuaternion(0.70710678f, 0, 0, 0.70710678f).GetMatrix(turn);
  const CVector3 origin = TransformPoint(CVector3(0, 0, 0), local);
  const CVector3 expected = TransformPoint(CVector3(-1, 0, 0), turn);
  EXPECT_NEAR(origin.x, 11.0f + expected.x, 1e-4f);
  EXPECT_NEAR(origin.y, expected.y, 1e-4f);

  // Without the relative flag the same frame places the node absolutely.
  d.flags = kPivot;
  MotionDataSceneNode* absolute = Carry(Wrap(d), start);
  absolute->BeginUpdate(0.0f);
  ExpectMatrixNear(absolute->GetTMLocalToParent(), turn);
}

TEST_F(MotionPlayback, NodeWithNothingAttachedRetires) {
  MotionDataSceneNode* node = Carry(Wrap(Track(5)));
  m_prop.Detach();
  node->BeginUpdate(1.0f);
  EXPECT_TRUE(CDestructorQueue::IsQueued(node));
  EXPECT_EQ(node->GetMotionPlayer()->GetTime(), 0.0f);
}

TEST(MotionDataPlayer, WithoutMotionStaysStillAndSwapsReceivers) {
  Heard a, b;
  MotionPlayer player;
  EXPECT_EQ(player.SetEventReceiver(&a), nullptr);
  EXPECT_EQ(player.SetEventReceiver(&b), &a);
  player.Play(100.0f);
  EXPECT_EQ(player.GetTime(), 0.0f);
  EXPECT_FALSE(player.IsAtEnd());
  EXPECT_TRUE(b.ids.empty());
  CMatrix m;
  player.GetTransform(m);
  ExpectMatrixNear(m, Identity());
}

}  // namespace
