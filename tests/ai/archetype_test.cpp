// Archetypes read from a level's stream: the records, the lookup by id and its fallbacks, the
// first archetype for a soldier without its own; and the intrusive list kept beside them.
#include <gtest/gtest.h>

#include "ai/archetypemanager.h"
#include "ai/linkedlist_local.h"
#include "brain_fixture.h"

namespace {

using AI::Archetype::CArchetypeManager;

// Three of the four accuracies and most other numbers differ from each other, so a value stored in
// the wrong field tends to show. canGoProne is left at its default, which the first test expects
// to read back as 0.
tools::ArchetypeDesc Rifleman() {
  tools::ArchetypeDesc d;
  d.id = 0x1111;
  d.archetypeType = 0xabcd;
  d.health = 120;
  d.supportsAgony = true;
  d.isNemesis = true;
  d.flag = true;
  d.targetingRange = 45.0f;
  d.burstSizeMin = 2;
  d.burstSizeMax = 6;
  d.weaponWaitMin = 0.5f;
  d.weaponWaitMax = 1.5f;
  d.value48 = 3.0f;
  d.accuracy[0] = 8.0f;
  d.accuracy[1] = 6.0f;
  d.accuracy[2] = 4.0f;
  d.accuracy[3] = 2.0f;
  d.value68 = 7.0f;
  d.aimSettleTime = 0.75f;
  d.sightResetTime = 4.0f;
  d.tacticsListId = 0x2222;
  return d;
}

class ArchetypeTest : public ::testing::Test {
 protected:
  // Runs even when a failed ASSERT leaves a test early, so a level's archetypes do not reach the
  // next test through the shared manager.
  void TearDown() override { aitest::UnloadLevelAI(); }
  // Asks for the singleton on every call, so it works before and after a reload within one test.
  const Archetype* Get(uint32_t id) { return CArchetypeManager::GetSingleton()->GetArchetype(id, nullptr); }
};

// The two records set opposite flags: the first supports agony and cannot go prone, the second the
// reverse. A flag carried over from one record to the other would fail here.
TEST_F(ArchetypeTest, AStreamFillsOneRecordPerArchetype) {
  tools::ArchetypeDesc sniper;
  sniper.id = 0x3333;
  sniper.canGoProne = true;
  sniper.health = 80;
  aitest::LoadLevelAI({tools::ArchetypeResource(Rifleman()), tools::ArchetypeResource(sniper)});
  const Archetype* a = Get(0x1111);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_id, 0x1111u);
  EXPECT_EQ(a->m_archetypeType, 0xabcdu);
  EXPECT_EQ(a->m_health, 120);
  EXPECT_EQ(a->m_bSupportsAgony, 1);
  EXPECT_EQ(a->m_bCanGoProne, 0);
  EXPECT_EQ(a->m_bIsNemesis, 1);
  EXPECT_EQ(a->m_bFlag, 1);
  // Exact comparison is sound for these floats: 45, 0.5, 1.5, 0.75 and the rest have exact binary
  // forms.
  EXPECT_EQ(a->m_targetingRange, 45.0f);
  EXPECT_EQ(a->m_burstSizeMin, 2);
  EXPECT_EQ(a->m_burstSizeMax, 6);
  EXPECT_EQ(a->m_weaponWaitMin, 0.5f);
  EXPECT_EQ(a->m_weaponWaitMax, 1.5f);
  EXPECT_EQ(a->m_value48, 3.0f);
  EXPECT_EQ(a->m_value68, 7.0f);
  const float accuracy[4] = {8.0f, 6.0f, 4.0f, 2.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a->m_accuracy[i], accuracy[i]) << "difficulty " << i;
  EXPECT_EQ(a->m_aimSettleTime, 0.75f);
  EXPECT_EQ(a->m_sightResetTime, 4.0f);
  EXPECT_EQ(a->m_tacticsListId, 0x2222u);
  EXPECT_EQ(a->m_spare, 0u);

