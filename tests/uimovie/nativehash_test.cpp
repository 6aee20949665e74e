// The member hash: case-insensitive names, the two links outside the slots, placement in the
// probe window and the slot order that scripts see, deleted and spare slots, growth and the
// refusal of a store that growth cannot place; member indexes and native method objects.

#include "uimovie/nativehash.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "uimovie/memberindex_local.h"
#include "uimovie/vyxmovieclip_local.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"

namespace {

using vyxtest::LiveBlocks;
using vyxtest::VyxHarness;

// A name whose home slot in a table of `capacity` slots is `home`; `skip` picks further names.
std::string NameWithHome(int capacity, int home, int skip = 0) {
  // The loop has no upper bound, so `home` must be below `capacity` and `capacity` a power of two,
  // or no name may ever match. The && keeps `skip` from counting down on names with another home:
  // NameWithHome(8, 5, 1) passes over the first name whose hash ends in binary 101 and returns the
  // second.
  for (int i = 0;; ++i) {
    std::string name = std::string("k").append(std::to_string(i));
    if (int(QelStringC::HashOf(name.c_str()) & uint32_t(capacity - 1)) == home && skip-- == 0) return name;
  }
}

// Distinct names that all have one 16-bit hash.
std::vector<std::string> NamesWithHash(uint32_t hash, int count) {
  // Candidates run from "h0" upward, so the result is the same on each run. The search ends only
  // when `count` matches exist, which is why the caller takes its hash from a name of this same
  // pattern: "h0" itself is then the first match.
  std::vector<std::string> names;
  for (int i = 0; int(names.size()) < count; ++i) {
    std::string name = std::string("h").append(std::to_string(i));
    if (QelStringC::HashOf(name.c_str()) == hash) names.push_back(name);
  }
  return names;
}

using Members = std::vector<std::pair<int, std::string>>;

// Fixture around one table of capacity 8. Reference counts are exact here: a value made by
// Number() has one reference from m_held, and each slot or link that stores it adds one, so a test
// can tell from the count whether the table kept or dropped a value.
class NativeHashTest : public VyxHarness {
 protected:
  void TearDown() override {
    // The table drops its references while m_held still keeps the numbers alive. The loop then
    // gives up the last reference on each number, and the base teardown runs after both.
    m_hash.ClearData();
    for (VyxValue* v : m_held) v->Release();
    VyxHarness::TearDown();
  }

  // A number that the test holds a reference on, so the table's releases leave it alive.
  VyxInteger* Number(int32_t n) {
    // A new integer starts without a reference, so AddRef brings the count to 1. Numbers are
    // appended in the order they are made, which lets tests pair m_held[i] with the i-th name they
    // stored.
    VyxInteger* v = VyxInteger::Create(n);
    v->AddRef();
    m_held.push_back(v);
    return v;
  }
  // The key string is local and gone on return, so a stored member lives on the table's own hold
  // on the key's text. When nothing is stored, the key's block is freed here, and the block counts
  // in the tests rely on that.
  void Set(const std::string& name, VyxValue* value) {
    const QelStringC key(name.c_str());
    m_hash.Set(&key, value);
  }
  void Unset(const std::string& name) {
    const QelStringC key(name.c_str());
    m_hash.Unset(&key);
  }
  // A null result has two meanings: no such member, or a member whose key is present but whose
  // value has been cleared, as after DestroyGCPointers. Iterate() tells them apart, since it still
  // lists the cleared one.
  VyxValue* Lookup(const std::string& name) const {
    const QelStringC key(name.c_str());
    return m_hash.Lookup(&key);
  }
  // Slot number and name of every member, in iteration order.
  Members Iterate() const {
    // Items come in ascending slot order, not in the order they were stored, so the position in
    // the result equals the slot number only while every slot is in use.
    Members members;
    for (VyxHashItem* item = m_hash.GetFirstItem(); item; item = m_hash.GetNextItem(item)) {
      members.emplace_back(m_hash.SlotIndexOf(item), item->GetKey().c_str());
    }
    return members;
  }

