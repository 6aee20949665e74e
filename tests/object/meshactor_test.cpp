// Mesh actors as their callers see them today: the manager pools none yet, so a spawner gets
// null and stops; an actor is a scene node that can be placed, watched and started.
#include <gtest/gtest.h>

#include <vector>

#include "object/meshactormanager.h"

namespace {

TEST(MeshActor, TheManagerHasNoActorToHandOutYet) {
  EXPECT_EQ(MeshActor::Manager::AllocateMeshActor(0x1234, MeshActor::kDestroyOnCompletion, MeshActor::kAddToScene),
            nullptr);
}

TEST(MeshActor, AnInstanceIsAPlacedSceneNodeWhoseObserversHearItGo) {
  struct Watcher : IBasicObserver {
    void HandleEvent(ISubject*, ESubjectEvent event) override { events.push_back(event); }
    std::vector<int> events;
  } watcher;
  CMatrix placement;
  placement.BuildTrans(CVector3(1.0f, 2.0f, 3.0f));
  {
    MeshActor::Instance actor;
    SceneNode& node = actor;
    node.SetTMLocalToWorld(placement);
    watcher.SetSubject(&actor);
    actor.Execute();
    EXPECT_EQ(node.GetTMLocalToWorld().m[3][2], 3.0f);
    EXPECT_TRUE(watcher.events.empty());
  }
  EXPECT_EQ(watcher.events, std::vector<int>{SUBJECT_DESTROYED});
  EXPECT_EQ(watcher.GetSubject(), nullptr);
}

}  // namespace
