#pragma once
// A scene with a physics world, the bullet definitions of a written resource stream, and the
// bullet factory's pools, emptied again after each test.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corelib/crc32.h"
#include "corelib/math_vector.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "testing/memorystreamfile.h"
#include "tests/physics/testworld.h"
#include "tests/scene/scene_fixture.h"
#include "weapons/bulletfactory.h"
#include "weapons/projectilebullet.h"
#include "writers/resourcestream.h"

inline uint32_t Crc(const char* s) { return Qel::CRC32::CalcString(s); }

inline const uint32_t kProjectileType = Crc("ProjectileBulletType");

// Where the suites fire from, and the direction they fire along.
inline const CVector3 kOrigin(0.0f, 0.0f, 0.0f);
inline const CVector3 kAlongY(0.0f, 1.0f, 0.0f);

// Reads the whole stream; the handlers fill the factory's definition arrays.
inline void ReadResourceStream(const std::vector<uint8_t>& image) {
  using Velmora::ResourceManager;
  MemoryStreamFile file(image);
  ResourceManager::StreamInstance* s = ResourceManager::ProcessStream(file);
  for (int i = 0; i < 100000 && !ResourceManager::IsComplete(*s); ++i) ResourceManager::ReadStream(*s);
  EXPECT_TRUE(ResourceManager::IsComplete(*s));
  ResourceManager::Terminate(*s);
}

inline tools::StreamResource ProjectileDef(const char* name, std::vector<tools::StreamField> fields) {
  return tools::StreamResource{Crc(name), kProjectileType, std::move(fields)};
}

class BulletTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    m_physics = std::make_unique<PhysicsTestWorld>();
    Velmora::ResourceManager::Initialize();
    CProjectileBullet::InitClass(nullptr);
  }
  void TearDown() override {
    CDestructorQueue::Clear();
    g_BulletFactory.Shutdown();
    m_physics.reset();
    SceneTest::TearDown();
  }

  // The definitions the projectile tests use, then the pools.
  void LoadProjectileDefs() {
    using tools::FloatField;
    ReadResourceStream(tools::WriteResourceStream({
        ProjectileDef("Rifle", {FloatField(CProjectileBullet::kFieldDamage, 40.0f),
                                FloatField(CProjectileBullet::kFieldLifetime, 2.0f)}),
        ProjectileDef("Spent", {FloatField(CProjectileBullet::kFieldLifetime, 0.0f)}),
        ProjectileDef("Dark", {FloatField(CProjectileBullet::kFieldTracerWidth, 0.0f)}),
        ProjectileDef("Plain", {}),
    }));
    g_BulletFactory.Init();
  }

  CProjectileBullet* Fire(const char* def, const CVector3& pos, const CVector3& dir, float speed,
                          SceneNode* shooter = nullptr, EClsnId id = static_cast<EClsnId>(1)) {
    CBullet* b = g_BulletFactory.CreateBullet(Crc(def), 0x1234, true, pos, dir, speed, id, 0.0f, shooter, 0xffffffff);
    return b ? b->AsProjectile() : nullptr;
  }

  // A thin wall across the y axis at y, owned by `owner`.
  void AddWall(float y, SceneNode* owner) {
    m_physics->AddFixedBox(hkVector4(2.0f, 0.1f, 2.0f), hkVector4(0.0f, y, 0.0f), 0, owner);
  }

  std::unique_ptr<PhysicsTestWorld> m_physics;
};
