/*
 * Runs whole scene steps and checks the phase order, the queue of tree changes made under lock,
 * the limits on avatars and cameras, the physics sub-steps and the list of render nodes. In the
 * update tests the hooks and the nodes write to one log, so their order relative to each other
 * shows. The last group works on the tree itself, without hooks: removal, replacing the world and
 * the pre-order walk.
 */
#include <cmath>
#include <memory>

#include "display/camera.h"
#include "display/drawcontext.h"
#include "gfx/fog.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkworld.h"
#include "scene/bullet.h"
#include "scene/rendernode.h"
#include "scene_fixture.h"
#include "testing/draw_context.h"

namespace {

// The hook lambdas capture nothing and reach the running test's log through this pointer, which
// SetUp sets anew for the current fixture.
Log* g_hookLog = nullptr;

class LogBullet : public CBullet {
 public:
  LogBullet(std::string name, Log* log) : m_name(std::move(name)), m_log(log) {}
  ~LogBullet() override {
    if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
  }
  CThrownBullet* AsThrown() override { return reinterpret_cast<CThrownBullet*>(this); }
  void GetVelocity(CVector3& out) const override { out = CVector3(0, 0, 0); }
  // The log must not be null in this class, unlike in LogNode, where Record skips a null log.
  void BeginUpdate(float) override { m_log->push_back("Begin " + m_name); }
  void UpdateAI(float) override { m_log->push_back("AI " + m_name); }
  void PostUpdate(float) override { m_log->push_back("Post " + m_name); }
  std::string m_name;
  Log* m_log;
};

class SceneUpdateTest : public SceneTest {
 protected:
  void SetUp() override {
    // The base SetUp installs empty hooks, so it has to run before the logging hooks are set.
    SceneTest::SetUp();
    g_hookLog = &m_log;
    SSceneHooks hooks;
    hooks.m_pfnLODUpdate = [](float) { g_hookLog->push_back("LOD"); };
    hooks.m_pfnGlobalAIUpdate = [](float) { g_hookLog->push_back("GlobalAI"); };
    CScene::SetHooks(hooks);
  }
  Log m_log;
};

TEST_F(SceneUpdateTest, OneStepRunsThePhasesInOrder) {
  LogNode a("a", &m_log), b("b", &m_log);
  LogBullet bullet("bullet", &m_log);
  CScene::Add(a);
  CScene::Add(b, &a);
  CScene::Add(bullet);  // root children: bullet, a
  CScene::Update(1.0f);
  // Begin and AI go parent before child in tree order, so the bullet, as the root's first child,
  // leads them. Its Post nevertheless comes last, after the rest of the tree.
  EXPECT_EQ(m_log, (Log{"LOD", "Begin bullet", "Begin a", "Begin b", "GlobalAI", "AI bullet", "AI a", "AI b", "Post a",
                        "Post b", "Post bullet"}));
  EXPECT_FALSE(CScene::IsLocked());
}

TEST_F(SceneUpdateTest, ZeroTicksOnlyUpdatesTheNormaliseFlag) {
  LogNode a("a", &m_log);
  CScene::Add(a);
  // Starting from the installed hooks keeps LOD and GlobalAI active, so the empty log below shows
  // that a zero step skips them too.
  SSceneHooks hooks = CScene::GetHooks();
  // The clock stands still at 1.0, so the second update sees no time pass since the first and the
  // flag falls back to 0.
  hooks.m_pfnGameTime = [] { return 1.0f; };
  CScene::SetHooks(hooks);
  CScene::Update(0.0f);
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(CScene::s_normalize, 1);
  CScene::Update(0.0f);  // less than a third of a second later
  EXPECT_EQ(CScene::s_normalize, 0);
}

TEST_F(SceneUpdateTest, NodeAddedDuringUpdateAIGetsPostUpdateButNoBeginInThatStep) {
  LogNode a("a", &m_log), late("late", &m_log), doomed("doomed", &m_log);
  CScene::Add(doomed);
  CScene::Add(a);  // root children: a, doomed
  a.m_onUpdateAI = [&] {
    // New children go in front, so late stands before a when Post runs and heads that phase. Begin
    // had already run, and late gets no UpdateAI in this step either.
    CScene::Add(late);
    doomed.MarkForDestruction(1);
  };
  CScene::Update(1.0f);
  // Marked during UpdateAI of a: doomed still gets its UpdateAI, and is gone by Post.
  EXPECT_EQ(m_log, (Log{"LOD", "Begin a", "Begin doomed", "GlobalAI", "AI a", "AI doomed", "Post late", "Post a"}));
  EXPECT_FALSE(CScene::IsNodeInScene(doomed));
  a.m_onUpdateAI = nullptr;
  // doomed is still queued and lives on the stack, so the queue must run before the test returns.
  // LogNode's Destroy sets a flag and deletes nothing, which lets a stack node pass through it.
  CDestructorQueue::Execute();
}

TEST_F(SceneUpdateTest, QueuedChangesApplyInOrderAtUnlock) {
  LogNode a("a"), b("b"), c("c");
  CScene::Lock();
  CScene::Add(a);
  CScene::Add(b);
  // The parent a is itself still waiting in the queue. This works because the replay keeps the
  // order and puts a in the tree first.
  CScene::Add(c, &a);
  CScene::Remove(b);
  CScene::Add(b, &a);
  // The add, remove and second add of b count as three entries; the queue does not merge or cancel
  // them.
  EXPECT_EQ(CScene::GetNumQueuedCommands(), 5);
  EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), nullptr);
  CScene::Unlock();
  EXPECT_EQ(Children(*CScene::GetRoot()), std::vector<std::string>{"a"});
  // b was added under a after c, and a new child goes to the front.
  EXPECT_EQ(Children(a), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(CScene::GetNumQueuedCommands(), 0);
}

