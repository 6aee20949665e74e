#pragma once
// Props and thrown objects taken from the static-object pool, in a scene with a destructor queue
// and the persistent block mapped (the multiplayer flag and the save stream live there), and a
// bullet that only answers what the objects ask of it.

#include <gtest/gtest.h>

#include "corelib/math_matrix.h"
#include "gamerecords/gamesettings.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "platform/os/persistent.h"
#include "scene/bullet.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "testing/staticobjects.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace prop_test {

// The definitions the fixture loads: a prop, and a thrown object that lives long enough for any
// test that does not set its lifetime.
inline constexpr int kPropDef = 0x5151;
inline constexpr int kThrownDef = 0x7107;

inline std::vector<tools::StreamResource> PropDefinitions() {
  tools::StreamResource prop = tools::StaticObjectResource({.name = "Prop"});
  prop.id = uint32_t(kPropDef);
  tools::StreamResource thrown =
      tools::StaticObjectResource({.name = "Thrown", .flags = StaticObjectFactory::kFlagThrown, .lifetime = 1000000});
  thrown.id = uint32_t(kThrownDef);
  return {prop, thrown};
}

inline CMatrix At(float x, float y, float z) {
  CMatrix m;
  m.BuildTrans(CVector3(x, y, z));
  return m;
}

// A projectile (or, with projectile false, a thrown bullet) of damage 25 flying along `velocity`,
// counting the times it is let through.
class StubBullet : public CBullet {
 public:
  explicit StubBullet(bool projectile, SceneNode* firer = nullptr,
                      const CVector3& velocity = CVector3(1.0f, 0.0f, 0.0f))
      : m_projectile(projectile), m_firer(firer), m_velocity(velocity) {}
  CProjectileBullet* AsProjectile() override {
    return m_projectile ? reinterpret_cast<CProjectileBullet*>(this) : nullptr;
  }
  CThrownBullet* AsThrown() override { return m_projectile ? nullptr : reinterpret_cast<CThrownBullet*>(this); }
  void GetVelocity(CVector3& out) const override { out = m_velocity; }
  float GetDamage() const override { return 25.0f; }
  SceneNode* GetFiredBy() const override { return m_firer; }
  void Penetrate(const CCollision&) override { ++penetrations; }
  int penetrations = 0;

 private:
  bool m_projectile;
  SceneNode* m_firer;
  CVector3 m_velocity;
};

class PropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
    CDestructorQueue::InitClass();
    CScene::Reset();
    ASSERT_TRUE(tools::LoadStaticObjects(PropDefinitions()));
  }
  void TearDown() override {
    CDestructorQueue::Clear();
    CScene::Reset();
    StaticObjectFactory::Shutdown();
    g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
    OSHostUnmapPersistent();
  }

  // From the factory, as the destructor queue gives objects back to it; set up, not yet in the scene.
  // Flags below 0 take the definition's.
  static CStaticObject* Allocate(int def, StaticObjectFactory::EKind kind, int flags) {
    CStaticObject* object = StaticObjectFactory::AllocateStaticObject(def, kind, 0, nullptr, nullptr, flags);
    if (object) object->Init();
    return object;
  }
};

}  // namespace prop_test
