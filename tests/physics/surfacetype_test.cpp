/*
 * Loads small material lists into CSurfaceType and checks its lookups by surface index. The list
 * is static state shared by the tests, so each test calls InitClass before it queries.
 */
#include "physics/surfacetype.h"

#include <gtest/gtest.h>

namespace {

CDBMaterial Material(uint16_t flags, uint16_t sound, uint32_t decal, uint32_t particle) {
  CDBMaterial m;
  m.m_uFilterInfo = 0;
  m.m_uFlags = flags;
  m.m_uSoundIndex = sound;
  m.m_uDecalCRC = decal;
  m.m_uParticleCRC = particle;
  return m;
}

TEST(SurfaceTypeTest, ReadsTheMaterialList) {
  const CDBMaterial list[] = {Material(0x0001, 3, 0x11111111, 0x22222222), Material(0x0080, 0xffff, 5, 6),
                              Material(0x0008, 0, 0, 0)};
  // Stored big-endian: the flags word of entry 0 is the bytes 00 01 at offset 4.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&list[0])[5], 0x01);
  CSurfaceType::InitClass(list, 3);
  EXPECT_EQ(CSurfaceType::GetDecalCRC(0), 0x11111111u);
  EXPECT_EQ(CSurfaceType::GetParticleCRC(0), 0x22222222u);
  EXPECT_EQ(CSurfaceType::GetSoundIndex(1), 0xffffu);
  // Either bit 0x0001 or bit 0x0080 alone makes a surface shoot-through; entry 2 carries only
  // 0x0008, which makes it climbable instead.
  EXPECT_TRUE(CSurfaceType::IsShootThru(0));
  EXPECT_TRUE(CSurfaceType::IsShootThru(1));
  EXPECT_FALSE(CSurfaceType::IsShootThru(2));
  EXPECT_TRUE(CSurfaceType::IsClimbable(2));
  EXPECT_FALSE(CSurfaceType::IsClimbable(0));
  // An index outside the list answers the defaults.
  EXPECT_EQ(CSurfaceType::GetDecalCRC(3), 0u);
  EXPECT_EQ(CSurfaceType::GetSoundIndex(0xffff), 0u);
  EXPECT_FALSE(CSurfaceType::IsShootThru(3));
  // A count of 0 drops the list even though the pointer is valid; the array is local, so no
  // pointer to it may outlive this test.
  CSurfaceType::InitClass(list, 0);
  EXPECT_EQ(CSurfaceType::g_pMaterials, nullptr);
}

TEST(SurfaceTypeTest, WithoutAListEveryQueryAnswersZeroOrFalse) {
  // Index 0 is below the count of 4, so the null list alone must bring out the defaults.
  CSurfaceType::InitClass(nullptr, 4);
  EXPECT_EQ(CSurfaceType::GetDecalCRC(0), 0u);
  EXPECT_EQ(CSurfaceType::GetParticleCRC(0), 0u);
  EXPECT_EQ(CSurfaceType::GetSoundIndex(0), 0u);
  EXPECT_FALSE(CSurfaceType::IsShootThru(0));
  EXPECT_FALSE(CSurfaceType::IsClimbable(0));
}

}  // namespace