  // The capacity is only a number at first. The slot array is allocated by the first store that
  // needs a slot, so HasSlots() stays false after lookups, removals and stores to the two links.
  VyxNativeHash m_hash{8};
  std::vector<VyxValue*> m_held;
};

TEST_F(NativeHashTest, NamesIgnoreLetterCase) {
  VyxInteger* first = Number(1);
  VyxInteger* second = Number(2);
  Set("x", first);
  // One reference belongs to m_held and one to the table.
  EXPECT_EQ(first->getRefCount(), 2u);
  Set("X", second);
  EXPECT_EQ(Lookup("x"), second);
  EXPECT_EQ(first->getRefCount(), 1u) << "the replaced value is released";
  ASSERT_EQ(Iterate().size(), 1u);
  EXPECT_EQ(Iterate()[0].second, "x") << "the first spelling stays the key";
  Set("Name_With_Caps", first);
  EXPECT_EQ(Lookup("nAME_wITH_cAPS"), first);
  // The trailing underscore makes this a different name, so the match covers the full text and not
  // just a common beginning.
  EXPECT_EQ(Lookup("name_with_caps_"), nullptr);
}

TEST_F(NativeHashTest, PrototypeAndProtoAreLinksOutsideTheSlots) {
  VyxInteger* proto = Number(1);
  VyxInteger* prototype = Number(2);
  Set("prototype", prototype);
  Set("__PROTO__", proto);
  EXPECT_FALSE(m_hash.HasSlots());
  EXPECT_EQ(m_hash.GetFirstItem(), nullptr);
  EXPECT_EQ(Lookup("PROTOTYPE"), prototype);
  EXPECT_EQ(Lookup("__proto__"), proto);
  EXPECT_EQ(m_hash.GetPrototypeLink(), prototype);
  EXPECT_EQ(m_hash.GetProtoLink(), proto);
  // A link holds a counted reference just as a slot does: one from m_held, one from the link.
  EXPECT_EQ(prototype->getRefCount(), 2u);

  // The same value now has three references: m_held, the prototype link and the slot of "other".
  // Removing the link below brings the count down to 2, which shows that the slot's reference is
  // independent of it.
  Set("other", prototype);
  EXPECT_EQ(Iterate().size(), 1u) << "iteration does not visit the links";
  Unset("Prototype");
  EXPECT_EQ(m_hash.GetPrototypeLink(), nullptr);
  EXPECT_EQ(prototype->getRefCount(), 2u);
  Set("__proto__", nullptr);  // a null value removes
  EXPECT_EQ(m_hash.GetProtoLink(), nullptr);
  EXPECT_EQ(proto->getRefCount(), 1u);
}

TEST_F(NativeHashTest, EmptyNameAndUntouchedTableStoreAndAllocateNothing) {
  // Taken before the first lookup, so an allocation by any of the calls below would show up in the
  // final count.
  const size_t blocks = LiveBlocks();
  EXPECT_EQ(Lookup("anything"), nullptr);
  EXPECT_EQ(Lookup(""), nullptr);
  Unset("anything");
  Set("", Number(1));
  EXPECT_FALSE(m_hash.HasSlots());
  EXPECT_EQ(LiveBlocks(), blocks + 1) << "only the number";
}

TEST_F(NativeHashTest, ProbeGoesUpFromHomeThenDown) {
  // Capacity 8: two names at home 5 take 5 and 6, a name at home 7 takes 7, and a fourth at
  // home 6 finds 6 and 7 taken and goes below its home, to 4.
  const std::string a = NameWithHome(8, 5), b = NameWithHome(8, 5, 1), c = NameWithHome(8, 7), d = NameWithHome(8, 6);
  // The order of the stores decides the layout. If d were stored before b, it would get its home
  // slot 6 and the expected slots would change.
  for (const std::string& name : {a, b, c, d}) Set(name, Number(1));
  EXPECT_EQ(Iterate(), (Members{{4, d}, {5, a}, {6, b}, {7, c}}));
}

TEST_F(NativeHashTest, RemovedMembersLeaveDeletedSlotsThatAFullWindowReuses) {
  std::vector<std::string> names;
  // One name for each home fills the table with no collisions: names[i] sits in slot i, and no
  // empty slot is left to end a probe early.
  for (int home = 0; home < 8; ++home) names.push_back(NameWithHome(8, home));
  for (const std::string& name : names) Set(name, Number(1));
  ASSERT_EQ(m_hash.GetCapacity(), 8);

  Unset(names[3]);
  EXPECT_EQ(Lookup(names[3]), nullptr);
  EXPECT_EQ(Iterate().size(), 7u) << "deleted slots are skipped";
  EXPECT_EQ(Lookup(names[4]), m_held[4]) << "a probe passes over a deleted slot";

  // Home 3 is deleted and no slot is empty: the store takes the deleted slot, no growth.
  const std::string reuse = NameWithHome(8, 3, 1);
  Set(reuse, Number(2));
  EXPECT_EQ(m_hash.GetCapacity(), 8);
  // The table is full again, so position 3 of the iteration is slot 3.
  EXPECT_EQ(Iterate()[3], (std::pair<int, std::string>{3, reuse}));

  // A deleted slot that is not the name's home is not reused: the table grows.
  Unset(names[6]);
  Set(NameWithHome(8, 2, 1), Number(3));
  EXPECT_EQ(m_hash.GetCapacity(), 16);
  EXPECT_EQ(Iterate().size(), 8u);
}

TEST_F(NativeHashTest, LaterDeletedSlotReplacesTheSpare) {
  std::vector<std::string> names;
  for (int home = 0; home < 8; ++home) names.push_back(NameWithHome(8, home));
  for (const std::string& name : names) Set(name, Number(1));
  // Slot 2 has to be deleted as well. It is the home of the name stored below, and a deleted home
  // is what lets the walk settle for a deleted slot instead of growing the table.
  Unset(names[2]);
  Unset(names[6]);
  Unset(names[1]);
  // From home 2 the walk meets 6 (above) and then 1 (below): the last deleted slot met wins.
  const std::string name = NameWithHome(8, 2, 1);
  // The spare starts as the home slot 2, changes to 6 on the way up through 3 to 7, and changes to
  // 1 on the way down. Slot 0 is occupied, so 1 remains the choice.
  Set(name, Number(2));
  EXPECT_EQ(m_hash.GetCapacity(), 8);
  const QelStringC key(name.c_str());
  EXPECT_EQ(m_hash.SlotIndexOf(m_hash.HashFindKey(&key)), 1);
}

TEST_F(NativeHashTest, EightCollidingNamesFitAndTheNinthDoublesTheTable) {
  std::vector<std::string> names;
  // Each value of `skip` gives another name, so all nine are distinct and share home 6. With eight
  // slots, the first eight fill the table and the ninth has nowhere to go.
  for (int i = 0; i < 9; ++i) names.push_back(NameWithHome(8, 6, i));
  for (int i = 0; i < 8; ++i) Set(names[i], Number(i));
  EXPECT_EQ(m_hash.GetCapacity(), 8);
  // Home 6, then 7, then down from 5 to 0.
  const int expected[8] = {6, 7, 5, 4, 3, 2, 1, 0};
  for (int i = 0; i < 8; ++i) {
    const QelStringC key(names[i].c_str());
    EXPECT_EQ(m_hash.SlotIndexOf(m_hash.HashFindKey(&key)), expected[i]) << names[i];
  }
  // Counted just before the growing store. The old slot array is freed when the doubled one
  // replaces it, so the two cancel out and only two added blocks remain.
  const size_t blocks = LiveBlocks();
  Set(names[8], Number(8));
  EXPECT_EQ(m_hash.GetCapacity(), 16);
  EXPECT_EQ(LiveBlocks(), blocks + 2) << "the new number and its key, the doubled slots in place of the old";
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Lookup(names[i]), m_held[i]) << names[i];
  // Re-stored in the old slot order: at 16 each name's home is its hash's low four bits.
  int last = -1;
  for (const auto& [slot, name] : Iterate()) {
    EXPECT_GT(slot, last);
    last = slot;
  }
}

