// What game objects rely on of the scene: the node operations and casts they call, observers
// told of marking (4) and destruction (8), tree changes held back while the scene updates, the
// closest avatar, and the rigid render node's timed fades.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene/rigidrendernode.h"
#include "scene_fixture.h"

namespace {

void ExpectServicesNear(const CVector3& a, const CVector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

class SceneServicesTest : public SceneTest {};

// A plain node answers null to every class cast objects use and has no AI object.
TEST_F(SceneServicesTest, ABaseNodeIsNoneOfTheClassesObjectsCastTo) {
  LogNode node("n");
  const SceneNode& c = node;
  EXPECT_EQ(node.AsPlayer(), nullptr);
  EXPECT_EQ(node.AsAvatarContext(), nullptr);
  EXPECT_EQ(node.AsSoldierObject(), nullptr);
  EXPECT_EQ(node.AsVehicle(), nullptr);
  EXPECT_EQ(node.AsBullet(), nullptr);
  EXPECT_EQ(c.AsBullet(), nullptr);
  EXPECT_EQ(node.GetAIObject(), nullptr);
  EXPECT_EQ(node.GetEventReceiver(), nullptr);
}

// SetTMLocalToParent places a child in its parent's frame; Rotate turns the world matrix
// about an axis through the node; GetUpward reads the third row; Detach hangs the node under
// the root where it stood.
TEST_F(SceneServicesTest, NodesArePlacedTurnedAndDetached) {
  LogNode parent("parent"), child("child");
  CScene::Add(parent);
  parent.SetTMLocalToWorld(Translation(10, 0, 0));
  CScene::Add(child, &parent);
  child.SetTMLocalToParent(Translation(0, 2, 0));
  ExpectServicesNear(PositionOf(child), CVector3(10, 2, 0));
  EXPECT_EQ(child.GetParent(), &parent);

  child.Rotate(CVector3(1, 0, 0), float(M_PI / 2));  // up turns to -front
  CVector3 up, forward;
  child.GetUpward(up);
  child.GetForward(forward);
  ExpectServicesNear(PositionOf(child), CVector3(10, 2, 0));
  EXPECT_NEAR(std::fabs(up.y), 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(forward.z), 1.0f, 1e-5f);

  child.SetTMLocalToParent(Translation(0, 2, 0));
  child.Detach();
  EXPECT_EQ(child.GetParent(), CScene::GetRoot());
  ExpectServicesNear(PositionOf(child), CVector3(10, 2, 0));
  CScene::Remove(child);
  CScene::Remove(parent);
}

class Watcher : public IBasicObserver {
 public:
  void HandleEvent(ISubject* subject, ESubjectEvent event) override {
    m_subject = subject;
    m_events |= event;
  }
  ISubject* m_subject = nullptr;
  int m_events = 0;
};

// AddObserver and SetSubject: an observer hears bit 4 when its subject is marked for
// destruction and bit 8 when it is destroyed; RemoveObserver stops both.
TEST_F(SceneServicesTest, ObserversHearMarkingAndDestruction) {
  Watcher marked, destroyed, removed;
  auto node = std::make_unique<LogNode>("n");
  CScene::Add(*node);
  marked.SetSubject(node.get());
  destroyed.SetSubject(node.get());
  node->AddObserver(removed);
  node->RemoveObserver(removed);

  node->MarkForDestruction(1);
  EXPECT_EQ(marked.m_events, SUBJECT_MARKED_FOR_DESTRUCTION);
  EXPECT_EQ(marked.m_subject, node.get());
  EXPECT_FALSE(CScene::IsNodeInScene(*node));
  marked.SetSubject(nullptr);
  CDestructorQueue::Clear();
  node.reset();
  EXPECT_EQ(destroyed.m_events, SUBJECT_MARKED_FOR_DESTRUCTION | SUBJECT_DESTROYED);
  EXPECT_EQ(destroyed.GetSubject(), nullptr);
  EXPECT_EQ(marked.m_events, SUBJECT_MARKED_FOR_DESTRUCTION);
  EXPECT_EQ(removed.m_events, 0);
}

// CScene::Add and CScene::Remove while the scene is updating (locked) wait for the update's
// end; unlocked they apply at once.
TEST_F(SceneServicesTest, TreeChangesWaitWhileTheSceneUpdates) {
  LogNode a("a"), b("b");
  CScene::Add(a);
  CScene::Lock();
  CScene::Add(b);
  CScene::Remove(a);
  EXPECT_FALSE(CScene::IsNodeInScene(b));
  EXPECT_TRUE(CScene::IsNodeInScene(a));
  CScene::Unlock();
  EXPECT_TRUE(CScene::IsNodeInScene(b));
  EXPECT_FALSE(CScene::IsNodeInScene(a));
  CScene::Remove(b);
  EXPECT_FALSE(CScene::IsNodeInScene(b));
}

// CScene::FindClosestAvatarNode (FindClosestAvatar answers the same entry as an avatar
// context): none without avatars, else the nearest, the first on a tie.
TEST_F(SceneServicesTest, TheClosestAvatarIsTheNearestOrNone) {
  EXPECT_EQ(CScene::FindClosestAvatarNode(CVector3(0, 0, 0)), nullptr);
  EXPECT_EQ(CScene::FindClosestAvatar(CVector3(0, 0, 0)), nullptr);
  LogNode p0("p0"), p1("p1");
  p0.SetPosition(CVector3(10, 0, 0));
  p1.SetPosition(CVector3(-4, 0, 0));
  CScene::AddAvatar(&p0);
  CScene::AddAvatar(&p1);
  const struct {
    CVector3 at;
    const SceneNode* closest;
  } cases[] = {{{0, 0, 0}, &p1}, {{8, 0, 0}, &p0}, {{3, 0, 0}, &p0}, {{-100, 5, 0}, &p1}};
  for (const auto& c : cases) EXPECT_EQ(CScene::FindClosestAvatarNode(c.at), c.closest) << c.at.x;
  CScene::Reset();
}

// An avatar whose context the scene hands out; the context is only compared, never used.
class AvatarNode : public LogNode {
 public:
  using LogNode::LogNode;
  IAvatarContext* AsAvatarContext() override { return reinterpret_cast<IAvatarContext*>(&m_context); }
  const IAvatarContext* AsAvatarContext() const override { return reinterpret_cast<const IAvatarContext*>(&m_context); }

 private:
  char m_context = 0;
};

// GetAvatar(0) is the first avatar's context, null before there is one; FindClosestAvatar
// answers the nearest avatar's context, null for an avatar node without one.
TEST_F(SceneServicesTest, AvatarContextsComeInOrderAndByDistance) {
  EXPECT_EQ(CScene::GetAvatar(0), nullptr);
  AvatarNode near("near"), far("far");
  LogNode plain("plain");
  near.SetPosition(CVector3(2, 0, 0));
  far.SetPosition(CVector3(40, 0, 0));
  plain.SetPosition(CVector3(-30, 0, 0));
  CScene::AddAvatar(&far);
  CScene::AddAvatar(&near);
  CScene::AddAvatar(&plain);
  EXPECT_EQ(CScene::GetAvatar(0), far.AsAvatarContext());
  EXPECT_EQ(CScene::GetAvatar(1), near.AsAvatarContext());
  const struct {
    float x;
    const IAvatarContext* closest;
  } cases[] = {{0, near.AsAvatarContext()}, {30, far.AsAvatarContext()}, {20, near.AsAvatarContext()}, {-20, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(CScene::FindClosestAvatar(CVector3(c.x, 0, 0)), c.closest) << c.x;
  CScene::Reset();
}

// CRigidRenderNode::FadeOut(duration, delay fraction) and FadeIn run as UpdateFader advances
// them; the drawn fade is the fader's value.
TEST_F(SceneServicesTest, ARigidNodeFadesOutAndInAsItsOwnerAdvancesIt) {
  CRigidRenderNode node;
  EXPECT_FLOAT_EQ(node.m_fader.FadeValue(), 1.0f);
  node.FadeOut(2.0f, 0.5f);
  node.UpdateFader(1.0f);
  EXPECT_FLOAT_EQ(node.m_fader.FadeValue(), 1.0f);  // the delay is the duration's first half
  node.UpdateFader(0.5f);
  EXPECT_NEAR(node.m_fader.FadeValue(), 0.5f, 1e-5f);  // half way through the rest
  node.UpdateFader(5.0f);
  EXPECT_FLOAT_EQ(node.m_fader.FadeValue(), 0.0f);
  node.FadeIn(1.0f, 0.0f);
  node.UpdateFader(0.25f);
  EXPECT_NEAR(node.m_fader.FadeValue(), 0.25f, 1e-5f);
}

}  // namespace