TEST_F(SceneUpdateTest, MoreThan512QueuedChangesAreRefused) {
  std::vector<std::unique_ptr<LogNode>> nodes;
  CScene::Lock();
  for (int i = 0; i < 520; ++i) {
    nodes.push_back(std::make_unique<LogNode>(std::string("n").append(std::to_string(i))));
    CScene::Add(*nodes.back());
  }
  // Nodes 0 to 511 fill the queue and the last 8 requests are dropped, so node 515 never reaches
  // the tree at Unlock.
  EXPECT_EQ(CScene::GetNumQueuedCommands(), 512);
  CScene::Unlock();
  int inScene = 0;
  for (auto& n : nodes) inScene += CScene::IsNodeInScene(*n) ? 1 : 0;
  EXPECT_EQ(inScene, 512);
  EXPECT_FALSE(CScene::IsNodeInScene(*nodes[515]));
  // Unlocked, changes run at once whatever the last locked period queued.
  CScene::Add(*nodes[515]);
  EXPECT_TRUE(CScene::IsNodeInScene(*nodes[515]));
}

TEST_F(SceneUpdateTest, AvatarsAndCamerasStopAtFour) {
  std::vector<std::unique_ptr<LogNode>> avatars;
  for (int i = 0; i < 5; ++i) {
    avatars.push_back(std::make_unique<LogNode>(std::string("p").append(std::to_string(i))));
    avatars.back()->SetPosition(CVector3(float(i) * 10, 0, 0));
    CScene::AddAvatar(avatars.back().get());
    // An avatar is the first child of the root right after it is added.
    if (i < 4) {
      EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), avatars.back().get());
    }
  }
  EXPECT_EQ(CScene::GetNumAvatars(), 4);
  EXPECT_FALSE(CScene::IsNodeInScene(*avatars[4]));
  // The four accepted avatars stand at x = 0, 10, 20 and 30. From 19 the third is 1 away and the
  // second 9; from 15 both are 5 away.
  EXPECT_EQ(CScene::FindClosestAvatarNode(CVector3(19, 0, 0)), avatars[2].get());
  EXPECT_EQ(CScene::FindClosestAvatarNode(CVector3(15, 0, 0)), avatars[1].get());  // tie: first wins
  std::vector<std::unique_ptr<CCamera>> cameras;
  for (int i = 0; i < 5; ++i) {
    cameras.push_back(std::make_unique<CCamera>());
    CScene::AddCamera(cameras.back().get());
  }
  EXPECT_EQ(CScene::GetNumCameras(), 4);
  EXPECT_EQ(CScene::GetCamera(3), cameras[3].get());
  EXPECT_EQ(CScene::GetCamera(4), nullptr);
  // Takes the nodes out of the scene while they still exist; the vectors delete them when the test
  // returns.
  CScene::Reset();
}