TEST_F(NativeHashTest, NamesOfOneHashBeyondAWindowAreRefused) {
  // Equal hashes give equal homes at every capacity, so growth never spreads these names. It helps
  // only by making more slots reachable: the ninth name doubles 8 to 16, the seventeenth doubles
  // 16 to 32, and the eighteenth finds its whole window taken.
  const std::vector<std::string> names = NamesWithHash(QelStringC::HashOf("h0"), 18);
  for (int i = 0; i < 17; ++i) Set(names[i], Number(i));
  EXPECT_EQ(m_hash.GetCapacity(), 32) << "16 slots hold sixteen, a 17-slot window seventeen";
  // Growth itself reports nothing. This makes sure that the single line expected further down
  // comes from the refused store.
  EXPECT_TRUE(vyxtest::Rec().lines.empty());
  const size_t blocks = LiveBlocks();
  Set(names[17], Number(17));
  EXPECT_EQ(Lookup(names[17]), nullptr);
  EXPECT_EQ(m_hash.GetCapacity(), 32) << "the refused store leaves the table as it was";
  EXPECT_EQ(LiveBlocks(), blocks + 1) << "only the number";
  ASSERT_EQ(vyxtest::Rec().lines.size(), 1u);
  // The report contains the name that was refused, so a script author can tell which member was
  // lost.
  EXPECT_NE(vyxtest::Rec().lines[0].find(names[17]), std::string::npos);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Lookup(names[i]), m_held[i]);
  // The table kept no reference on the refused value: the one left belongs to m_held.
  EXPECT_EQ(m_held[17]->getRefCount(), 1u);
}

