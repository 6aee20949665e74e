/*
 * Exercises a registry section as an open-addressed hash table of keys with three values each:
 * slot choice, duplicates, removal and growth. Sections also nest: a child sits in its parent
 * under its id as the key, so ids and plain keys share one key space, and destroying a section
 * takes its whole subtree. The manager owns one global section, which outlasts repeated InitClass
 * calls.
 */
#include "system/registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace System::Registry;

Entry Make(uint32_t key, Value a, Value b = 0, Value c = 0) { return Entry{key, {a, b, c}}; }

TEST(RegistrySection, ProbesDownwardFromTheHomeSlotAndWraps) {
  Section s(1, 17);
  Entry* first = s.Add(Make(16, 100));
  // Keys 16 and 32 share home slot 0 in a 17-slot table. The second finds it taken, steps down and
  // wraps to slot 16. Key 48 starts there too and must pass both before it is known to be absent.
  Entry* second = s.Add(Make(32, 200));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(s.SlotOf(first), 0u);
  EXPECT_EQ(s.SlotOf(second), 16u);  // the last slot is reached only by wrapping
  EXPECT_EQ(s.Find(32)->value[0], 200u);
  EXPECT_EQ(s.Find(16)->value[0], 100u);
  EXPECT_EQ(s.Find(0), nullptr);
  EXPECT_EQ(s.Find(48), nullptr);
  EXPECT_EQ(s.Add(Make(0, 1)), nullptr);
}

TEST(RegistrySection, DuplicatesRemovalAndReuse) {
  Section s(1, 17);
  ASSERT_NE(s.Add(Make(5, 1, 2, 3)), nullptr);
  // A duplicate key is refused and the stored values stay: value[1] is still 2, not 9.
  EXPECT_EQ(s.Add(Make(5, 9, 9, 9)), nullptr);
  EXPECT_EQ(s.Find(5)->value[1], 2u);
  EXPECT_EQ(s.Count(), 1u);
  Entry* removed = s.Remove(5);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->key, 5u);  // the key stays in the slot
  // Since the key is still in the slot, Find must tell a removed entry from a live one by more
  // than its key.
  EXPECT_EQ(s.Find(5), nullptr);
  EXPECT_EQ(s.Remove(5), nullptr);
  EXPECT_EQ(s.Count(), 0u);
  Entry* again = s.Add(Make(5, 7));
  EXPECT_EQ(again, removed);
  EXPECT_EQ(s.Find(5)->value[0], 7u);
}

TEST(RegistrySection, GrowsByHalfWhenFullAndKeepsEveryEntry) {
  Section s(1, 17);
  for (uint32_t k = 1; k <= 17; ++k) ASSERT_NE(s.Add(Make(k * 3, k)), nullptr);
  EXPECT_EQ(s.Capacity(), 17u);
  s.Remove(6);  // a removed entry is carried over as a free slot
  // Value 2 is what the fill loop gave key 6 (k = 2), so the check over every k below still holds.
  ASSERT_NE(s.Add(Make(6, 2)), nullptr);
  EXPECT_EQ(s.Capacity(), 17u);
  // The table grows when an add finds no free slot, not when the last one is filled: 17 + 17 / 2 =
  // 25.
  ASSERT_NE(s.Add(Make(1000, 18)), nullptr);
  EXPECT_EQ(s.Capacity(), 25u);
  EXPECT_EQ(s.Count(), 18u);
  for (uint32_t k = 1; k <= 17; ++k) EXPECT_EQ(s.Find(k * 3)->value[0], k);
  EXPECT_EQ(s.Find(1000)->value[0], 18u);
  // Step by step: 10 becomes 15, 15 + 25 is 40, and 40 becomes 60.
  s.GrowBy(10);  // RecommendedSize(RecommendedSize(10) + 25) = 60
  EXPECT_EQ(s.Capacity(), 60u);
  EXPECT_EQ(s.Find(1000)->value[0], 18u);
  Section tiny(2, 0);
  EXPECT_EQ(tiny.Capacity(), 2u);
  for (uint32_t k = 1; k <= 10; ++k) ASSERT_NE(tiny.Add(Make(k, k)), nullptr);
  EXPECT_EQ(tiny.Find(10)->value[0], 10u);
}

struct Collect : ICallback {
  std::vector<uint32_t> keys;
  void OnEntry(Section&, Entry& e) override { keys.push_back(e.key); }
};

TEST(RegistrySection, ChildSectionsAndWalks) {
  Section* root = Manager::CreateSection(0x1234, 17);
  Section* child = root->CreateChildSection(7, 5);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Id(), 7u);
  EXPECT_EQ(root->FindChildSection(7), child);
  EXPECT_EQ(root->CreateChildSection(7, 5), nullptr);
  Section* grandchild = child->CreateChildSection(8, 5);
  ASSERT_NE(grandchild, nullptr);
  grandchild->Add(Make(1, 1));
  root->Add(Make(9, 1));
  EXPECT_EQ(root->FindChildSection(9), nullptr);  // a plain entry is no child
  Collect c;
  root->ForEachEntry(c);
  // The walk stays in its own section: key 8 in the child and key 1 in the grandchild are not
  // visited.
  EXPECT_EQ(c.keys, (std::vector<uint32_t>{7, 9}));  // slot order: 7 at slot 7, 9 at slot 9
  root->DestroyChildSection(7);                      // destroys its child too (ASan reports a leak otherwise)
  EXPECT_EQ(root->Find(7), nullptr);
  // The id is already gone, so this call must do nothing.
  root->DestroyChildSection(7);
  root->CreateChildSection(3, 3)->CreateChildSection(4, 3);
  Manager::DestroySection(root);  // and the whole tree
  Manager::DestroySection(nullptr);
}

TEST(RegistryManager, OwnsTheGlobalSection) {
  ASSERT_TRUE(Manager::InitClass());
  Section* global = Manager::GetSingleton()->GetGlobalSection();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->Id(), 0x2EEA5EF0u);
  EXPECT_EQ(global->Capacity(), 17u);
  EXPECT_TRUE(Manager::InitClass());
  EXPECT_EQ(Manager::GetSingleton()->GetGlobalSection(), global);
  EXPECT_EQ(Manager::RecommendedSize(17), 25u);
}

}  // namespace