  const Archetype* b = Get(0x3333);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_health, 80);
  EXPECT_EQ(b->m_bCanGoProne, 1);
  EXPECT_EQ(b->m_bSupportsAgony, 0);
}

// With a single record loaded, 0x9999 must give the very pointer that 0x1111 gives. The fallback
// needs a first record, so an empty level and an unloaded one both give null.
TEST_F(ArchetypeTest, AnUnknownIdGivesTheFirstAndNoArchetypesGiveNull) {
  aitest::LoadLevelAI({});
  EXPECT_EQ(Get(0x1111), nullptr);
  aitest::LoadLevelAI({tools::ArchetypeResource(Rifleman())});
  const Archetype* first = Get(0x1111);
  EXPECT_EQ(Get(0x9999), first);
  aitest::UnloadLevelAI();
  EXPECT_EQ(Get(0x1111), nullptr);
}

// The unknown field comes first and the one that lands in m_health second, so the reader has to
// step over the former to reach the 50.
TEST_F(ArchetypeTest, UnknownFieldsAreIgnoredAndMissingOnesReadZero) {
  aitest::LoadLevelAI(
      {{0x4444, tools::ArchetypeType(), {tools::IntField(0x12345678, 9), tools::IntField(0xc514d0a5, 50)}}});
  const Archetype* a = Get(0x4444);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->m_health, 50);
  EXPECT_EQ(a->m_targetingRange, 0.0f);
  EXPECT_EQ(a->m_tacticsListId, 0u);
}

// Sets the managers up by hand because the stream's header must announce one archetype while two
// follow. The read as a whole still succeeds.
TEST_F(ArchetypeTest, ArchetypesBeyondTheAnnouncedCountAreRefused) {
  Velmora::ResourceManager::Initialize();
  CArchetypeManager::InitClass();
  tools::ArchetypeDesc second = Rifleman();
  second.id = 0x5555;
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(
      {{tools::ArchetypeType(), 1}}, {tools::ArchetypeResource(Rifleman()), tools::ArchetypeResource(second)})));
  EXPECT_EQ(Get(0x5555), Get(0x1111)) << "only the first was filed";
}

// The stream's order decides, not the ids: 0x6666 comes first, so the maximum health is its 10 and
// not the rifleman's 120.
TEST_F(ArchetypeTest, ASoldierWithoutAnArchetypePropertyTakesTheFirst) {
  tools::ArchetypeDesc other;
  other.id = 0x6666;
  other.health = 10;
  aitest::LoadLevelAI({tools::ArchetypeResource(other), tools::ArchetypeResource(Rifleman())});
  aitest::TestSoldier soldier;
  SoldierAI ai;
  ai.Init(soldier, 1, 2);
  EXPECT_EQ(ai.GetArchetype(), Get(0x6666));
  EXPECT_EQ(ai.GetHealthController()->GetMaxHealth(), 10.0f);
}

}  // namespace

// ---- The intrusive list ----

namespace {

// The links live in the elements themselves, so they are declared before the list and outlive it.
// The three insertions give a, b, c.
TEST(CLinkedList, AddsAtEitherEndAndRemovesOnlyWhatItHolds) {
  CLinkedListElement a, b, c, stranger;
  CLinkedList list;
  list.AddElementAtEnd(&b);
  list.AddElementAtBeginning(&a);
  list.AddElementAtEnd(&c);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetHead(), &a);
  EXPECT_EQ(a.GetNextElement(), &b);
  EXPECT_EQ(b.GetNextElement(), &c);
  EXPECT_EQ(list.GetTail(), &c);

  list.RemoveElement(&stranger);
  EXPECT_EQ(list.GetCount(), 3) << "not in the list: nothing changes";
  // The removals take the tail, then the head, then the sole element left, as each has different
  // ends to repair. The last must clear both head and tail.
  list.RemoveElement(&c);
  EXPECT_EQ(list.GetTail(), &b);
  list.RemoveElement(&a);
  EXPECT_EQ(list.GetHead(), &b);
  EXPECT_EQ(a.GetNextElement(), nullptr);
  list.RemoveElement(&b);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetTail(), nullptr);
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