TEST_F(NativeHashTest, GlobalCapacityElevenUsesMaskTen) {
  // A capacity that is not a power of two is used as it is, with capacity minus 1 as the mask. Ten
  // is binary 1010, so only bits 1 and 3 of a hash count, and the possible homes are 0, 2, 8 and
  // 10. Other slots are reached by probing.
  VyxNativeHash globals(11);
  // Hashes whose low bits are 0b0101 land on home 0 (5 AND 10), 0b1111 on home 10.
  std::string low, high;
  for (int i = 0; low.empty() || high.empty(); ++i) {
    const std::string name = std::string("g").append(std::to_string(i));
    // The mask of 15 keeps four bits, more than the table looks at, to pick one exact pattern for
    // each end of the table.
    const uint32_t h = QelStringC::HashOf(name.c_str()) & 15;
    if (h == 5 && low.empty()) low = name;
    if (h == 15 && high.empty()) high = name;
  }
  const QelStringC lowKey(low.c_str()), highKey(high.c_str());
  globals.Set(&lowKey, Number(1));
  globals.Set(&highKey, Number(2));
  EXPECT_EQ(globals.SlotIndexOf(globals.HashFindKey(&lowKey)), 0);
  EXPECT_EQ(globals.SlotIndexOf(globals.HashFindKey(&highKey)), 10);
  globals.ClearData();
}

TEST_F(NativeHashTest, DestroyGCPointersKeepsKeysAndClearDataDropsEverything) {
  VyxInteger* value = Number(1);
  Set("a", value);
  Set("prototype", value);
  // The three references are m_held, the slot of "a" and the prototype link.
  EXPECT_EQ(value->getRefCount(), 3u);
  // Both the slot value and the link are released, leaving the reference of m_held. The slot keeps
  // its key with a null value, so iteration still yields "a" while a lookup returns null.
  m_hash.DestroyGCPointers();
  EXPECT_EQ(value->getRefCount(), 1u);
  EXPECT_EQ(m_hash.GetPrototypeLink(), nullptr);
  ASSERT_EQ(Iterate().size(), 1u) << "the key stays";
  EXPECT_EQ(Lookup("a"), nullptr);

  const size_t blocks = LiveBlocks();
  m_hash.ClearData();
  EXPECT_FALSE(m_hash.HasSlots());
  EXPECT_EQ(m_hash.GetCapacity(), 8);
  EXPECT_EQ(LiveBlocks(), blocks - 2) << "the slots and the key block";
}

