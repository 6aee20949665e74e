// The smart-object registry: named effects filed per instance, found and removed again, and
// emptied when a level ends so no entry reaches the next level.

#include <gtest/gtest.h>

#include "smart_object/smartobjectmanager.h"
#include "smart_object/smartobjectregistry.h"

namespace {

using SmartObject::Registry;

// Only instance addresses take part in the keys.
alignas(16) char g_storage[2][16];
// No instance is ever constructed in this storage, so the reference may be handed to the registry
// for its address but no member may be called through it.
SmartObject::Instance& A() { return *reinterpret_cast<SmartObject::Instance*>(g_storage[0]); }
SmartObject::Instance& B() { return *reinterpret_cast<SmartObject::Instance*>(g_storage[1]); }
// Turns a number into a recognisable pointer value; it points at nothing and must only be stored
// and compared.
IParticleSystem* P(uintptr_t n) { return reinterpret_cast<IParticleSystem*>(n); }

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry::InitClass();
    // The tables are static and outlive a test, so they are emptied before as well as after each
    // one.
    Registry::Reset();
  }
  void TearDown() override { Registry::Reset(); }
};

TEST_F(RegistryTest, InstancesSharingANameKeepSeparateEntries) {
  // The accessor returns a reference to the entry, so assigning through it files the effect under
  // the name and instance together.
  Registry::Particle(7, A()) = P(0x100);
  Registry::Particle(7, B()) = P(0x200);
  Registry::Particle(3, A()) = P(0x300);
  EXPECT_TRUE(Registry::ParticleExists(7, A()));
  EXPECT_FALSE(Registry::ParticleExists(8, A()));
  // Taking out B's entry for name 7 must leave A's entry for 7 in place, which the next removal
  // shows.
  EXPECT_EQ(Registry::GetParticleAndRemove(7, B()), P(0x200));
  EXPECT_FALSE(Registry::ParticleExists(7, B()));
  EXPECT_EQ(Registry::GetParticleAndRemove(7, A()), P(0x100));
  EXPECT_EQ(Registry::GetParticleAndRemove(3, A()), P(0x300));
  EXPECT_EQ(Registry::s_particles.Size(), 0u);
}

TEST_F(RegistryTest, AccessorAddsANullEntryAndAbsentRemovalChangesNothing) {
  // Merely reading through the accessor files a zero entry, so SoundExists answers true
  // afterwards; ask with SoundExists to avoid adding one.
  EXPECT_EQ(Registry::Sound(5, A()), 0u);
  EXPECT_TRUE(Registry::SoundExists(5, A()));
  Registry::Sound(5, A()) = 42;
  EXPECT_EQ(Registry::GetSoundAndRemove(6, A()), 0u);
  EXPECT_EQ(Registry::GetAnimLightAndRemove(5, A()), nullptr);
  EXPECT_EQ(Registry::GetBillboardAndRemove(5, A()), nullptr);
  // Still the one entry for name 5: the failed removal of name 6 neither added nor took anything.
  EXPECT_EQ(Registry::s_sounds.Size(), 1u);
  EXPECT_EQ(Registry::GetSoundAndRemove(5, A()), 42u);
}

TEST_F(RegistryTest, LevelEndEmptiesEveryTable) {
  Registry::Particle(1, A()) = P(0x10);
  Registry::AnimLight(1, A()) = reinterpret_cast<CAnimLight*>(0x20);
  Registry::Billboard(1, A()) = reinterpret_cast<CBillboard*>(0x30);
  Registry::Sound(1, A()) = 9;
  SmartObject::Manager::Shutdown();
  EXPECT_FALSE(Registry::ParticleExists(1, A()));
  EXPECT_FALSE(Registry::AnimLightExists(1, A()));
  EXPECT_FALSE(Registry::BillboardExists(1, A()));
  EXPECT_FALSE(Registry::SoundExists(1, A()));
}

}  // namespace
