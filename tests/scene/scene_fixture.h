/*
 * Test nodes append a line per phase call to a log the test owns, so a whole run of calls can be
 * compared at once. The fixture clears the scene's static state on both sides of a test. Nodes
 * local to a test body are destroyed before TearDown runs, so they have to leave the tree by
 * themselves.
 */
#pragma once
// Logging scene nodes and a fixture that leaves the scene and the destructor queue empty.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "scene/scenenode.h"

using Log = std::vector<std::string>;

class LogNode : public SceneNode {
 public:
  LogNode(std::string name, Log* log = nullptr) : m_name(std::move(name)), m_log(log) {}
  // Test nodes live on the stack: they leave the tree when they go.
  ~LogNode() override {
    // While the scene is locked a removal is queued, and the queue would then refer to a node that
    // is gone.
    if (CScene::IsNodeInScene(*this) && !CScene::IsLocked()) CScene::Remove(*this);
  }
  void BeginUpdate(float ticks) override {
    SceneNode::BeginUpdate(ticks);
    Record("Begin");
  }
  void UpdateAI(float) override {
    Record("AI");
    if (m_onUpdateAI) m_onUpdateAI();
  }
  void PostUpdate(float) override { Record("Post"); }
  void Destroy() override {
    Record("Destroy");
    m_destroyed = true;
  }

  void Record(const char* what) {
    if (m_log) m_log->push_back(std::string(what) + " " + m_name);
  }

  std::string m_name;
  Log* m_log;
  bool m_destroyed = false;
  std::function<void()> m_onUpdateAI;
};

inline CMatrix Translation(float x, float y, float z) {
  CMatrix m;
  m.BuildTrans(CVector3(x, y, z));
  return m;
}

inline CVector3 PositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDestructorQueue::InitClass();
    CScene::SetHooks(SSceneHooks());
    CScene::Reset();
  }
  void TearDown() override {
    // A scene left locked would queue the next test's changes instead of applying them.
    if (CScene::IsLocked()) CScene::Unlock();
    CScene::Reset();
    CDestructorQueue::Clear();
    CScene::SetHooks(SSceneHooks());
  }

  // Children of a node, first to last, by name.
  static std::vector<std::string> Children(const SceneNode& parent) {
    std::vector<std::string> names;
    for (SceneNode* c = parent.GetFirstChild(); c; c = c->GetNextSibling()) {
      // The cast is unchecked, so the children listed here must be LogNodes.
      names.push_back(static_cast<LogNode*>(c)->m_name);
    }
    return names;
  }
};