// --- Member indexes ---

constexpr VyxMemberIndexEntry kTestMembers[] = {
    {"length", 1}, {"charAt", 2}, {"substring", 3}, {"toUpperCase", 4}, {"split", 5}, {"lastIndexOf", 6},
};
// Built at compile time from the list above. The shortest name is "split" with 5 characters and
// the longest are "toUpperCase" and "lastIndexOf" with 11, which gives the length range checked
// below.
constexpr VyxMemberIndex sTestMembers(kTestMembers);

TEST(VyxMemberIndexTest, ExactCaseSensitiveNamesWithinTheLengthRange) {
  EXPECT_EQ(sTestMembers.MinLength(), 5u);
  EXPECT_EQ(sTestMembers.MaxLength(), 11u);
  struct Case {
    const char* name;
    int number;  // 0: not found
  };
  // The misses cover different reasons: wrong letter case, a length outside 5 to 11 ("abcd",
  // "substringXYZ", the empty name), and a length inside the range with no equal entry ("lengthy",
  // "splits").
  const Case cases[] = {
      {"length", 1}, {"Length", 0},  {"charAt", 2},    {"charat", 0},       {"lastIndexOf", 6},
      {"split", 5},  {"spli", 0},    {"splits", 0},    {"toUpperCase", 4},  {"", 0},
      {"abcd", 0},   {"lengthy", 0}, {"substring", 3}, {"substringXYZ", 0},
  };
  for (const Case& c : cases) {
    const VyxMemberIndexEntry* entry = sTestMembers.in_word_set(c.name, unsigned(std::strlen(c.name)));
    EXPECT_EQ(entry ? entry->number : 0, c.number) << c.name;
    if (entry) {
      EXPECT_EQ(entry->name, c.name);
    }
  }
  // Only the given length counts: the bytes after it are not read.
  EXPECT_EQ(sTestMembers.in_word_set("lengthXYZ", 6)->number, 1);
}

