// Pooled values: booleans, integers, floats and strings killed by a drain wait on their free
// lists, come back from them before anything is allocated, and leave only through ClearPool and
// ClearTemporaryPool.

#include <string>

#include "harness.h"

namespace {

using vyxtest::LiveBlocks;
using vyxtest::VyxHarness;

// Adds nothing to the harness; the template parameter is what lets the same tests be built once
// for each kind of pooled number.
template <class T>
class VyxPoolTest : public VyxHarness {};

// Each kind names a class and two values. They differ so that an object coming back from the free
// list with its old value would be noticed.
struct BooleanKind {
  using Type = VyxBoolean;
  static constexpr int32_t kFirst = 1, kSecond = 0;
};
struct IntegerKind {
  using Type = VyxInteger;
  static constexpr int32_t kFirst = 17, kSecond = -4;
};
struct FloatKind {
  using Type = VyxFloat;
  static constexpr float kFirst = 1.5f, kSecond = -8.0f;
};
using Kinds = ::testing::Types<BooleanKind, IntegerKind, FloatKind>;
TYPED_TEST_SUITE(VyxPoolTest, Kinds);

// Follows two objects through a whole life: created, killed by a drain, handed out again in
// free-list order, and finally freed. The count of live blocks at each step tells reuse from
// allocation.
TYPED_TEST(VyxPoolTest, RecycledFromTheFreeListAndClearedByClearPool) {
  using Value = typename TypeParam::Type;
  Value* first = Value::Create(TypeParam::kFirst);
  Value* second = Value::Create(TypeParam::kSecond);
  const uint32_t fresh = first->getHeader();
  const size_t blocks = LiveBlocks();
  this->Drain();
  EXPECT_EQ(LiveBlocks(), blocks) << "killing only returns them to the free list";
  EXPECT_EQ(Value::spFirstFree, first) << "the drain takes the last queued first";

  first->setGCMark(true);  // a stray mark stays; type, defined and deferred bits are kept
  Value* again = Value::Create(TypeParam::kSecond);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->GetValue(), TypeParam::kSecond);
  EXPECT_EQ(again->getRefCount(), 0u);
  EXPECT_TRUE(again->IsReleaseAtEnd());
  // Coming off the free list must queue the value for release again, as its last entry, or the
  // next drain would miss it.
  EXPECT_EQ(gpValuesToRelease->GetItem(gpValuesToRelease->GetCount() - 1), again);
  EXPECT_EQ(again->getHeader() & ~VyxValue::kMarkBit, fresh);
  EXPECT_EQ(Value::Create(TypeParam::kFirst), second);
  EXPECT_EQ(Value::spFirstFree, nullptr);
  EXPECT_EQ(LiveBlocks(), blocks) << "nothing allocated while the list held objects";

  // The list is empty now, so this one has to be allocated.
  Value* third = Value::Create(TypeParam::kFirst);
  EXPECT_EQ(LiveBlocks(), blocks + 1);
  third->AddRef();
  this->Drain();
  EXPECT_FALSE(third->IsReleaseAtEnd()) << "a referenced value lives on";
  // Drops the reference by hand and kills the value, so that all three objects end on the free
  // list.
  third->setRefCount(0);
  third->DeleteThis();
  this->Drain();

  Value::ClearPool();
  EXPECT_EQ(Value::spFirstFree, nullptr);
  // From blocks + 1, freeing the three pooled objects leaves blocks - 2.
  EXPECT_EQ(LiveBlocks(), blocks - 2);
}

TYPED_TEST(VyxPoolTest, RecycledValueIsNotQueuedWhenTheVectorIsFull) {
  using Value = typename TypeParam::Type;
  Value::Create(TypeParam::kFirst);
  this->Drain();
  // With no room in the release vector the value is still handed out, but no drain will ever find
  // it, so the test has to delete it itself.
  this->RenewReleaseVector(0);
  Value* again = Value::Create(TypeParam::kSecond);
  EXPECT_FALSE(again->IsReleaseAtEnd());
  EXPECT_EQ(gpValuesToRelease->GetCount(), 0);
  again->DeleteThis();
}

class VyxStringFreeListTest : public VyxHarness {};

TEST_F(VyxStringFreeListTest, SmallUnsharedBuffersStayWithRecycledStrings) {
  VyxString* kept = VyxString::Create();
  kept->m_string = "short text";
  VyxString* shared = VyxString::Create();
  shared->m_string = "shared text";
  VyxString* large = VyxString::Create();
  large->m_string = QelStringC('L', 100u);
  // A second owner of the text's buffer, which makes that buffer one the recycled string may not
  // keep.
  const QelStringC sharer(shared->m_string);
  const size_t blocks = LiveBlocks();
  this->Drain();
  EXPECT_EQ(StringPool::spFirstFree, kept);
  EXPECT_TRUE(large->m_string.IsEmpty()) << "a buffer over 33 bytes goes with the kill";
  // Only the 100-character buffer is gone: the short one stays with its string and the shared one
  // with its sharer.
  EXPECT_EQ(LiveBlocks(), blocks - 1);

  VyxString* again = VyxString::Create();
  EXPECT_EQ(again, kept);
  // Length 0 and not IsEmpty together mean that the text was cleared but its buffer kept.
  EXPECT_EQ(again->m_string.GetLength(), 0u);
  EXPECT_FALSE(again->m_string.IsEmpty()) << "its own block is kept for the next text";
  EXPECT_EQ(again->getRefCount(), 0u);
  EXPECT_TRUE(again->IsReleaseAtEnd());
  EXPECT_EQ(VyxString::Create(), shared);
  EXPECT_TRUE(shared->m_string.IsEmpty()) << "a shared block stays with its sharer";
  EXPECT_STREQ(sharer.c_str(), "shared text");
  EXPECT_EQ(VyxString::Create(), large);
  EXPECT_EQ(LiveBlocks(), blocks - 1);
  this->Drain();

  StringPool::ClearTemporaryPool();
  EXPECT_EQ(StringPool::spFirstFree, nullptr);
}

TEST_F(VyxStringFreeListTest, NoBlockOutlivesPoolsAndStringPool) {
  for (int i = 0; i < 50; ++i) {
    VyxString::Create()->m_string.Format("text number %d of a batch", i);
    VyxInteger::Create(i);
    VyxFloat::Create(float(i) / 2);
    VyxBoolean::Create(i & 1);
    // Only seven different texts over fifty requests, so the string pool sees repeats as well as
    // new entries.
    StringPool::GetFromPool(std::to_string(i % 7).c_str());
  }
  this->Drain();
  // The fixture's tear-down clears every list and checks the count of live blocks.
}

}  // namespace
