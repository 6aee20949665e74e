// An avatar's gear-pack drop: a dump object of its class's kind on the ground under it.
#include <gtest/gtest.h>

#include <string>

#include "ai_script/bsutil.h"
#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "platform/os/persistent.h"
#include "scene/destructorqueue.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "testing/staticobjects.h"
#include "tests/physics/testworld.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace {

// An avatar of a multiplayer class standing where it is put.
class ClassAvatar : public SceneNode, public IAvatarContext {
 public:
  float GetHealth() const override { return 100.0f; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float) override { return false; }
  int GetCurrentMPClass() const override { return m_class; }
  SceneNode* GetSceneNode() override { return this; }
  void StandAt(const CVector3& feet) {
    CMatrix m;
    m.BuildTrans(feet);
    SetTMLocalToWorld(m);
  }
  int m_class = IAvatarContext::kNoClass;
};

class GearPack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game mode and the difficulty live in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    CDestructorQueue::InitClass();
    CScene::Reset();
    Level::InitClass();
    BSUtilInitScriptingSystem(false);
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
    ASSERT_TRUE(InitObjectCreators(1));
    // The packs' static-object definitions, one per class.
    std::vector<tools::StreamResource> packs;
    for (uint32_t kind : IAvatarContext::kGearPackKind) {
      packs.push_back(tools::StaticObjectResource({.name = "GearPack"}));
      packs.back().id = kind;
    }
    ASSERT_TRUE(tools::LoadStaticObjects(packs));
    // Ground 5 below the origin; over x = 100 the ground lies 30 down, beyond the ray.
    m_world.AddFixedBox(hkVector4(10, 10, 0.5f), hkVector4(0, 0, -5.5f), 1);
    m_world.AddFixedBox(hkVector4(10, 10, 0.5f), hkVector4(100, 0, -30.5f), 1);
  }
  void TearDown() override {
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    g_GameSettings.m_mpObjectiveType = 0;
    ShutdownObjectCreators();
    CScene::Reset();
    StaticObjectFactory::Shutdown();
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    CDestructorQueue::Clear();
    OSHostUnmapPersistent();
  }

  PhysicsTestWorld m_world;
};

TEST_F(GearPack, APackLiesOnTheGroundUnderTheAvatarOrAtItsFeet) {
  const struct {
    int mpClass;
    uint32_t gameMode;
    float x;
    bool dropped;
    float z;  // where the pack lies
  } cases[] = {
      {0, 1, 0.0f, true, -5.0f},   // on the ground
      {3, 1, 0.0f, true, -5.0f},   // on the ground
      {2, 1, 100.0f, true, 0.2f},  // over the pit: the ray's start, 0.2 above the feet
      {-1, 1, 0.0f, false, 0.0f},  // single player: no class
      {4, 1, 0.0f, false, 0.0f},   // the general outside the elimination mode
      {4, 11, 0.0f, false, 0.0f},  // the elimination mode leaves a bazooka, no pack
      {5, 1, 0.0f, false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("class " + std::to_string(c.mpClass) + " at x " + std::to_string(c.x));
    g_GameSettings.m_mpObjectiveType = c.gameMode;
    ClassAvatar avatar;
    avatar.m_class = c.mpClass;
    avatar.StandAt(CVector3(c.x, 3.0f, 0.0f));
    avatar.DropGearPack();
    DumpObject* pack = g_DumpObjectContainer.GetFirstDumpObject();
    ASSERT_EQ(pack != nullptr, c.dropped);
    if (!pack) continue;
    const CMatrix& at = pack->m_pStaticObject->GetTMLocalToWorld();
    EXPECT_NEAR(at.m[3][0], c.x, 1e-4f);
    EXPECT_NEAR(at.m[3][1], 3.0f, 1e-4f);
    EXPECT_NEAR(at.m[3][2], c.z, 1e-3f);
    EXPECT_EQ(pack->m_pickup.m_type, IAvatarContext::kGearPackPowerupType);
    EXPECT_EQ(pack->m_pickup.m_value, c.mpClass);
    EXPECT_FLOAT_EQ(pack->m_lifetime, 15.0f * CScreen::m_sTickPerSecond);
    EXPECT_FALSE(pack->m_flags & DumpObject::kFlagPersistent);
    DestroyDumpObject(pack->m_pStaticObject);
  }
}

}  // namespace
