// Value release and the collector: the death rules of Release and the drain, the collected-value
// list, collections of cycles, roots and long chains, and the shutdown's CleanAll.

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyxobject_local.h"

namespace {

using vyxtest::LiveBlocks;
using vyxtest::VyxHarness;

// One log for the whole file, filled by the destructors and destroy passes and emptied before each
// test. Tests read the order of deaths from it.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// A plain object that records its destroy passes and its destruction.
class Traced final : public VyxObject {
 public:
  explicit Traced(std::string name) : m_name(std::move(name)) {}
  ~Traced() override { Events().push_back("free " + m_name); }
  void PreDestroy() override { Events().push_back("pre " + m_name); }
  // Logs first, then lets the base class drop the member references. Without the forward call,
  // members would keep counts from a dead owner.
  void DestroyGCPointers() override {
    Events().push_back("pointers " + m_name);
    VyxObject::DestroyGCPointers();
  }

 private:
  std::string m_name;
};

bool Freed(const std::string& name) {
  for (const std::string& e : Events()) {
    if (e == "free " + name) return true;
  }
  return false;
}

// Gives the first position of an event, or -1 if it is not logged. Since -1 sorts before every
// real position, a "less than" check on a missing event would pass unless its presence is checked
// as well.
int IndexOf(const std::string& event) {
  for (size_t i = 0; i < Events().size(); ++i) {
    if (Events()[i] == event) return int(i);
  }
  return -1;
}

// Writes straight into the owner's member hash, which takes a counted reference to the value.
void GcSetMember(VyxValue* owner, const char* name, VyxValue* value) {
  const QelStringC key(name);
  owner->GetNativeHashVirtual()->Set(&key, value);
}

// Copies the list into a vector by following the links from the newest value, so tests can compare
// order and length.
std::vector<VyxValue*> ListedValues() {
  std::vector<VyxValue*> listed;
  for (VyxValue* v = VyxGC::sFirstVyxValue; v; v = VyxGC::GetNext(v)) listed.push_back(v);
  return listed;
}

class VyxGCTest : public VyxHarness {
 protected:
  void SetUp() override {
    VyxHarness::SetUp();
    Events().clear();
  }
};

// New values start with no references and already queued for release. The drain looks at each
// one's count: dropped has 0 and dies, while the other three have been taken by someone and merely
// leave the queue.
TEST_F(VyxGCTest, DrainKillsWhatNobodyTookAndKeepsTheRest) {
  Traced* dropped = new Traced("dropped");
  Traced* stored = new Traced("stored");
  Traced* bounced = new Traced("bounced");
  Traced* owner = new Traced("owner");
  owner->AddRef();
  GcSetMember(owner, "kept", stored);
  bounced->AddRef();
  bounced->Release();  // 1 -> 0 -> 1 before the drain
  bounced->AddRef();
  EXPECT_TRUE(bounced->IsReleaseAtEnd());
  // Four values were made, and bounced fell to 0 once more, yet the queue holds 4 and not 5.
  EXPECT_EQ(gpValuesToRelease->GetCount(), 4) << "a value already queued is not queued again";

  Drain();
  EXPECT_TRUE(Freed("dropped"));
  EXPECT_LT(IndexOf("pre dropped"), IndexOf("pointers dropped"));
  EXPECT_LT(IndexOf("pointers dropped"), IndexOf("free dropped"));
  EXPECT_FALSE(Freed("stored"));
  EXPECT_FALSE(Freed("bounced"));
  EXPECT_FALSE(Freed("owner"));
  // The single count is the one held by the owner's member hash.
  EXPECT_EQ(stored->getRefCount(), 1u);
  EXPECT_FALSE(stored->IsReleaseAtEnd());
  EXPECT_FALSE(bounced->IsReleaseAtEnd());
  EXPECT_EQ(gpValuesToRelease->GetCount(), 0);
  (void)dropped;

  // The last release queues the value again; it dies at the next drain, not at the release.
  bounced->Release();
  EXPECT_TRUE(bounced->IsReleaseAtEnd());
  EXPECT_FALSE(Freed("bounced"));
  Drain();
  EXPECT_TRUE(Freed("bounced"));
}

// Killing outer takes middle from 1 to 0, and killing middle does the same to the number. Both are
// queued while the drain is running, so it has to go on until the queue is really empty.
TEST_F(VyxGCTest, DeathsDuringADrainAreHandledInTheSameDrain) {
  Traced* outer = new Traced("outer");
  Traced* middle = new Traced("middle");
  VyxInteger* number = VyxInteger::Create(5);
  GcSetMember(outer, "m", middle);
  GcSetMember(middle, "n", number);
  Drain();  // outer dies; middle and the number follow within the drain
  EXPECT_TRUE(Freed("outer"));
  EXPECT_TRUE(Freed("middle"));
  // An integer logs no event, so its death is seen by its block standing at the head of the
  // integer free list.
  EXPECT_EQ(VyxInteger::spFirstFree, number);
  EXPECT_EQ(gpValuesToRelease->GetCount(), 0);
  EXPECT_EQ(VyxGC::sFirstVyxValue, nullptr);
}

TEST_F(VyxGCTest, LastReleaseWithTheVectorFullDeletesAtOnce) {
  Traced* object = new Traced("object");
  object->AddRef();
  // Takes the object out of the queue with its count at 1, so that the later Release would have to
  // queue it again.
  Drain();
  // Room for a single value: the integer made next takes it, and the object's last release finds
  // no place to wait.
  RenewReleaseVector(1);
  VyxInteger::Create(1);  // fills the vector
  ASSERT_TRUE(gpValuesToRelease->IsFull());
  object->Release();
  EXPECT_TRUE(Freed("object"));
  EXPECT_EQ(VyxGC::sFirstVyxValue, nullptr);
  Drain();
}

TEST_F(VyxGCTest, ReleaseDuringTheDestroyPassesLeavesCollectedValuesToTheCollector) {
  Traced* object = new Traced("object");
  VyxInteger* number = VyxInteger::Create(3);
  object->AddRef();
  number->AddRef();
  Drain();
  // Puts the values in the state they meet during the collector's destroy passes, when deleting a
  // collected value from Release would pull it from under the collector.
  VyxValue::sbSuspendRefcountDeletions = 1;
  object->Release();
  number->Release();
  VyxValue::sbSuspendRefcountDeletions = 0;
  EXPECT_EQ(object->getRefCount(), 0u);
  EXPECT_FALSE(object->IsReleaseAtEnd()) << "neither queued nor deleted";
  EXPECT_TRUE(number->IsReleaseAtEnd()) << "values without collection are queued as usual";
  EXPECT_EQ(gpValuesToRelease->GetCount(), 1);
  // The object has a count of 0 but is not in the queue, so this drain passes it by. The
  // collection that follows is what frees it.
  Drain();
  EXPECT_FALSE(Freed("object"));
  VyxGC::CleanUnreachable();
  EXPECT_TRUE(Freed("object"));
}

// A value without deferred delete (a holder's constructor) dies at its last release.
class Undeferred final : public VyxValueGC {
 public:
  // CIH_ONLY picks the constructor that leaves the value out of the release queue, so nothing is
  // deferred.
  Undeferred() : VyxValueGC(kVyxTypeCIHBare, CIH_ONLY) {}
  ~Undeferred() override { Events().push_back("free undeferred"); }
  void RegisterReferences() override {}
};

TEST_F(VyxGCTest, ValueWithoutDeferredDeleteDiesAtItsLastRelease) {
  Undeferred* holder = new Undeferred();
  EXPECT_FALSE(holder->IsReleaseAtEnd());
  holder->AddRef();
  holder->Release();
  EXPECT_TRUE(Freed("undeferred"));
  EXPECT_EQ(gpValuesToRelease->GetCount(), 0);
}

TEST_F(VyxGCTest, CollectedValuesAreListedNewestFirstBehindTwoLinks) {
  Traced* a = new Traced("a");
  Traced* b = new Traced("b");
  Traced* c = new Traced("c");
  // Values are added at the front: a, b, c in order of creation gives c, b, a.
  EXPECT_EQ(ListedValues(), (std::vector<VyxValue*>{c, b, a}));
  EXPECT_EQ(VyxGC::GetPrevious(c), nullptr);
  EXPECT_EQ(VyxGC::GetPrevious(a), b);
  VyxGC::RemoveGCVyxValue(b);
  VyxGC::RemoveGCVyxValue(b);  // a second unlink changes nothing
  EXPECT_EQ(ListedValues(), (std::vector<VyxValue*>{c, a}));
  // Removes the head this time, so the list start must move on to a and the back link of a must
  // become null.
  VyxGC::RemoveGCVyxValue(c);
  EXPECT_EQ(ListedValues(), (std::vector<VyxValue*>{a}));
  EXPECT_EQ(VyxGC::GetPrevious(a), nullptr);
  // Adding c and then b to a list holding only a gives b, c, a. Unlinking did not take the values
  // out of the release queue, which is why the Drain below still frees all three.
  VyxGC::AddGCVyxValue(c);
  VyxGC::AddGCVyxValue(b);
  EXPECT_EQ(ListedValues(), (std::vector<VyxValue*>{b, c, a}));
  Drain();
  EXPECT_EQ(VyxGC::sFirstVyxValue, nullptr);
}

TEST_F(VyxGCTest, CycleDiesInOneCollectionAfterBothDestroyPasses) {
  Traced* a = new Traced("a");
  Traced* b = new Traced("b");
  GcSetMember(a, "peer", b);
  GcSetMember(b, "peer", a);
  // Each object is held once by the other, so neither count reaches 0 and the drain frees neither.
  Drain();
  EXPECT_FALSE(Freed("a"));
  VyxGC::CleanUnreachable();
  ASSERT_TRUE(Freed("a"));
  ASSERT_TRUE(Freed("b"));
  // Both objects must finish both passes before either is freed. The pointer pass of one releases
  // the other, which therefore still has to exist.
  const int firstFree = std::min(IndexOf("free a"), IndexOf("free b"));
  for (const char* pass : {"pre a", "pointers a", "pre b", "pointers b"}) {
    EXPECT_GE(IndexOf(pass), 0) << pass;
    EXPECT_LT(IndexOf(pass), firstFree) << pass;
  }
  EXPECT_EQ(VyxGC::sFirstVyxValue, nullptr);
}

// Each survivor is reached by a different route: root by its flag, member through a hash, proto
// through __proto__, implemented through the interface array and registered through the
// registration hash.
TEST_F(VyxGCTest, RootsAndWhatTheyReachSurviveWithTheirMarksCleared) {
  Traced* root = new Traced("root");
  root->setGCRoot(1);
  root->AddRef();  // held from outside the script world: only the root count keeps it
  Traced* member = new Traced("member");
  Traced* proto = new Traced("proto");
  Traced* implemented = new Traced("implemented");
  Traced* registered = new Traced("registered");
  Traced* lost = new Traced("lost");
  VyxString* text = VyxString::Create();
  text->m_string = "a member text";
  GcSetMember(root, "member", member);
  GcSetMember(member, "__proto__", proto);
  GcSetMember(member, "text", text);
  auto** interfaces = static_cast<VyxValue**>(gVyxFuncs.memAlloc(sizeof(VyxValue*)));
  interfaces[0] = implemented;
  proto->SetImplementedObjects(interfaces, 1);
  // A counted reference without a root flag; the collection must free this object all the same.
  lost->AddRef();
  GcSetMember(lost, "member", member);

  VyxNativeHash* registry = new VyxNativeHash(8);
  gpObjRegistrationHash = registry;
  GcSetMember(lost, "registered", registered);
  const QelStringC symbol("Symbol");
  registry->Set(&symbol, registered);
  Drain();

  // The second round checks that the first one left the survivors in a state from which they can
  // be marked again.
  for (int collection = 0; collection < 2; ++collection) {
    VyxGC::CleanUnreachable();
    for (const char* name : {"root", "member", "proto", "implemented", "registered"}) {
      EXPECT_FALSE(Freed(name)) << name;
    }
    EXPECT_TRUE(Freed("lost"));
    for (VyxValue* v : ListedValues()) EXPECT_FALSE(v->getGCMark());
  }
  // The five named survivors. The string is alive as well but is not a collected value, so it is
  // not listed.
  EXPECT_EQ(ListedValues().size(), 5u);
  EXPECT_EQ(member->getRefCount(), 1u) << "the lost object's reference went with its pointers";
  EXPECT_STREQ(text->m_string.c_str(), "a member text");

  registry->ClearData();
  // Nulled before the delete so that the global does not point at a freed hash.
  gpObjRegistrationHash = nullptr;
  delete registry;
}

TEST_F(VyxGCTest, CollectionDrainsWhatItReleasesAndEmptiesTheFreeLists) {
  Traced* garbage = new Traced("garbage");
  GcSetMember(garbage, "n", VyxInteger::Create(1));
  GcSetMember(garbage, "f", VyxFloat::Create(2.0f));
  GcSetMember(garbage, "b", VyxBoolean::Create(1));
  VyxString* s = VyxString::Create();
  s->m_string = "text";
  GcSetMember(garbage, "s", s);
  garbage->AddRef();  // a count does not keep an unreachable object alive
  Drain();
  // Counted after the drain, when the object is still whole: it is unreachable, but its extra
  // reference kept it from dying there.
  const size_t before = LiveBlocks();
  VyxGC::CleanUnreachable();
  EXPECT_TRUE(Freed("garbage"));
  EXPECT_EQ(gpValuesToRelease->GetCount(), 0);
  // The collection released the integer, float, boolean and string along with the object. Empty
  // free lists show that their blocks were given back and not just pooled.
  EXPECT_EQ(VyxInteger::spFirstFree, nullptr);
  EXPECT_EQ(VyxFloat::spFirstFree, nullptr);
  EXPECT_EQ(VyxBoolean::spFirstFree, nullptr);
  EXPECT_EQ(StringPool::spFirstFree, nullptr);
  EXPECT_LT(LiveBlocks(), before);
}

TEST_F(VyxGCTest, CleanAllDestroysEveryCollectedValue) {
  Traced* root = new Traced("root");
  root->setGCRoot(1);
  // Neither the root flag nor a count at its maximum may save a value from CleanAll.
  root->setRefCount(VyxValue::kMaxRefCount);
  Traced* member = new Traced("member");
  GcSetMember(root, "member", member);
  GcSetMember(member, "back", root);
  GcSetMember(member, "n", VyxInteger::Create(1));
  const size_t empty = 2;  // the release vector and its items
  VyxGC::CleanAll();
  EXPECT_TRUE(Freed("root"));
  EXPECT_TRUE(Freed("member"));
  // The cycle between root and member needs the same order as in a collection: pointers dropped
  // first, then memory freed.
  EXPECT_LT(IndexOf("pointers root"), IndexOf("free member"));
  EXPECT_EQ(VyxGC::sFirstVyxValue, nullptr);
  EXPECT_EQ(VyxInteger::spFirstFree, nullptr);
  EXPECT_EQ(StringPool::spFirstFree, nullptr);
  // The string pool owns blocks too, so it is torn down before the count is compared with the two
  // that remain. It is set up again afterwards for the code that follows the test.
  StringPool::Teardown();
  StringPool::ClearTemporaryPool();
  EXPECT_EQ(LiveBlocks(), empty);
  StringPool::Initialize(kStringPoolSize);
}

TEST_F(VyxGCTest, PartialCollectionOnlyRaisesTheRequest) {
  Traced* garbage = new Traced("garbage");
  garbage->AddRef();
  Drain();
  // The object has no root and would die in a real collection. That it survives shows that this
  // call sets the flag and does nothing more.
  VyxPartialGarbageCollection();
  EXPECT_EQ(gbGarbageCollectThisFrame, 1);
  EXPECT_FALSE(Freed("garbage"));
}

// A chain link with one counted reference; it notes how deep in the stack its references are
// visited.
class ChainLink final : public VyxValueGC {
 public:
  ChainLink() : VyxValueGC(kVyxTypeObject) {}
  // Gives back the one counted reference and clears the pointer, so a second pass would not
  // release the next link twice.
  void DestroyGCPointers() override {
    if (m_next) m_next->Release();
    m_next = nullptr;
  }
  void RegisterReferences() override {
    // The frame's address stands for the stack depth of this visit. Keeping the lowest and the
    // highest gives the spread over all links.
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (frame < s_lowestFrame) s_lowestFrame = frame;
    if (frame > s_highestFrame) s_highestFrame = frame;
    VyxGC::MarkValue(m_next);
  }
  ChainLink* m_next = nullptr;