// A restart keeps the entries for the restart to add again; an entry goes when its object goes,
// so the level's end deletes only what is still there.
TEST_F(SceneUpdateTest, EntriesOutliveAResetButNotTheirObjects) {
  // The test does not delete these two itself, because Shutdown deletes the entries that remain.
  // The other pair lives on the stack, so an entry that outlived them would have Shutdown delete a
  // stack object.
  auto* kept = new LogNode("kept");
  auto* keptCamera = new CCamera;
  {
    LogNode gone("gone");
    CCamera goneCamera;
    CScene::AddAvatar(kept);
    CScene::AddAvatar(&gone);
    CScene::AddCamera(keptCamera);
    CScene::AddCamera(&goneCamera);
    CScene::Reset();
    EXPECT_EQ(CScene::GetNumAvatars(), 0);
    EXPECT_EQ(CScene::GetNumCameras(), 0);
    // The lookups read the slots and not the counts: both counts are 0 here, yet index 1 still
    // answers.
    EXPECT_EQ(CScene::GetAvatarNode(1), &gone);
    EXPECT_EQ(CScene::GetCamera(1), &goneCamera);
  }
  EXPECT_EQ(CScene::GetAvatarNode(0), kept);
  EXPECT_EQ(CScene::GetAvatarNode(1), nullptr);
  EXPECT_EQ(CScene::GetCamera(0), keptCamera);
  EXPECT_EQ(CScene::GetCamera(1), nullptr);
  CScene::Shutdown();  // deletes the kept avatar and camera, and nothing that went before
  EXPECT_EQ(CScene::GetAvatarNode(0), nullptr);
  EXPECT_EQ(CScene::GetCamera(0), nullptr);
}

TEST_F(SceneUpdateTest, OneAvatarIsClosestWherever) {
  LogNode p("p");
  p.SetPosition(CVector3(1000, 0, 0));
  CScene::AddAvatar(&p);
  EXPECT_EQ(CScene::FindClosestAvatarNode(CVector3(0, 0, 0)), &p);
  CScene::Reset();
}

// Free fall over n semi-implicit steps of T/n: the drop is g T^2 (n + 1) / (2 n).
TEST_F(SceneUpdateTest, PhysicsSubStepsFollowTheTicks) {
  struct Case {
    float ticks;
    int steps;
  };
  // The step count is floor(ticks / 2) + 1 with the ticks capped at 6: 3 ticks give 2 steps, 4
  // give 3, and 7.5 counts as 6 and gives 4.
  const Case cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7.5f, 4}};
  hkBaseSystem::init();
  for (const Case& c : cases) {
    float step = 0.0f;
    // The cap is applied here by hand, while Update below gets the raw ticks, so the 7.5 case also
    // checks that Update caps them.
    EXPECT_EQ(CScene::GetPhysicsSubSteps(std::min(c.ticks, 6.0f), step), c.steps) << c.ticks;

    hkWorldCinfo info;
    hkWorld* world = new hkWorld(info);
    hkSphereShape* sphere = new hkSphereShape(0.5f);
    hkRigidBodyCinfo body;
    body.m_shape = sphere;
    body.m_position = hkVector4(0, 0, 1);
    body.m_angularDamping = 0.0f;
    hkRigidBody* rigid = new hkRigidBody(body);
    world->addEntity(rigid);
    Physics::g_phkWorld = world;
    CScene::Update(c.ticks);
    // Cleared before the world is released, so that no later update steps a world that is gone.
    Physics::g_phkWorld = nullptr;

    const double T = std::min(c.ticks, 6.0f) * 0.01668335;
    // For 6 ticks T is 0.1001 s, and 4 steps give 9.8 * 0.01002 * 5 / 8 = 0.0614. Three steps
    // would give 0.0655, far outside the tolerance of 0.2 percent, so the fall itself proves the
    // number of steps.
    const double expected = 9.8 * T * T * (c.steps + 1) / (2.0 * c.steps);
    EXPECT_NEAR(1.0 - rigid->getPosition()(2), expected, expected * 2e-3) << c.ticks;
    // The body holds its own reference to the shape, and the world to the body. These calls give
    // up the references the test got from new, and must come after the position is read.
    rigid->removeReference();
    sphere->removeReference();
    world->removeReference();
  }
  hkBaseSystem::quit();
}

