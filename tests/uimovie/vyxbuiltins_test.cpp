// The start-up script world: constructors, the global object and its extension object,
// Object.registerClass, global names, URL encoding, and __proto__ loops.

#include <string>

#include "builtins.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"

namespace {

using vyxtest::VyxWorld;
using VyxBareHarness = vyxtest::VyxHarness;

// The added reference holds the object for the test, as nothing else refers to a new object yet.
VyxObject* NewObject() {
  auto* object = new VyxObject();
  object->AddRef();
  return object;
}

// Writes to the member table directly, past objectMemberSet and its special cases. Storing
// "__proto__" this way is how the tests below link objects into a chain.
void SetMember(VyxValue* owner, const char* name, VyxValue* value) {
  const QelStringC key(name);
  owner->GetNativeHashVirtual()->Set(&key, value);
}

// Asks only the global object. Find, in contrast, runs the full search from a given value: special
// names, the __proto__ chain, then the globals.
VyxValue* GlobalLookup(const char* name) {
  const QelStringC key(name);
  return gpGlobalGlobalObject->objectMemberLookup(gpGlobalGlobalObject, &key);
}

VyxValue* Find(VyxValue* from, const char* name) {
  const QelStringC key(name);
  return from->findChild(&key);
}

std::string EncodedText(const QelStringC& s) { return s.c_str(); }

// Uses the harness without the start-up world, because the test itself starts and shuts down that
// world in each round.
TEST_F(VyxBareHarness, StartUpThenShutdownFiftyTimesLeavesNoBlock) {
  const size_t before = vyxtest::LiveBlocks();
  for (int round = 0; round < 50; ++round) {
    VyxValueInitialize();
    ASSERT_NE(gpGlobalGlobalObject, nullptr);
    vyxtest::ShutDownWorld();
    EXPECT_EQ(gpUndefinedValue, nullptr);
    EXPECT_EQ(gpGlobalGlobalObject, nullptr);
    // The collector's list of values must be empty after every round, or values of one world would
    // reach into the next.
    EXPECT_EQ(VyxGC::sFirstVyxValue, nullptr) << "round " << round;
  }
  // Blocks kept by the temporary pool would otherwise show up as a difference from the count taken
  // at the start.
  StringPool::ClearTemporaryPool();
  EXPECT_EQ(vyxtest::LiveBlocks(), before);
}

TEST_F(VyxWorld, ConstructorsAndPrototypes) {
  VyxValue* object = GlobalLookup("object");
  ASSERT_NE(object, nullptr);
  // Names in the global object match without regard to letter case, so all three spellings give
  // one constructor.
  EXPECT_EQ(GlobalLookup("Object"), object);
  EXPECT_EQ(GlobalLookup("OBJECT"), object);
  EXPECT_EQ(object->getVtblIndex(), kVyxTypeNativeFunction);
  EXPECT_EQ(object->GetNativeHashVirtual()->GetPrototypeLink(), gpObjectPrototype);
  // Object ends the chain and has no __proto__ link, whereas the constructors below link to its
  // prototype.
  EXPECT_EQ(object->GetNativeHashVirtual()->GetProtoLink(), nullptr);
  EXPECT_EQ(gpGlobalObjectPrototype, gpObjectPrototype);

  const char* others[] = {"Array",     "Sound", "Color",    "Date",  "TextFormat",
                          "MovieClip", "XML",   "LoadVars", "Error", "String"};
  for (const char* name : others) {
    VyxValue* constructor = GlobalLookup(name);
    ASSERT_NE(constructor, nullptr) << name;
    VyxNativeHash* links = constructor->GetNativeHashVirtual();
    EXPECT_EQ(links->GetProtoLink(), gpObjectPrototype) << name;
    VyxValue* prototype = links->GetPrototypeLink();
    ASSERT_NE(prototype, nullptr) << name;
    EXPECT_EQ(prototype->getVtblIndex(), kVyxTypePrototype);
    EXPECT_FALSE(prototype->isDeferredDelete());
    // The root count of 1 is what carries prototypes and constructors through a collection, even
    // when nothing reachable points to them.
    EXPECT_EQ(prototype->getGCRoot(), 1u);
    EXPECT_EQ(constructor->getGCRoot(), 1u);
  }
  EXPECT_EQ(GlobalLookup("movieclip")->GetNativeHashVirtual()->GetPrototypeLink(), gpGlobalMovieclipPrototype);

  // Roots survive a collection.
  VyxGC::CleanUnreachable();
  EXPECT_EQ(GlobalLookup("Object"), object);
  EXPECT_TRUE(gpGlobalMovieclipPrototype->isMCInParentChain());
}

TEST_F(VyxWorld, GlobalSetsRespectTheExtensionObject) {
  VyxValue* one = VyxInteger::Create(1);
  const QelStringC x("x");
  // A return of 1 says that the global object has done the store itself.
  EXPECT_EQ(gpGlobalGlobalObject->objectMemberSet(gpGlobalGlobalObject, &x, one), 1);
  EXPECT_EQ(gpGlobalGlobalObject->GetNativeHashVirtual()->Lookup(&x), one);

  VyxValue* held = VyxInteger::Create(7);
  SetMember(gpGlobalExtensionObject, "y", held);
  const QelStringC y("Y");
  // The extension object already has "y", and "Y" is the same name to it. The set reports 1 but
  // stores nothing: the global table gets no entry and the old value 7 stays visible.
  EXPECT_EQ(gpGlobalGlobalObject->objectMemberSet(gpGlobalGlobalObject, &y, VyxInteger::Create(2)), 1);
  EXPECT_EQ(gpGlobalGlobalObject->GetNativeHashVirtual()->Lookup(&y), nullptr);
  EXPECT_EQ(GlobalLookup("y"), held);
  EXPECT_EQ(Find(gpGlobalGlobalObject, "y"), held);
}

TEST_F(VyxWorld, RegisterClass) {
  // The native function takes its arguments from saArguments, not from the interpreter's stack.
  // Both slots are always filled, so only `argCount` tells it how many are valid.
  auto call = [](VyxValue* name, VyxValue* cls, int argCount) {
    VyxRuntimeState::saArguments[0] = name;
    VyxRuntimeState::saArguments[1] = cls;
    VyxValue* result = _gObjRegistrationFunc(nullptr, argCount);
    EXPECT_EQ(result->getVtblIndex(), kVyxTypeBoolean);
    return static_cast<VyxBoolean*>(result)->GetValue() != 0;
  };
  VyxValue* name = StringPool::GetFromPool("Widget");
  VyxObject* first = NewObject();
  VyxObject* second = NewObject();

  EXPECT_FALSE(call(name, first, 1));
  // A refused call doesn't create the table; it is there after the first registration that
  // succeeds.
  EXPECT_EQ(gpObjRegistrationHash, nullptr);
  // The name has to be a string; a number or undefined is refused.
  EXPECT_FALSE(call(VyxInteger::Create(3), first, 2));
  EXPECT_FALSE(call(gpUndefinedValue, first, 2));

  EXPECT_TRUE(call(name, first, 2));
  ASSERT_NE(gpObjRegistrationHash, nullptr);
  // Undefined is refused as a class, and the refusal leaves the earlier entry for the name in
  // place, as the lookup below shows.
  EXPECT_FALSE(call(name, gpUndefinedValue, 2));
  const QelStringC lower("widget");
  EXPECT_EQ(gpObjRegistrationHash->Lookup(&lower), first);

  // Registered names ignore letter case, so "WIDGET" replaces the entry made for "Widget" and
  // doesn't add a second one.
  EXPECT_TRUE(call(StringPool::GetFromPool("WIDGET"), second, 2));
  EXPECT_EQ(gpObjRegistrationHash->Lookup(&lower), second);

  const QelStringC wrongCase("registerclass");
  EXPECT_EQ(first->objectMemberLookup(nullptr, &wrongCase), nullptr);

  // The table is a collector root.
  VyxGC::CleanUnreachable();
  EXPECT_EQ(gpObjRegistrationHash->Lookup(&lower), second);

  const QelStringC registerClass("registerClass");
  EXPECT_EQ(GlobalLookup("Object")->objectMemberLookup(nullptr, &registerClass), gpObjRegistrationFunc);
}

TEST_F(VyxWorld, GlobalNames) {
  VyxObject* object = NewObject();
  EXPECT_EQ(Find(object, "_level3"), nullptr) << "no levels without a scheduler";
  auto* level = new VyxCIH(kVyxTypeCIHMovie, nullptr, "");
  vyxtest::SetLevel(3, level);
  EXPECT_EQ(Find(object, "_level3"), level);
  // This search has a side effect: with the levels available, asking for an absent level creates a
  // bare holder for it.
  VyxCIH* level24 = VyxCIH::FromValue(Find(object, "_level24"));
  ASSERT_NE(level24, nullptr) << "a missing level is made";
  EXPECT_EQ(level24->getVtblIndex(), uint32_t(kVyxTypeCIHBare));
  EXPECT_EQ(Find(object, "_level25"), nullptr) << "global names end at _level24";
  // Asking for the holder by number doesn't make one, so level 0 stays empty until the root is set
  // below. "_root" is then another name for level 0.
  EXPECT_EQ(VyxLevelHolder(0), nullptr);
  auto* root = new VyxCIH(kVyxTypeCIHMovie, nullptr, "");
  vyxtest::SetLevel(0, root);
  EXPECT_EQ(Find(object, "_root"), root);

  // The special names differ in what they give when there is nothing to find: "_parent" and
  // "_target" on a plain object give null, "Mouse" gives undefined.
  EXPECT_EQ(Find(object, "_parent"), nullptr);
  EXPECT_EQ(Find(object, "Mouse"), gpUndefinedValue);
  EXPECT_EQ(Find(object, "_target"), nullptr);
  EXPECT_EQ(Find(object, "Key"), gpGlobalKeyObject);
  EXPECT_EQ(Find(object, "Math"), gpGlobalMathObject);
  EXPECT_EQ(Find(object, "String"), gpGlobalStringObject);
  EXPECT_EQ(Find(object, "Stage"), gpGlobalStageObject);
  EXPECT_EQ(Find(object, "extern"), gpExternValue);
  EXPECT_EQ(Find(object, "_global"), gpGlobalGlobalObject);
  // Global names match with their letter case; other cases are plain member names.
  EXPECT_EQ(Find(object, "math"), nullptr);
  // "string" misses the special name and goes through the ordinary search, where the global object
  // ignores case and supplies the String constructor. "String" above gave gpGlobalStringObject
  // instead. "math" has no such namesake and ends in null.
  EXPECT_EQ(Find(object, "string"), GlobalLookup("String"));
}

TEST_F(VyxWorld, ThisAndSuper) {
  VyxObject* self = NewObject();
  VyxObject* other = NewObject();
  VyxObject* base = NewObject();
  VyxRuntimeState::spCurrentThis = self;
  EXPECT_EQ(Find(self, "this"), self);
  VyxRuntimeState::spCurrentThis = other;
  EXPECT_EQ(Find(self, "this"), other);
  SetMember(self, "__proto__", base);
  VyxRuntimeState::spCurrentThis = base;
  // The chain from `self` now reaches the current this-value `base`, so the search gives the
  // object it started from and not `base`.
  EXPECT_EQ(Find(self, "this"), self);
  // Once the chain of `other` reaches `base` too, spConstructorTop is preferred to the object the
  // search started from.
  VyxRuntimeState::spConstructorTop = other;
  SetMember(other, "__proto__", base);
  EXPECT_EQ(Find(self, "this"), other);

  // super: the this-value's __proto__ link's own __proto__ link, or undefined.
  VyxRuntimeState::spConstructorTop = nullptr;
  VyxRuntimeState::spCurrentThis = self;
  // `self` links to `base`, but `base` has no link of its own yet, so the second step finds
  // nothing. Giving it one makes the same search succeed.
  EXPECT_EQ(Find(self, "super"), gpUndefinedValue);
  SetMember(base, "__proto__", gpObjectPrototype);
  EXPECT_EQ(Find(self, "super"), gpObjectPrototype);
  VyxRuntimeState::spCurrentThis = other;
  EXPECT_EQ(Find(self, "super"), gpObjectPrototype);
  VyxRuntimeState::spCurrentThis = nullptr;
  // `self` still has its whole chain here. The result is undefined all the same, because super
  // starts from the current this-value and there is none.
  EXPECT_EQ(Find(self, "super"), gpUndefinedValue);
}

TEST_F(VyxWorld, MembersAlongTheProtoChainThenGlobals) {
  VyxObject* child = NewObject();
  VyxObject* parent = NewObject();
  VyxObject* grand = NewObject();
  SetMember(child, "__proto__", parent);
  SetMember(parent, "__proto__", grand);
  VyxValue* deep = VyxInteger::Create(5);
  SetMember(grand, "deep", deep);
  VyxValue* near = VyxInteger::Create(6);
  SetMember(parent, "deep", near);
  // The nearest object wins: the 6 in `parent` hides the 5 in `grand`, which is found only when
  // the search starts at `grand`.
  EXPECT_EQ(Find(child, "deep"), near);
  EXPECT_EQ(Find(grand, "deep"), deep);
  VyxValue* ext = VyxInteger::Create(7);
  SetMember(gpGlobalExtensionObject, "fromExtension", ext);
  // After the chain has given nothing, the search goes on to the extension object and the
  // constructors of the global object, and ends in null.
  EXPECT_EQ(Find(child, "fromExtension"), ext);
  EXPECT_EQ(Find(child, "Array"), GlobalLookup("Array"));
  EXPECT_EQ(Find(child, "nowhere"), nullptr);
  EXPECT_EQ(child->findChild(&StringPool::saConstant[kVyxStrObject], gpUndefinedValue), nullptr);
}

TEST_F(VyxWorld, ProtoLoopsEndInBoundedTime) {
  VyxObject* a = NewObject();
  VyxObject* b = NewObject();
  // The shortest loop, an object linked to itself; the two links below widen it to a loop of two.
  SetMember(a, "__proto__", a);
  EXPECT_EQ(Find(a, "missing"), nullptr);
  SetMember(a, "__proto__", b);
  SetMember(b, "__proto__", a);
  EXPECT_EQ(Find(a, "missing"), nullptr);
  EXPECT_FALSE(a->isMCInParentChain());
  VyxRuntimeState::spCurrentThis = b;
  VyxRuntimeState::spConstructorTop = a;
  // The Math object has no part in the loop. spConstructorTop `a` reaches the current this-value
  // `b` in one step, so `a` is the answer.
  EXPECT_EQ(Find(gpGlobalMathObject, "this"), a);
  // Two links from the current this-value: `b` to `a`, then `a` back to `b`.
  EXPECT_EQ(Find(a, "super"), b);
  // A loop that does not pass the start.
  VyxObject* c = NewObject();
  // The walk now runs c, a, b, a and so on without meeting `c` again, so a walk that only watched
  // for its starting object would never end.
  SetMember(c, "__proto__", a);
  EXPECT_EQ(Find(c, "missing"), nullptr);
  int visited = 0;
  // The visitor asks to stop only after a million steps, so an endless walk fails the check below
  // and doesn't hang the test.
  VyxWalkProtoChain(c, [&](VyxValue*) { return ++visited > 1000000; });
  EXPECT_LT(visited, 10);
}

TEST_F(VyxWorld, ObjectsAndPrototypes) {
  VyxObject* object = NewObject();
  VyxObject* iface = NewObject();
  VyxObject* proto = NewObject();
  SetMember(object, "__proto__", proto);
  auto** implemented = static_cast<VyxValue**>(gVyxFuncs.memAlloc(sizeof(VyxValue*)));
  implemented[0] = iface;
  object->SetImplementedObjects(implemented, 1);
  EXPECT_TRUE(object->DoesImplementObject(iface));
  // An object implements what is on its own list and also what its __proto__ chain holds, but it
  // doesn't count as implementing itself.
  EXPECT_TRUE(object->DoesImplementObject(proto));
  EXPECT_FALSE(object->DoesImplementObject(object));

  // The cast holds because the movie clip prototype has the type kVyxTypePrototype, as checked in
  // ConstructorsAndPrototypes.
  auto* prototype = static_cast<VyxPrototype*>(gpGlobalMovieclipPrototype);
  const QelStringC constructorName("__constructor__");
  EXPECT_EQ(prototype->objectMemberLookup(prototype, &constructorName), nullptr);
  VyxValue* superConstructor = GlobalLookup("Object");
  // "__constructor__" is special to a prototype: the set returns 1 and the value can be read back
  // through GetSuperConstructor. For any other name the set returns 0 and leaves the store to the
  // caller.
  EXPECT_EQ(prototype->objectMemberSet(prototype, &constructorName, superConstructor), 1);
  EXPECT_EQ(prototype->objectMemberLookup(prototype, &constructorName), superConstructor);
  const QelStringC other("other");
  EXPECT_EQ(prototype->objectMemberSet(prototype, &other, superConstructor), 0);
  EXPECT_EQ(prototype->GetSuperConstructor(), superConstructor);
}

TEST_F(VyxWorld, UrlEncoding) {
  VyxObject* empty = NewObject();
  EXPECT_EQ(EncodedText(urlEncode(empty)), "");
  EXPECT_EQ(EncodedText(urlEncode(gpUndefinedValue)), "");
  EXPECT_EQ(EncodedText(urlEncode(VyxInteger::Create(3))), "");

  VyxObject* object = NewObject();
  SetMember(object, "a", VyxInteger::Create(1));
  VyxString* text = VyxString::Create();
  text->m_string = "x y";
  SetMember(object, "b", text);
  // The __proto__ link must not appear among the encoded members, so the expected text has only a
  // and b.
  SetMember(object, "__proto__", empty);
  std::string expected;
  VyxNativeHash* hash = object->GetNativeHashVirtual();
  // The order of members in the table isn't part of the contract, so the expected text is built by
  // walking the same table.
  for (VyxHashItem* item = hash->GetFirstItem(); item; item = hash->GetNextItem(item)) {
    expected += std::string(expected.empty() ? "" : "&") + (item->GetKey() == "a" ? "a=1" : "b=x y");
  }
  // Checks the expected text itself: both members must have been met exactly once, in either
  // order, before it is used as a measure.
  EXPECT_TRUE(expected == "a=1&b=x y" || expected == "b=x y&a=1");
  EXPECT_EQ(EncodedText(urlEncode(object)), expected);

  VyxObject* custom = NewObject();
  SetMember(custom, "_a", VyxInteger::Create(4));
  SetMember(custom, "b", VyxInteger::Create(5));
  SetMember(custom, "_type", VyxInteger::Create(6));
  SetMember(custom, "_f", gpCBisNaN);
  SetMember(custom, "__proto__", empty);
  // Of the members set above only "_a" comes out: "b" has no leading underscore, and "_type", the
  // function in "_f" and the __proto__ link are left out as well.
  EXPECT_EQ(EncodedText(urlEncodeCustomRender(custom)), "_a=4");
}

}  // namespace