  static inline uintptr_t s_lowestFrame = UINTPTR_MAX;
  static inline uintptr_t s_highestFrame = 0;
};

// The chain is larger than the arena the harness allocates from: the host heap stands in.
size_t gHeapBlocks = 0;
// Hands out zeroed memory and counts it, so the test can check at the end that every block came
// back.
void* HeapAlloc(unsigned size) {
  ++gHeapBlocks;
  return std::calloc(1, size);
}
void HeapFree(void* block) {
  // A null block was never counted, so freeing one must not lower the number.
  if (block) --gHeapBlocks;
  std::free(block);
}
void HeapFreeSized(void* block, unsigned) { HeapFree(block); }

TEST_F(VyxGCTest, LongChainIsMarkedAndCollectedWithoutStackGrowth) {
  constexpr int kLinks = 200000;
  // Copies of the function table and the vector pointer, needed to put the harness back. The heap
  // functions go in before the new vector is made, so its memory is counted with the rest.
  const VyxUserFunctions harness = gVyxFuncs;
  VyxValueVector* vector = gpValuesToRelease;
  gVyxFuncs.memAlloc = HeapAlloc;
  gVyxFuncs.memFree = HeapFree;
  gVyxFuncs.memFreeSized = HeapFreeSized;
  gpValuesToRelease = new VyxValueVector(256);

  ChainLink* head = new ChainLink();
  head->AddRef();
  head->setGCRoot(1);
  ChainLink* tail = head;
  for (int i = 1; i < kLinks; ++i) {
    tail->m_next = new ChainLink();
    // Counted as soon as it is made, so the link is held before the next one is created.
    tail->m_next->AddRef();
    tail = tail->m_next;
  }
  // Takes the links out of the queue; each has a count of 1 and stays alive.
  gpValuesToRelease->ReleaseValues();

  VyxGC::CleanUnreachable();
  EXPECT_EQ(ListedValues().size(), size_t(kLinks)) << "the whole chain is reachable from its root";
  // If marking recursed, 200000 links at even 16 bytes a frame would spread over 3200000 bytes.
  // Staying below 1024 means that links are visited from a loop.
  EXPECT_LT(ChainLink::s_highestFrame - ChainLink::s_lowestFrame, 1024u) << "every link visited at one depth";

  // The head keeps its reference count, but without the flag nothing reaches the chain. One
  // collection has to free all of it.
  head->setGCRoot(0);
  VyxGC::CleanUnreachable();
  EXPECT_EQ(VyxGC::sFirstVyxValue, nullptr);

  // Deleted while the heap functions are still installed, so its blocks go back to where they came
  // from. Restoring the table first would hand them to the harness and leave the heap count above
  // 0.
  delete gpValuesToRelease;
  gpValuesToRelease = vector;
  gVyxFuncs = harness;
  EXPECT_EQ(gHeapBlocks, 0u);
}

}  // namespace