// A name's position in these lists is its expected number, so the order is part of the test.
// Inserting or moving a name shifts the numbers of those after it. Properties and global functions
// count from 1, so "_x" is 1 and "Boolean" is 29.
TEST(VyxMemberIndexTest, TheMovieClipIndexNumbersEveryMemberName) {
  const char* const properties[] = {"_x",           "_y",           "_xscale",       "_yscale",       "_currentframe",
                                    "_totalframes", "_alpha",       "_visible",      "_width",        "_height",
                                    "_rotation",    "_target",      "_framesloaded", "_name",         "_droptarget",
                                    "_url",         "_highquality", "_focusrect",    "_soundbuftime", "_quality",
                                    "_xmouse",      "_ymouse",      "extern",        "setInterval",   "clearInterval",
                                    "isNaN",        "unescape",     "escape",        "Boolean"};
  // Methods count from 100: "attachMovie" is 100, "stop" is 110 and "localToGlobal" is 127.
  const char* const methods[] = {"attachMovie",
                                 "duplicateMovieClip",
                                 "getURL",
                                 "gotoAndPlay",
                                 "gotoAndStop",
                                 "loadMovie",
                                 "loadVariables",
                                 "play",
                                 "prevFrame",
                                 "removeMovieClip",
                                 "stop",
                                 "getBytesLoaded",
                                 "getBytesTotal",
                                 "nextFrame",
                                 "createTextField",
                                 "getDepth",
                                 "createEmptyMovieClip",
                                 "getBounds",
                                 "hitTest",
                                 "removeTextField",
                                 "swapDepths",
                                 "unloadMovie",
                                 "setMask",
                                 "getNewTextFormat",
                                 "getTextFormat",
                                 "setTextFormat",
                                 "startDrag",
                                 "localToGlobal"};
  // Event handlers count from 200: "onData" is 200, "onEnterFrame" is 203 and "onUnload" is 217.
  const char* const events[] = {"onData",     "onDragOut",   "onDragOver", "onEnterFrame",     "onKeyDown",
                                "onKeyUp",    "onKillFocus", "onLoad",     "onMouseDown",      "onMouseMove",
                                "onMouseUp",  "onPress",     "onRelease",  "onReleaseOutside", "onRollOut",
                                "onRollOver", "onSetFocus",  "onUnload"};
  const auto numberOf = [](const char* name) {
    const VyxMemberIndexEntry* entry = SpriteMembersIndex::in_word_set(name, unsigned(std::strlen(name)));
    // Zero can stand for "not found" because the lowest number in use is 1.
    return entry ? entry->number : 0;
  };
  for (int i = 0; i < int(std::size(properties)); ++i) EXPECT_EQ(numberOf(properties[i]), 1 + i) << properties[i];
  for (int i = 0; i < int(std::size(methods)); ++i) EXPECT_EQ(numberOf(methods[i]), 100 + i) << methods[i];
  for (int i = 0; i < int(std::size(events)); ++i) EXPECT_EQ(numberOf(events[i]), 200 + i) << events[i];
  for (const char* other : {"_X", "GotoAndPlay", "onenterframe", "_", "length", "toString"})
    EXPECT_EQ(numberOf(other), 0) << other;
}

// --- Native method objects ---

VyxValue* FirstRoutine(VyxValue*, int) { return gpUndefinedValue; }
VyxValue* SecondRoutine(VyxValue*, int) { return gpUndefinedValue; }

// Stands in for a built-in class: one static pointer per method, null until GetMethod fills it,
// and one function that releases them. The test never fetches the second method, so ReleaseMethod
// also runs on a pointer that is still null.
struct TestClass {
  static inline VyxNativeFunction* psMethod_first = nullptr;
  static inline VyxNativeFunction* psMethod_second = nullptr;
  static void CleanNativeFunctions() {
    VyxNativeFunction::ReleaseMethod(psMethod_first);
    VyxNativeFunction::ReleaseMethod(psMethod_second);
  }
};

class NativeMethodTest : public VyxHarness {};

TEST_F(NativeMethodTest, MadeOnceOnFirstUseAndReleasedByTheClass) {
  VyxNativeFunction* first = VyxNativeFunction::GetMethod(TestClass::psMethod_first, FirstRoutine);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TestClass::psMethod_first, first);
  // The pointer is already filled, so the routine passed here is ignored. The GetRoutine() check
  // further down confirms that the object still calls FirstRoutine.
  EXPECT_EQ(VyxNativeFunction::GetMethod(TestClass::psMethod_first, SecondRoutine), first) << "one object per method";
  EXPECT_EQ(first->getVtblIndex(), uint32_t(kVyxTypeNativeFunction));
  EXPECT_EQ(first->getGCRoot(), 1u);
  EXPECT_EQ(first->getRefCount(), 1u);
  EXPECT_TRUE(first->IsGarbageCollected());
  EXPECT_FALSE(first->getHasClass());
  EXPECT_EQ(first->GetNativeHashVirtual()->GetCapacity(), 8);
  EXPECT_EQ(first->GetRoutine(), &FirstRoutine);
  EXPECT_EQ(TestClass::psMethod_second, nullptr);

  QelStringC text;
  first->toString(text);
  char expected[64];
  // The cast keeps the low 32 bits of the address, so the text has eight hex digits even where
  // pointers are 64 bits wide. It takes 28 characters, well within the buffer.
  std::snprintf(expected, sizeof expected, "[native function 0x%08x]",
                unsigned(reinterpret_cast<uintptr_t>(&FirstRoutine)));
  EXPECT_STREQ(text.c_str(), expected);

  // After the collection the method is still the head of the collector's list. Once the class has
  // released it and the queue is drained, the same list must be empty.
  Drain();
  VyxGC::CleanUnreachable();
  EXPECT_EQ(VyxGC::sFirstVyxValue, first) << "a root survives collections";

  TestClass::CleanNativeFunctions();
  EXPECT_EQ(TestClass::psMethod_first, nullptr);
  Drain();
  EXPECT_EQ(VyxGC::sFirstVyxValue, nullptr);
}