class TestRenderNode : public CPseudoRenderNode {
 public:
  explicit TestRenderNode(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void Draw(CDrawContext&) override { m_log->push_back("Draw " + m_name); }
  bool IsRenderNodeVisible(CDrawContext&) const override { return true; }
  Log* m_log;
  std::string m_name;
};

TEST_F(SceneUpdateTest, PseudoRenderNodesJoinTheUnsortedListForTheirLifetime) {
  tools::TestDrawContext context;
  CFog fog;
  {
    // Nothing adds this node to the scene: constructing it puts it in the render list, and its
    // destructor takes it out.
    TestRenderNode first(&m_log, "first");
    EXPECT_EQ(first.m_eRenderBin, 5);
    EXPECT_EQ(first.m_eSecondRenderBin, 15);
    EXPECT_EQ(first.m_bDrawEnabled, 1);
    EXPECT_EQ(first.m_bInScene, 1);
    EXPECT_EQ(first.m_uViewport, 255);
    {
      TestRenderNode second(&m_log, "second");
      EXPECT_EQ(CScene::GetNumRenderNodes(), 2);
      // Drawn while both nodes exist, which gives the two log lines in order of construction.
      CScene::Draw(context, fog);
    }
    EXPECT_EQ(CScene::GetNumRenderNodes(), 1);
    EXPECT_EQ(CScene::GetFirstRenderNode(), &first);
  }
  EXPECT_EQ(CScene::GetNumRenderNodes(), 0);
  EXPECT_EQ(m_log, (Log{"Draw first", "Draw second"}));
}

}  // namespace

namespace {

using SceneTreeTest = SceneTest;

TEST_F(SceneTreeTest, RemovedNodesChildrenMoveUpAndTheWorldIsReplaced) {
  LogNode a("a"), b("b"), c1("c1"), c2("c2");
  CScene::Add(a);
  CScene::Add(b, &a);
  CScene::Add(c2, &b);
  CScene::Add(c1, &b);  // b's children: c1, c2
  CScene::Remove(b);
  EXPECT_FALSE(CScene::IsNodeInScene(b));
  EXPECT_EQ(b.GetParent(), nullptr);
  EXPECT_EQ(b.GetFirstChild(), nullptr);
  // Each child in turn becomes the first child of a.
  EXPECT_EQ(Children(a), (std::vector<std::string>{"c2", "c1"}));
  CScene::Remove(b);  // not in the tree: nothing happens
  // The root stays where it is when asked to go, and the tree below it is unchanged.
  CScene::Remove(*CScene::GetRoot());
  EXPECT_EQ(Children(a), (std::vector<std::string>{"c2", "c1"}));

  LogNode world1("w1"), world2("w2"), hanger("h");
  // The scene takes the world object and its node as separate arguments. The test only compares
  // these pointers and calls nothing through them.
  CWorldObject* const w1 = reinterpret_cast<CWorldObject*>(&world1);
  CWorldObject* const w2 = reinterpret_cast<CWorldObject*>(&world2);
  CScene::SetWorld(w1, &world1);
  CScene::Add(hanger, &world1);
  CScene::SetWorld(w2, &world2);
  EXPECT_EQ(CScene::GetWorld(), w2);
  EXPECT_FALSE(CScene::IsNodeInScene(world1));
  // Replacing the world removes the old node like any other, so its child moves up to the root.
  EXPECT_EQ(hanger.GetParent(), CScene::GetRoot());
  EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), &world2);

  // The walk is pre-order from the root.
  std::vector<SceneNode*> order;
  for (CSceneTreeNodeIter it; !it.IsDone(); ++it) order.push_back(*it);
  // hanger moved up to the root after a was added, so it stands before a; world2 went in last and
  // stands first.
  EXPECT_EQ(order, (std::vector<SceneNode*>{CScene::GetRoot(), &world2, &hanger, &a, &c2, &c1}));

  CScene::Reset();
  EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), nullptr);
  EXPECT_EQ(CScene::GetWorld(), nullptr);
  EXPECT_FALSE(CScene::IsNodeInScene(c1));
}

}  // namespace
