// Remembered member slots: one stream runs again and again while the member tables change under
// it, and every run must read and write what the full name resolution would.

#include <string>

#include "scriptrun.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxobject.h"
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