// --- The MovieClip prototype on a chain ---

class PrototypeChainTest : public VyxHarness {
 protected:
  // Builds the small part of the global object that the walk needs: global, then constructor by
  // name, then its "prototype" link. The two prototypes are kept alive by that path, which is why
  // the members are plain pointers.
  void SetUp() override {
    VyxHarness::SetUp();
    m_global = Held(new VyxObject(kVyxTypeGlobal, 11));
    m_global->setGCRoot(1);
    m_movieClip = MakeConstructor("movieclip");
    m_object = MakeConstructor("object");
    gpGlobalGlobalObject = m_global;
  }
  void TearDown() override {
    // Cleared before the base teardown so that the global pointer does not outlast the object it
    // refers to.
    gpGlobalGlobalObject = nullptr;
    VyxHarness::TearDown();
  }

  template <class T>
  static T* Held(T* value) {
    value->AddRef();
    return value;
  }
  // A constructor under the given global name, with a prototype; returns the prototype.
  VyxValue* MakeConstructor(const char* name) {
    auto* constructor = new VyxNativeFunction(FirstRoutine);
    auto* prototype = new VyxObject(kVyxTypePrototype, 8);
    const QelStringC key(name), link("prototype");
    constructor->m_hash.Set(&link, prototype);
    m_global->m_hash.Set(&key, constructor);
    return prototype;
  }
  // The name "__proto__" goes to the link beside the slots, so this sets the parent that the chain
  // walk follows and adds no visible member.
  static void SetProto(VyxValue* of, VyxValue* proto) {
    const QelStringC key("__proto__");
    of->GetNativeHashVirtual()->Set(&key, proto);
  }

  VyxObject* m_global = nullptr;
  VyxValue* m_movieClip = nullptr;
  VyxValue* m_object = nullptr;
};

TEST_F(PrototypeChainTest, FollowsProtoLinksToTheMovieClipPrototype) {
  VyxObject* clip = Held(new VyxObject());
  VyxObject* middle = Held(new VyxObject());
  SetProto(middle, m_movieClip);
  SetProto(clip, middle);
  VyxObject* plain = Held(new VyxObject());
  SetProto(plain, m_object);
  SetProto(m_object, m_movieClip);  // the walk stops at the Object prototype before this
  VyxObject* orphan = Held(new VyxObject());
  VyxObject* loopA = Held(new VyxObject());
  VyxObject* loopB = Held(new VyxObject());
  SetProto(loopA, loopB);
  SetProto(loopB, loopA);
  VyxInteger* number = Held(VyxInteger::Create(1));

  // The walk tests the starting object too, so the MovieClip prototype counts as being in its own
  // chain.
  EXPECT_TRUE(m_movieClip->isMCInParentChain());
  EXPECT_TRUE(clip->isMCInParentChain());
  EXPECT_TRUE(middle->isMCInParentChain());
  EXPECT_FALSE(plain->isMCInParentChain());
  EXPECT_FALSE(orphan->isMCInParentChain());
  EXPECT_FALSE(loopA->isMCInParentChain()) << "a looping chain ends";
  EXPECT_FALSE(number->isMCInParentChain());
  // The MovieClip prototype is found through the global object, so without one the same chain that
  // gave true above gives false.
  gpGlobalGlobalObject = nullptr;
  EXPECT_FALSE(clip->isMCInParentChain()) << "no global object yet";
  number->Release();
}

}  // namespace
