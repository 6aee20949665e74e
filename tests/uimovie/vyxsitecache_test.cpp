// Remembered member slots: one stream runs again and again while the member tables change under
// it, and every run must read and write what the full name resolution would.

#include <string>

#include "scriptrun.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"

namespace {

class SiteCacheTest : public vyxtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    m_root = MakeHolder(kVyxTypeCIHMovie);
    vyxtest::SetLevel(0, m_root);
    m_clip = MakeHolder(kVyxTypeCIHSprite, m_root, "clip");
  }

  // Removes a member as a script's delete does.
  static void RemoveMember(VyxValue* object, const char* name) {
    const QelStringC key(name);
    object->GetNativeHashVirtual()->Unset(&key);
  }

  // The slot that holds `name` in the table, or -1.
  static int SlotOf(const VyxNativeHash& table, const char* name) {
    const QelStringC key(name);
    const VyxHashItem* item = table.HashFindKey(&key);
    return item ? table.SlotIndexOf(item) : -1;
  }
  // The name in slot `slot`, or "" when no member uses it.
  static std::string NameInSlot(const VyxNativeHash& table, int slot) {
    for (VyxHashItem* item = table.GetFirstItem(); item; item = table.GetNextItem(item)) {
      if (table.SlotIndexOf(item) == slot) return item->GetKey().c_str();
    }
    return "";
  }
  // Adds members until the table has grown, `name` has left its slot and another member lies
  // there: an action that still went to the old slot would meet that member. Its name.
  static std::string GrowUntilAnotherMemberTakesTheSlotOf(VyxValue* object, const char* name) {
    const VyxNativeHash& table = *object->GetNativeHashVirtual();
    const int old = SlotOf(table, name);
    for (int i = 0; i < 500; ++i) {
      const std::string there = NameInSlot(table, old);
      if (SlotOf(table, name) != old && !there.empty()) return there;
      SetMember(object, ("filler" + std::to_string(i)).c_str(), VyxInteger::Create(1000 + i));
    }
    ADD_FAILURE() << "no member took the old slot of " << name;
    return "";
  }

  VyxCIH* m_root = nullptr;
  VyxCIH* m_clip = nullptr;
};

TEST_F(SiteCacheTest, VariableReadsFollowEveryChangeOfTheHoldersTable) {
  const unsigned char* read = Load("PushStringGetVar \"v\"");
  SetMember(m_clip, "v", VyxInteger::Create(1));
  EXPECT_EQ(RunBlock(read, m_clip), "1");
  SetMember(m_clip, "v", VyxInteger::Create(2));
  EXPECT_EQ(RunBlock(read, m_clip), "2") << "a new value in the same slot";

  RemoveMember(m_clip, "v");
  EXPECT_EQ(RunBlock(read, m_clip), "") << "a removed member is not read from its old slot";
  SetMember(gpGlobalGlobalObject, "v", VyxInteger::Create(7));
  EXPECT_EQ(RunBlock(read, m_clip), "7") << "a name the holder lacks resolves in full";
  RemoveMember(gpGlobalGlobalObject, "v");

  // Enough new members to move every slot: the name lands elsewhere.
  for (int i = 0; i < 40; ++i) SetMember(m_clip, ("filler" + std::to_string(i)).c_str(), VyxInteger::Create(i));
  SetMember(m_clip, "v", VyxInteger::Create(3));
  EXPECT_EQ(RunBlock(read, m_clip), "3");

  VyxCIH* other = MakeHolder(kVyxTypeCIHSprite, m_root, "other");
  SetMember(other, "v", VyxInteger::Create(4));
  EXPECT_EQ(RunBlock(read, other), "4") << "another holder at the same action";
  EXPECT_EQ(RunBlock(read, m_clip), "3");
}

TEST_F(SiteCacheTest, MemberReadsAndWritesFollowTheObjectAtTheAction) {
  // The test holds its objects: a drain frees new values that nothing references.
  VyxObject* first = new VyxObject();
  VyxObject* second = new VyxObject();
  VyxObject* prototype = new VyxObject();
  for (VyxValue* held : {first, second, prototype}) held->AddRef();
  SetMember(second, "before", VyxInteger::Create(0));
  SetMember(first, "x", VyxInteger::Create(1));
  SetMember(second, "x", VyxInteger::Create(2));
  SetMember(m_clip, "o", first);
  const unsigned char* read = Load("PushStringGetVar \"o\"\nPushStringGetMember \"x\"");
  const unsigned char* write = Load("PushStringGetVar \"o\"\nPush \"x\", 5\nSetMember\nPush 0");
  EXPECT_EQ(RunBlock(read, m_clip), "1");
  SetMember(m_clip, "o", second);
  EXPECT_EQ(RunBlock(read, m_clip), "2");
  RunBlock(write, m_clip);
  EXPECT_EQ(Text(Member(second, "x")), "5");
  EXPECT_EQ(Text(Member(first, "x")), "1");

  // With its own member gone, the object's prototype answers.
  SetMember(prototype, "x", VyxInteger::Create(9));
  SetMember(second, "__proto__", prototype);
  RemoveMember(second, "x");
  EXPECT_EQ(RunBlock(read, m_clip), "9");
  RunBlock(write, m_clip);
  EXPECT_EQ(Text(Member(second, "x")), "5") << "the write makes an own member again";
  EXPECT_EQ(Text(Member(prototype, "x")), "9");
  EXPECT_EQ(RunBlock(read, m_clip), "5");
  for (VyxValue* held : {first, second, prototype}) held->Release();
  VyxActionInterpreter::Drain();
}

