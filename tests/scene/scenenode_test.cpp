/*
 * Checks a scene node together with its neighbours: the observer links, the fate of children when
 * their parent is marked or deleted, the way local and world matrices follow each other, and
 * events sent down a family. Positions are read from the world matrix, so they show the combined
 * effect of the parents above. Marking and deleting are tested apart, because marking queues a
 * node for a later Destroy while deletion ends it at once.
 */
#include <cmath>

#include "scene_fixture.h"
#include "statemachine/eventreceiver.h"

namespace {

void ExpectNear(const CVector3& a, const CVector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class RecordingObserver : public IBasicObserver {
 public:
  void HandleEvent(ISubject* subject, ESubjectEvent event) override {
    events.push_back(event);
    // This unlinks the observer from inside the call, while the subject is still walking its list.
    if (unlinkOnEvent && m_pSubject) m_pSubject->RemoveObserver(*this);
    (void)subject;
  }
  std::vector<int> events;
  bool unlinkOnEvent = false;
};

using SceneNodeTest = SceneTest;

TEST_F(SceneNodeTest, ObserverThatUnlinksItselfDoesNotStopTheNotification) {
  LogNode subject("s");
  RecordingObserver a, b, c;
  a.SetSubject(&subject);
  b.SetSubject(&subject);
  c.SetSubject(&subject);
  b.unlinkOnEvent = true;  // list order is c, b, a (front insertion)
  subject.NotifyObservers(SUBJECT_MARKED_FOR_DESTRUCTION);
  // a comes after b in the list, so it would be missed if the walk depended on b's link once b had
  // removed itself.
  EXPECT_EQ(a.events, std::vector<int>{4});
  EXPECT_EQ(b.events, std::vector<int>{4});
  EXPECT_EQ(c.events, std::vector<int>{4});
  subject.NotifyObservers(SUBJECT_MARKED_FOR_DESTRUCTION);
  EXPECT_EQ(a.events.size(), 2u);
  EXPECT_EQ(b.events.size(), 1u);
  EXPECT_EQ(c.events.size(), 2u);
  b.m_pSubject = nullptr;  // b unlinked itself without clearing its subject
}

TEST_F(SceneNodeTest, DestroyedSubjectSendsEightAndLeavesNoDanglingSubject) {
  RecordingObserver watcher;
  LogNode observingNode("n");
  {
    LogNode subject("s");
    watcher.SetSubject(&subject);
    observingNode.SetSubject(&subject);
    // A scene node ignores 8: its links stay.
    observingNode.HandleEvent(&subject, SUBJECT_DESTROYED);
    EXPECT_EQ(observingNode.GetSubject(), &subject);
  }
  EXPECT_EQ(watcher.events, std::vector<int>{8});
  EXPECT_EQ(watcher.GetSubject(), nullptr);
  // The dying subject clears the links itself. They end up null even for an observer whose handler
  // does nothing about the event.
  EXPECT_EQ(observingNode.GetSubject(), nullptr);
  EXPECT_EQ(observingNode.m_Link.m_pNext, nullptr);
  EXPECT_EQ(observingNode.m_Link.m_pPrev, nullptr);
}

TEST_F(SceneNodeTest, ObserverDestroyedFirstLeavesTheSubjectsList) {
  LogNode subject("s");
  RecordingObserver keep;
  keep.SetSubject(&subject);
  {
    RecordingObserver gone;
    gone.SetSubject(&subject);
  }
  EXPECT_EQ(subject.GetFirstObserver(), &keep);
  // If the destroyed observer were still listed, this would call into a dead object.
  subject.NotifyObservers(SUBJECT_DESTROYED);
  EXPECT_EQ(keep.events, std::vector<int>{8});
}

TEST_F(SceneNodeTest, ChildOfMarkedParentMovesToGrandparentKeepingWorldMatrix) {
  LogNode grand("g"), parent("p"), child("c"), grandchild("gc");
  CScene::Add(grand);
  grand.SetTMLocalToWorld(Translation(10, 0, 0));
  parent.Attach(grand, InheritFromParent::POSITION_AND_ORIENTATION, Translation(0, 5, 0));
  child.Attach(parent, InheritFromParent::POSITION_AND_ORIENTATION, Translation(0, 0, 1));
  grandchild.Attach(child, InheritFromParent::POSITION_AND_ORIENTATION, Translation(1, 0, 0));
  // The offsets add up along the chain: (10,0,0) + (0,5,0) + (0,0,1).
  ExpectNear(PositionOf(child), CVector3(10, 5, 1));

  parent.MarkForDestruction(1);
  EXPECT_EQ(child.GetParent(), &grand);
  // A child observes its parent, so its subject has to change together with the parent.
  EXPECT_EQ(child.GetSubject(), &grand);
  ExpectNear(PositionOf(child), CVector3(10, 5, 1));
  EXPECT_EQ(grandchild.GetParent(), &child);
  EXPECT_FALSE(CScene::IsNodeInScene(parent));
  // The child's offset from its new parent has become (0,5,1). With grand at x = 20 the child
  // stands at (20,5,1), and the grandchild, one unit further along x, at (21,5,1).
  grand.SetTMLocalToWorld(Translation(20, 0, 0));
  ExpectNear(PositionOf(grandchild), CVector3(21, 5, 1));

  // Under a top-level parent the child is detached to the root.
  child.MarkForDestruction(1);
  EXPECT_EQ(grandchild.GetParent(), &grand);
  grand.MarkForDestruction(1);
  EXPECT_EQ(grandchild.GetParent(), CScene::GetRoot());
  ExpectNear(PositionOf(grandchild), CVector3(21, 5, 1));
  // Destroy runs on all three marked nodes here, while they still exist on the stack.
  CDestructorQueue::Execute();
  EXPECT_TRUE(parent.m_destroyed && child.m_destroyed && grand.m_destroyed);
}

// A node deleted while still in the tree (its pool freed at the level's end) hands its children
// to its parent before they hear of its loss: a child that then removes itself from the scene
// walks only living parents.
class SnRemovingChild : public LogNode {
 public:
  using LogNode::LogNode;
  void HandleEvent(ISubject* subject, ESubjectEvent event) override {
    if (event == SUBJECT_DESTROYED) {
      // Read before the removal below, which clears the parent.
      parentOnLoss = GetParent();
      CScene::Remove(*this);
    }
    LogNode::HandleEvent(subject, event);
  }
  SceneNode* parentOnLoss = nullptr;
};

TEST_F(SceneNodeTest, ANodeDeletedInTheTreeHandsItsChildrenUpFirst) {
  LogNode grand("g");
  CScene::Add(grand);
  auto* parent = new LogNode("p");
  parent->Attach(grand, InheritFromParent::POSITION_AND_ORIENTATION, Translation(0, 5, 0));
  SnRemovingChild leaving("leaving");
  LogNode staying("staying");
  leaving.Attach(*parent, InheritFromParent::POSITION_AND_ORIENTATION, Translation(0, 0, 1));
  staying.Attach(*parent, InheritFromParent::POSITION_AND_ORIENTATION, Translation(0, 0, 2));
  delete parent;
  EXPECT_EQ(leaving.parentOnLoss, &grand);
  EXPECT_FALSE(CScene::IsNodeInScene(leaving));
  EXPECT_EQ(staying.GetParent(), &grand);
  EXPECT_TRUE(CScene::IsNodeInScene(staying));

  // Outside the scene the children lose their parent, and the parent loses the node.
  LogNode top("top");
  auto* loose = new LogNode("loose");
  LogNode orphan("orphan");
  loose->Attach(top, InheritFromParent::POSITION_AND_ORIENTATION, Translation(0, 0, 1));
  orphan.Attach(*loose, InheritFromParent::POSITION_AND_ORIENTATION, Translation(0, 0, 1));
  delete loose;
  // loose had a parent, top, but none of these nodes is under the root. In that case the child is
  // not handed up, and the links on both sides are simply cut.
  EXPECT_EQ(orphan.GetParent(), nullptr);
  EXPECT_EQ(top.GetFirstChild(), nullptr);
}

TEST_F(SceneNodeTest, TopLevelNodeKeepsTheMatrixAsParentRelative) {
  LogNode node("n");
  CScene::Add(node);
  CMatrix m = Translation(1, 2, 3);
  // With this element the matrix is no longer a pure rotation and translation, so rebuilding or
  // normalising it on the way would show. The comparison below is exact for the same reason.
  m.m[0][1] = 0.5f;
  node.SetTMLocalToWorld(m);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(node.GetTMLocalToParent().m[r][c], m.m[r][c]);
  }
}

TEST_F(SceneNodeTest, PositionOnlyInheritanceKeepsOwnOrientation) {
  LogNode parent("p"), child("c");
  CScene::Add(parent);
  CMatrix turn;
  turn.BuildRotZ(static_cast<float>(M_PI / 2));
  turn.SetPos(CVector3(5, 0, 0));
  parent.SetTMLocalToWorld(turn);
  child.Attach(parent, InheritFromParent::POSITION_ONLY, Translation(1, 0, 0));
  // The offset follows the parent's frame, the orientation stays the child's own.
  CVector3 right;
  // Taking the axis from the parent keeps the test independent of the direction in which BuildRotZ
  // turns. The offset (1,0,0) is one unit along that axis, starting from x = 5.
  parent.GetRightward(right);
  CVector3 expected(5 + right.x, right.y, right.z);
  ExpectNear(PositionOf(child), expected);
  CVector3 childRight;
  child.GetRightward(childRight);
  ExpectNear(childRight, CVector3(1, 0, 0));
  // Full inheritance turns it with the parent.
  child.Attach(parent, InheritFromParent::POSITION_AND_ORIENTATION, Translation(1, 0, 0));
  child.GetRightward(childRight);
  ExpectNear(childRight, right);
}

TEST_F(SceneNodeTest, PitchTurnsAboutOwnRightAxisAndKeepsPosition) {
  LogNode node("n");
  // The node stands away from the origin on purpose: the same turn about the world's x axis would
  // carry it from (3,4,5) to (3,5,-4).
  node.SetTMLocalToWorld(Translation(3, 4, 5));
  node.Pitch(static_cast<float>(M_PI / 2));
  ExpectNear(PositionOf(node), CVector3(3, 4, 5));
  CVector3 front, right;
  node.GetForward(front);
  node.GetRightward(right);
  ExpectNear(right, CVector3(1, 0, 0));
  // -90 degrees about x takes the front (0,1,0) to (0,0,-1).
  ExpectNear(front, CVector3(0, 0, -1));
}

TEST_F(SceneNodeTest, MoveChangesOnlyTheWorldMatrix) {
  LogNode parent("p"), child("c");
  CScene::Add(parent);
  child.Attach(parent, InheritFromParent::POSITION_AND_ORIENTATION, Translation(0, 1, 0));
  parent.Move(CVector3(1, 0, 0));
  ExpectNear(PositionOf(parent), CVector3(1, 0, 0));
  // The child has not followed: Move leaves the children's world matrices as they were.
  ExpectNear(PositionOf(child), CVector3(0, 1, 0));
  parent.SetPosition(CVector3(2, 0, 0));
  // SetPosition does bring the children along. The parent is at 2, not 3, since the position is
  // set and not added, and the child is placed from its offset (0,1,0).
  ExpectNear(PositionOf(child), CVector3(2, 1, 0));
}

class CountingReceiver : public IEventReceiver {
 public:
  explicit CountingReceiver(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void HandleEventOrMessage(IEvent& event) override { m_log->push_back(m_name + ":" + std::to_string(event.GetUID())); }
  Log* m_log;
  std::string m_name;
};

class ReceiverNode : public LogNode {
 public:
  // Node and receiver share the name and the log, so an event line tells which node was reached.
  ReceiverNode(std::string name, Log* log) : LogNode(name, log), m_receiver(log, name) {}
  IEventReceiver* GetEventReceiver() override { return &m_receiver; }
  CountingReceiver m_receiver;
};

TEST_F(SceneNodeTest, SendEventToFamilyIsDepthFirst) {
  Log log;
  ReceiverNode top("top", &log), a("a", &log), b("b", &log), a1("a1", &log);
  CScene::Add(top);
  CScene::Add(b, &top);
  CScene::Add(a, &top);  // first child now
  CScene::Add(a1, &a);
  SimpleEvent event(7);
  top.SendEventToFamily(event);
  // The subtree of a is finished before its sibling b, so a1 hears the event ahead of b. The 7 is
  // the event's own id.
  EXPECT_EQ(log, (Log{"top:7", "a:7", "a1:7", "b:7"}));
}

}  // namespace
