// The string pool: the constant strings, interning with its user count and pin, removal, and
// the tear-down that releases what is left.

#include <string>

#include "harness.h"

namespace {

using vyxtest::LiveBlocks;
using vyxtest::VyxHarness;

// The fixture adds nothing to the harness. The tests count on finding an initialized pool, so each
// one that calls Teardown initializes the pool again before it ends.
class StringPoolTest : public VyxHarness {};

TEST_F(StringPoolTest, ConstantStringsLiveBetweenInitializeAndTeardown) {
  struct Case {
    int number;
    const char* text;
  };
  const Case cases[] = {{0, "__proto__"}, {23, "_x"},         {52, "false"}, {94, "movieclip"},
                        {100, "object"},  {120, "prototype"}, {168, "true"}, {177, "yMin"}};
  for (const Case& c : cases) EXPECT_STREQ(StringPool::saConstant[c.number].c_str(), c.text) << c.number;
  for (const QelStringC& constant : StringPool::saConstant) EXPECT_FALSE(constant.IsEmpty());

  // Copied while the pool is up, so that the copy and the constant share one text when Teardown
  // empties the constant.
  const QelStringC kept(StringPool::saConstant[120]);
  StringPool::Teardown();
  for (const QelStringC& constant : StringPool::saConstant) EXPECT_TRUE(constant.IsEmpty());
  EXPECT_EQ(StringPool::spPool, nullptr);
  EXPECT_EQ(StringPool::spPoolSize, 0);
  EXPECT_STREQ(kept.c_str(), "prototype") << "a sharer keeps the text";
  StringPool::Initialize(kStringPoolSize);
}

TEST_F(StringPoolTest, InterningCountsUsersAndIsCaseSensitive) {
  VyxString* name = StringPool::GetFromPool("Name");
  EXPECT_STREQ(name->m_string.c_str(), "Name");
  // The hash ignores letter case, so "Name" and "name" share a hash and only the comparison of the
  // texts keeps them apart.
  EXPECT_EQ(name->m_string.GetHashValue(), QelStringC::HashOf("name"));
  // Two counts are at work: the reference count stays at 1 for the pool itself, while the
  // collector root count holds the number of users and goes from 1 to 2 on the second request.
  EXPECT_EQ(name->getRefCount(), 1u) << "the pool's reference";
  EXPECT_EQ(name->getGCRoot(), 1u);
  EXPECT_EQ(StringPool::GetFromPool("Name"), name);
  EXPECT_EQ(name->getGCRoot(), 2u);
  EXPECT_EQ(name->getRefCount(), 1u);

  VyxString* lower = StringPool::GetFromPool("name");
  EXPECT_NE(lower, name) << "same hash, other text";
  EXPECT_EQ(StringPool::GetFromPool("Name"), name);
  EXPECT_EQ(StringPool::GetFromPool(""), StringPool::GetFromPool(""));
}

TEST_F(StringPoolTest, RemovingTheLastUserReleasesTheString) {
  VyxString* s = StringPool::GetFromPool("level");
  // The result is dropped, but the call still counts as a second user. The user count then runs 2,
  // 1 after a removal, 2 after another request, and 0 after two more removals.
  StringPool::GetFromPool("level");
  Drain();
  StringPool::RemoveFromPool(s);
  EXPECT_EQ(s->getGCRoot(), 1u);
  EXPECT_EQ(StringPool::GetFromPool("level"), s);
  StringPool::RemoveFromPool(s);
  StringPool::RemoveFromPool(s);
  EXPECT_EQ(s->getGCRoot(), 0u);
  EXPECT_EQ(s->getRefCount(), 0u) << "the pool dropped its reference";
  EXPECT_TRUE(s->IsReleaseAtEnd()) << "queued for the next drain";
  StringPool::RemoveFromPool(s);
  EXPECT_EQ(s->getRefCount(), 0u) << "a string out of the pool has no pool user to drop";

  Drain();
  EXPECT_EQ(StringPool::spFirstFree, s) << "the drain killed it";
  VyxString* again = StringPool::GetFromPool("level");
  // The same address shows that the free list handed the block out again, not that the old string
  // survived; the counts below start from 1 again.
  EXPECT_EQ(again, s) << "made afresh from the free list";
  EXPECT_EQ(again->getGCRoot(), 1u);
  EXPECT_EQ(again->getRefCount(), 1u);
}

TEST_F(StringPoolTest, ThreeHundredUsersPinTheString) {
  VyxString* s = nullptr;
  // The user count stops at kPinned before 300 requests are through. From there removals no longer
  // lower it, since a stopped counter can't tell how many users remain.
  for (int i = 0; i < 300; ++i) s = StringPool::GetFromPool("pinned");
  EXPECT_EQ(s->getGCRoot(), StringPool::kPinned);
  for (int i = 0; i < 300; ++i) StringPool::RemoveFromPool(s);
  EXPECT_EQ(s->getGCRoot(), StringPool::kPinned);
  EXPECT_EQ(s->getRefCount(), 1u);
  EXPECT_EQ(StringPool::GetFromPool("pinned"), s) << "still interned";
}

TEST_F(StringPoolTest, ManyTextsInFewBuckets) {
  StringPool::Teardown();
  StringPool::Initialize(0);  // no buckets asked for: one
  EXPECT_EQ(StringPool::spPoolSize, 1);
  std::vector<VyxString*> made;
  for (int i = 0; i < 100; ++i)
    made.push_back(StringPool::GetFromPool(std::string("t").append(std::to_string(i)).c_str()));
  Drain();
  // Each text is requested a second time here and so has two users, which is why the loop below
  // removes every string twice.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(StringPool::GetFromPool(std::string("t").append(std::to_string(i)).c_str()), made[i]);
  // Takes out the odd numbers, 99 down to 1, so that strings are unlinked from the single chain
  // while the even ones must stay reachable through it.
  for (int i = 99; i >= 0; i -= 2) {
    StringPool::RemoveFromPool(made[i]);
    StringPool::RemoveFromPool(made[i]);
  }
  Drain();
  for (int i = 0; i < 100; i += 2)
    EXPECT_EQ(StringPool::GetFromPool(std::string("t").append(std::to_string(i)).c_str()), made[i]);
}

TEST_F(StringPoolTest, TeardownLeavesNoLiveBlock) {
  const size_t before = LiveBlocks();
  for (int i = 0; i < 40; ++i) StringPool::GetFromPool(("member" + std::to_string(i)).c_str());
  Drain();
  EXPECT_GT(LiveBlocks(), before);
  StringPool::Teardown();
  Drain();
  // The temporary pool holds blocks of its own that Teardown leaves alone; they have to go before
  // the absolute count of 2 can hold.
  StringPool::ClearTemporaryPool();
  EXPECT_EQ(LiveBlocks(), 2u) << "only the release vector and its items";
  StringPool::Initialize(kStringPoolSize);
}

// Refuses only a block the size of the bucket array.
void* StringPoolRefusingAlloc(unsigned size) {
  // Matches the request of Initialize(1024) below, 1024 pointers. Other sizes pass through, so
  // only the bucket array fails.
  return size == sizeof(VyxString*) * 1024 ? nullptr : vyxtest::HarnessAlloc(size);
}

TEST_F(StringPoolTest, WithoutMemoryForTheBucketsThePoolKeepsOneChain) {
  StringPool::Teardown();
  gVyxFuncs.memAlloc = StringPoolRefusingAlloc;
  StringPool::Initialize(1024);
  // Restored at once, so that the strings made below get their memory normally.
  gVyxFuncs.memAlloc = vyxtest::HarnessAlloc;
  ASSERT_NE(StringPool::spPool, nullptr);
  EXPECT_EQ(StringPool::spPoolSize, 1);
  VyxString* first = StringPool::GetFromPool("first");
  VyxString* second = StringPool::GetFromPool("second");
  EXPECT_NE(first, second);
  EXPECT_EQ(StringPool::GetFromPool("first"), first);
  StringPool::Teardown();  // must not hand the fallback chain to the allocator's free
  EXPECT_EQ(StringPool::spPool, nullptr);
  StringPool::Initialize(kStringPoolSize);
}

}  // namespace