TEST_F(SiteCacheTest, EveryRememberedSiteFindsItsMemberAgainOnceTheTableHasGrown) {
  enum Owner { kHolder, kObject, kChildSprite };  // whose member x is: the running holder's or o's
  struct Case {
    const char* actions;
    Owner owner;
    bool writes;  // stores 5 in x; otherwise the block's result is x
  };
  const Case cases[] = {
      {"PushStringGetVar \"x\"", kHolder, false},
      {"Push \"x\", 5\nSetVariable\nPush 0", kHolder, true},
      {"Push \"x\"\nPushStringSetVar \"5\"\nPush 0", kHolder, true},
      {"PushStringGetVar \"o\"\nPush \"x\"\nGetMember", kObject, false},
      {"PushStringGetVar \"o\"\nPush \"x\"\nGetMember", kChildSprite, false},
      {"PushStringGetVar \"o\"\nPushStringGetMember \"x\"", kObject, false},
      {"PushStringGetVar \"o\"\nPush \"x\", 5\nSetMember\nPush 0", kObject, true},
      {"PushStringGetVar \"o\"\nPush \"x\", 5\nSetMember\nPush 0", kChildSprite, true},
      {"PushStringGetVar \"o\"\nPush \"x\"\nPushStringSetMember \"5\"\nPush 0", kObject, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    VyxCIH* holder = MakeHolder(kVyxTypeCIHSprite, m_root, ("holder" + std::to_string(n++)).c_str());
    // The test holds a plain object: a drain frees new values that nothing references.
    VyxObject* object = c.owner == kObject ? new VyxObject() : nullptr;
    if (object) {
      object->AddRef();
      SetMember(holder, "o", object);
    }
    VyxValue* owner = holder;
    if (c.owner == kObject) owner = object;
    if (c.owner == kChildSprite) owner = MakeHolder(kVyxTypeCIHSprite, holder, "o");
    const unsigned char* stream = Load(c.actions);
    // What the block gives or leaves in x, with x set to `before` first.
    const auto run = [&](int before) {
      SetMember(owner, "x", VyxInteger::Create(before));
      const std::string result = RunBlock(stream, holder);
      return c.writes ? Text(Member(owner, "x")) : result;
    };
    // A write leaves 5 in x; a read gives what x held.
    const auto want = [&](const char* read) { return std::string(c.writes ? "5" : read); };
    EXPECT_EQ(run(1), want("1")) << "learnt";
    EXPECT_EQ(run(2), want("2")) << "from the remembered slot";

    const std::string displaced = GrowUntilAnotherMemberTakesTheSlotOf(owner, "x");
    const std::string displacedValue = Text(Member(owner, displaced.c_str()));
    EXPECT_EQ(run(3), want("3")) << "x has moved";
    EXPECT_EQ(Text(Member(owner, displaced.c_str())), displacedValue) << displaced << " took x's old slot";
    if (object) object->Release();
    VyxActionInterpreter::Drain();
  }
}

TEST_F(SiteCacheTest, NamesThatBuiltInsOrLocalsAnswerNeverComeFromTheTable) {
  // A member table entry under a property's name: reads give the property.
  SetMember(m_clip, "_visible", VyxInteger::Create(0));
  const unsigned char* property = Load("PushStringGetVar \"_visible\"");
  EXPECT_EQ(RunBlock(property, m_clip), "1");
  EXPECT_EQ(RunBlock(property, m_clip), "1");

  // A function's local shadows the holder's member of the same name on every call.
  SetMember(m_clip, "v", VyxInteger::Create(1));
  const unsigned char* call = Load(
      "DefineFunction \"f\" () {\n Push \"v\", 5\n DefineLocal\n PushStringGetVar \"v\"\n Return\n}\n"
      "Push 0, \"f\"\nCallFunction");
  EXPECT_EQ(RunBlock(call, m_clip), "5");
  EXPECT_EQ(RunBlock(call, m_clip), "5");
}

TEST_F(SiteCacheTest, ShapeStampChangesWithKeysAndSlotsButNotWithValues) {
  VyxNativeHash table(2);
  const QelStringC a("a"), b("b"), c("c");
  const uint64_t fresh = table.GetShape();
  EXPECT_NE(VyxNativeHash(2).GetShape(), fresh) << "every table starts with a stamp of its own";
  const auto changes = [&](auto&& change) {
    const uint64_t before = table.GetShape();
    change();
    return table.GetShape() != before;
  };
  EXPECT_TRUE(changes([&] { table.Set(&a, gpUndefinedValue); })) << "first key";
  EXPECT_FALSE(changes([&] { table.Set(&a, gpExternValue); })) << "a value replaced";
  EXPECT_TRUE(changes([&] {
    table.Set(&b, gpUndefinedValue);
    table.Set(&c, gpUndefinedValue);
  })) << "keys that make the table grow";
  EXPECT_TRUE(changes([&] { table.Unset(&b); })) << "a key removed";
  EXPECT_FALSE(changes([&] { table.Unset(&b); })) << "nothing to remove";
  EXPECT_TRUE(changes([&] { table.DestroyGCPointers(); })) << "the values dropped";
  EXPECT_TRUE(changes([&] { table.ClearData(); })) << "the slots freed";
}

}  // namespace
