// The Array object: storage, member names, the eleven methods called through the interpreter,
// sorting with compare functions that change the array, conversion of arrays that contain
// themselves, and refused huge indexes.

#include "uimovie/vyxarray_local.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "scriptrun.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"

namespace {

class ArrayTest : public vyxtest::ScriptTest {
 protected:
  // The native functions made for the array methods are released first, while the interpreter is
  // still up; the base class shuts it down.
  void TearDown() override {
    VyxArray::CleanNativeFunctions();
    ScriptTest::TearDown();
  }

  // A held array of the given elements.
  static VyxArray* Make(std::initializer_list<VyxValue*> elements) {
    // The reference taken here belongs to the caller and keeps the array through the drains of a
    // test.
    VyxArray* array = new VyxArray();
    array->AddRef();
    int i = 0;
    for (VyxValue* element : elements) array->set(i++, element);
    return array;
  }
  static VyxArray* Numbers(std::initializer_list<int> numbers) {
    VyxArray* array = Make({});
    // Storing at the current length appends, so the array grows by one element for each number.
    for (int n : numbers) array->set(array->getLength(), VyxInteger::Create(n));
    return array;
  }
  static VyxValue* Str(const char* text) {
    VyxString* made = VyxString::Create();
    made->m_string = text;
    return made;
  }

  // Calls a method of `self` through the interpreter with `args`, the first ending on top; the
  // result's text ("(array)" when the result is `self`).
  static std::string Call(VyxValue* self, const char* method, const std::vector<VyxValue*>& args = {}) {
    // Expects an empty interpreter stack: the check after the call compares the whole stack count
    // with 1, not with the count before it.
    const QelStringC name(method);
    VyxValue* function = self->objectMemberLookup(self, &name);
    // Pushed from last to first, so that args[0] ends on top. For {1, 2} the 2 goes in first and
    // the 1 last.
    for (auto it = args.rbegin(); it != args.rend(); ++it) gVyxActionInterpreter.Push(*it);
    gVyxActionInterpreter.callFunction(self, function, int(args.size()));
    EXPECT_EQ(gVyxActionInterpreter.StackCount(), 1);
    // Compared by address, because the text of `self` would look the same as that of a copy with
    // equal elements.
    const std::string text = gVyxActionInterpreter.Top() == self ? "(array)" : TopText();
    gVyxActionInterpreter.Pop();
    return text;
  }

  static std::string Joined(VyxArray* array, const char* separator = ",") {
    QelStringC text;
    array->toString(text, separator);
    return text.c_str();
  }
};

TEST_F(ArrayTest, StorageAndMembers) {
  VyxArray* array = Make({});
  // A store past the end fills the gap: index 4 in an empty array makes the length 5, and elements
  // 0 to 3 read as undefined, whose text is empty. Hence four separators before the x.
  array->set(4, Str("x"));
  EXPECT_EQ(array->getLength(), 5);
  EXPECT_EQ(Joined(array, "-"), "----x");
  EXPECT_EQ(array->get(2), gpUndefinedValue);
  EXPECT_EQ(array->get(-1), gpUndefinedValue);
  EXPECT_EQ(array->get(5), gpUndefinedValue);

  auto lookup = [&](const char* name) {
    const QelStringC key(name);
    return Text(array->objectMemberLookup(array, &key));
  };
  EXPECT_EQ(lookup("length"), "5");
  EXPECT_EQ(lookup("4"), "x");
  // A whole number out of range gives the undefined value, with empty text. A name that is no
  // whole number, such as "5x" below, gives null, shown as "(none)".
  EXPECT_EQ(lookup("-1"), "");
  const QelStringC join("join"), toString("toString");
  // Both names lead to the same function object, so join and toString can't differ in behaviour.
  EXPECT_EQ(array->objectMemberLookup(array, &join), array->objectMemberLookup(array, &toString));

  // Setting parses names as atoi does; lookups only take whole numbers.
  const QelStringC fiveX("5x"), length("length"), zero("0");
  // "5x" is read as 5, which equals the length, so this store appends and the length becomes 6.
  EXPECT_EQ(array->objectMemberSet(array, &fiveX, Str("five")), 1);
  EXPECT_EQ(Text(array->get(5)), "five");
  EXPECT_EQ(lookup("5x"), "(none)");
  EXPECT_EQ(array->objectMemberSet(array, &zero, nullptr), 1);
  EXPECT_EQ(array->get(0), gpUndefinedValue);
  // length is not settable: the store goes to the member table, which the built-in hides.
  EXPECT_EQ(array->objectMemberSet(array, &length, VyxInteger::Create(0)), 0);
  // A return of 0 leaves the store to the caller, which the test does by hand here. The lookup
  // still answers 6, the real length, and not the 0 stored under the same name.
  array->m_hash.Set(&length, VyxInteger::Create(0));
  EXPECT_EQ(lookup("length"), "6");

  // The value-to-text conversion joins with commas.
  EXPECT_EQ(Text(Numbers({1, 2, 3})), "1,2,3");
  VyxActionInterpreter::Drain();
}

TEST_F(ArrayTest, Methods) {
  VyxArray* a = Numbers({1, 2, 3});
  EXPECT_EQ(Call(a, "toString", {Str(";")}), "1;2;3");
  EXPECT_EQ(Call(a, "join"), "1,2,3");
  // push gives the new length, 3 + 2 = 5, and appends in argument order. The pop below therefore
  // takes "five" and the shift takes 1, which leaves 2,3,4.
  EXPECT_EQ(Call(a, "push", {VyxInteger::Create(4), Str("five")}), "5");
  EXPECT_EQ(Call(a, "pop"), "five");
  EXPECT_EQ(Call(a, "shift"), "1");
  EXPECT_EQ(Joined(a), "2,3,4");
  EXPECT_EQ(Call(a, "reverse"), "(array)");
  EXPECT_EQ(Joined(a), "4,3,2");
  EXPECT_EQ(Call(Make({}), "pop"), "");
  EXPECT_EQ(Call(Make({}), "shift"), "");

  VyxArray* one = Numbers({1});
  // The new elements keep their argument order in front of the old ones: 7, 8, then 1. The result
  // is the new length.
  EXPECT_EQ(Call(one, "unshift", {VyxInteger::Create(7), VyxInteger::Create(8)}), "3");
  EXPECT_EQ(Joined(one), "7,8,1");

  VyxArray* inner = Numbers({5, 6});
  VyxArray* nested = Make({Numbers({9})});
  VyxValue* joined = nullptr;
  // Done without Call because the test needs the resulting array itself, not its text. The pushes
  // run from last to first, so concat sees inner, 4, nested.
  gVyxActionInterpreter.Push(nested);
  gVyxActionInterpreter.Push(VyxInteger::Create(4));
  gVyxActionInterpreter.Push(inner);
  const QelStringC concat("concat");
  gVyxActionInterpreter.callFunction(one, one->objectMemberLookup(one, &concat), 3);
  joined = gVyxActionInterpreter.Top();
  ASSERT_EQ(joined->getVtblIndex(), kVyxTypeArray);
  // Three elements of `one`, two from `inner`, the 4, and the single element of `nested`, itself
  // an array, make 7.
  EXPECT_EQ(static_cast<VyxArray*>(joined)->getLength(), 7) << "one level of arrays is opened";
  EXPECT_EQ(Text(joined), "7,8,1,5,6,4,9");
  gVyxActionInterpreter.Pop();

  // Methods called on something else change nothing.
  EXPECT_EQ(Call(VyxInteger::Create(3), "push"), "");
  VyxValue* other = new VyxObject();
  other->AddRef();
  gVyxActionInterpreter.Push(VyxInteger::Create(1));
  // The push function is taken straight from the array class, so that it runs with a this-value
  // that is a plain object.
  gVyxActionInterpreter.callFunction(other,
                                     VyxNativeFunction::GetMethod(VyxArray::psMethod_push, VyxArray::sMethod_push), 1);
  EXPECT_EQ(gVyxActionInterpreter.Top(), gpUndefinedValue);
  gVyxActionInterpreter.Pop();
  other->Release();
  VyxActionInterpreter::Drain();
}

TEST_F(ArrayTest, SpliceAndSlice) {
  // The arguments are start, delete count and elements to insert. {-1} counts from the end, 4 - 1
  // = 3, and removes the 4. {2} has no count and removes the rest. {1, 1, 7} replaces the 2 by 7.
  // {6, 0, 9} starts past the end, so indexes 4 and 5 become undefined and 9 lands at 6.
  const struct {
    std::vector<int> args;
    const char* left;
  } splices[] = {
      {{1, 2}, "1,4"},        {{-1}, "1,2,3"},       {{9}, "1,2,3,4"}, {{1, 0, 7, 8}, "1,7,8,2,3,4"},
      {{1, 1, 7}, "1,7,3,4"}, {{-9, -2}, "1,2,3,4"}, {{2}, "1,2"},     {{6, 0, 9}, "1,2,3,4,,,9"},
  };
  for (const auto& c : splices) {
    // splice changes the array in place, so each case needs a fresh one.
    VyxArray* a = Numbers({1, 2, 3, 4});
    std::vector<VyxValue*> args;
    for (int v : c.args) args.push_back(VyxInteger::Create(v));
    EXPECT_EQ(Call(a, "splice", args), "(array)");
    EXPECT_EQ(Joined(a), c.left);
  }
  EXPECT_EQ(Call(Numbers({1}), "splice"), "");

  // Start and end of a slice of 1,2,3, the end excluded. {-2} starts at 3 - 2 = 1, {0, -1} ends at
  // 3 - 1 = 2, and {1, 9} stops at the length. {-9} is still negative after adding the length and
  // gives nothing.
  const struct {
    std::vector<int> args;
    const char* result;
  } slices[] = {
      {{-2}, "2,3"}, {{2, 1}, ""}, {{1, 1}, ""}, {{}, "1,2,3"}, {{0, -1}, "1,2"}, {{1, 9}, "2,3"}, {{-9}, ""},
  };
  for (const auto& c : slices) {
    std::vector<VyxValue*> args;
    for (int v : c.args) args.push_back(VyxInteger::Create(v));
    EXPECT_EQ(Call(Numbers({1, 2, 3}), "slice", args), c.result);
  }
  // From 2 to 1 is undefined, from 1 to 1 an empty array.
  VyxArray* three = Numbers({1, 2, 3});
  // Undefined and an empty array both have empty text, so the table above can't tell them apart;
  // this call looks at the type of the result instead.
  gVyxActionInterpreter.Push(VyxInteger::Create(1));
  gVyxActionInterpreter.Push(VyxInteger::Create(1));
  const QelStringC slice("slice");
  gVyxActionInterpreter.callFunction(three, three->objectMemberLookup(three, &slice), 2);
  EXPECT_EQ(gVyxActionInterpreter.Top()->getVtblIndex(), kVyxTypeArray);
  gVyxActionInterpreter.Pop();
  VyxActionInterpreter::Drain();
}

TEST_F(ArrayTest, SortsInTextOrderAndOnFields) {
  VyxArray* a = Numbers({3, 20, 100});
  EXPECT_EQ(Call(a, "sort"), "");
  // Without a compare function numbers are ordered by their text: "100" before "20" before "3", by
  // the first character.
  EXPECT_EQ(Joined(a), "100,20,3");
  VyxArray* letters = Make({Str("b"), Str("B"), Str("a")});
  Call(letters, "sort");
  // The order respects letter case, so the capital B comes before both small letters.
  EXPECT_EQ(Joined(letters), "B,a,b");

  auto object = [](const char* value) {
    VyxObject* made = new VyxObject();
    if (value) {
      const QelStringC name("n");
      made->m_hash.Set(&name, Str(value));
    }
    return made;
  };
  VyxObject* b = object("b");
  VyxObject* none = object(nullptr);
  VyxObject* first = object("a");
  VyxArray* objects = Make({b, none, first});
  EXPECT_EQ(Call(objects, "sortOn", {Str("n")}), "");
  // The object without the member compares equal to both others: only the two with it keep an
  // order between them.
  int at[3] = {};
  // Records where each object ended up, as position plus one: slot 0 for `b`, 1 for `none`, 2 for
  // `first`. A slot left at 0 would mean that the sort lost that object.
  for (int i = 0; i < 3; ++i) {
    VyxValue* v = objects->get(i);
    at[v == b ? 0 : v == none ? 1 : 2] = i + 1;
  }
  EXPECT_LT(at[2], at[0]);
  EXPECT_NE(at[1], 0);
  VyxArray* named = Make({b, first});
  Call(named, "sortOn", {Str("n")});
  EXPECT_EQ(named->get(0), first);

  // The field name "1" is looked up as a member of each row, which for an array is element 1. The
  // keys are 9 and 8, so the second row moves to the front.
  VyxArray* rows = Make({Numbers({2, 9}), Numbers({1, 8})});
  Call(rows, "sortOn", {Str("1")});
  EXPECT_EQ(Joined(rows, ";"), "1,8;2,9");
  EXPECT_EQ(Call(rows, "sortOn"), "");
  VyxActionInterpreter::Drain();
}

TEST_F(ArrayTest, ScriptCompareFunctions) {
  // Each frame starts with its define action, because MakeFunction takes the record found right
  // after the code at the start of a stream.
  const auto& movie = LoadMovie(R"(frame
actions {
  DefineFunction "ascending" ("a", "b") {
    PushStringGetVar "a"
    PushStringGetVar "b"
    Subtract
  }
}
frame
actions {
  DefineFunction "descending" ("a", "b") {
    PushStringGetVar "b"
    PushStringGetVar "a"
    Subtract
  }
}
)");
  VyxCIH* root = MakeHolder(kVyxTypeCIHMovie);
  VyxCIH* clip = MakeHolder(kVyxTypeCIHSprite, root, "clip");
  auto* ascending = MakeFunction<VyxScriptFunction1, VyxAction_DefineFunction>(movie, 0, clip);
  auto* descending = MakeFunction<VyxScriptFunction1, VyxAction_DefineFunction>(movie, 1, clip);
  VyxArray* a = Numbers({30, 4, 100, 2});
  // The comparer returns a - b: for 4 and 30 that is -26, so 4 goes first. Text order would have
  // given 100,2,30,4 instead.
  EXPECT_EQ(Call(a, "sort", {ascending}), "");
  EXPECT_EQ(Joined(a), "2,4,30,100");
  EXPECT_EQ(Call(a, "sort", {descending, VyxInteger::Create(1)}), "") << "a second argument is ignored";
  EXPECT_EQ(Joined(a), "100,30,4,2");
  // Every call of a script comparer must give its registers back, so the frame base is 0 again
  // after both sorts.
  EXPECT_EQ(VyxScriptFunctionBase::snRegBlockCurrentFrameBase, 0);
  VyxActionInterpreter::Drain();
}

// A compare function that grows and empties the array it sorts on every call.
VyxArray* gSorted = nullptr;
// Lets the test prove that the comparer ran at all; without calls the check of the sorted result
// would say nothing about changes made during a sort.
int gCompares = 0;

VyxValue* MeddlingCompare(VyxValue*, int argCount) {
  ++gCompares;
  // Both operands are read from the stack before the array is touched. For 5 and 3 the order is 2,
  // which puts 3 first.
  const int order =
      argCount == 2 ? gVyxActionInterpreter.Top(0)->toInteger() - gVyxActionInterpreter.Top(1)->toInteger() : 0;
  // Twenty appends force the storage to grow in the middle of a sort, and the pops then empty the
  // array. The sort must hold on to its own elements, since the test expects the seven original
  // numbers afterwards.
  for (int i = 0; i < 20; ++i) gSorted->set(gSorted->getLength(), VyxInteger::Create(i));
  while (gSorted->getLength() > 0) {
    VyxValue* popped = VyxArray::sMethod_pop(gSorted, 0);
    (void)popped;
  }
  return VyxInteger::Create(order);
}

TEST_F(ArrayTest, CompareFunctionsThatChangeTheArraySortCleanly) {
  // The comparer isn't handed the array it sorts and reaches it through this global, which must be
  // set before the call.
  gSorted = Numbers({5, 3, 9, 1, 7, 2, 8});
  gCompares = 0;
  VyxNativeFunction* compare = new VyxNativeFunction(MeddlingCompare);
  compare->setGCRoot(1);
  compare->AddRef();
  EXPECT_EQ(Call(gSorted, "sort", {compare}), "");
  EXPECT_GT(gCompares, 0);
  EXPECT_EQ(Joined(gSorted), "1,2,3,5,7,8,9");
  // A value that is no function compares everything equal.
  VyxArray* kept = Numbers({2, 1});
  Call(kept, "sort", {VyxInteger::Create(0)});
  EXPECT_EQ(Joined(kept), "2,1");
  gSorted = nullptr;
  VyxActionInterpreter::Drain();
}

TEST_F(ArrayTest, AnArrayContainingItselfConvertsToText) {
  // Builds two loops: `a` holds 1, itself and `outer`, while `outer` holds `a` and 2.
  VyxArray* a = Numbers({1});
  a->set(1, a);
  VyxArray* outer = Make({a, VyxInteger::Create(2)});
  a->set(2, outer);
  // Inside its own conversion an array adds nothing.
  EXPECT_EQ(Text(a), "1,,,2");
  // Starting at `outer`, `a` gives 1, then nothing for itself and nothing for `outer`, which is
  // being converted too. With the 2 that makes "1,,,2", the same text by another path.
  EXPECT_EQ(Text(outer), "1,,,2");
  EXPECT_EQ(Text(Make({Numbers({1, 2}), Numbers({3})})), "1,2,3");
  VyxActionInterpreter::Drain();
}

TEST_F(ArrayTest, HugeIndexesAreRefusedWithoutAllocation) {
  VyxArray* a = Numbers({1});
  // The array must be a root, or the collections below would be free to take it.
  a->setGCRoot(1);
  const QelStringC huge("2000000000");
  // Pending releases and unreachable values are cleared before the block count, and again after
  // the refused stores, so that both counts compare like with like.
  VyxActionInterpreter::Drain();
  VyxGC::CleanUnreachable();
  const size_t blocks = vyxtest::LiveBlocks();
  // Emptied so that the 3 expected below counts one recorded line for each refused store.
  vyxtest::Rec().lines.clear();
  EXPECT_FALSE(a->set(1 << 30, VyxInteger::Create(1)));
  EXPECT_FALSE(a->set(VyxArray::kMaxIndex, VyxInteger::Create(1)));
  // The refused store still returns 1: the name was taken as an index, so the caller must not put
  // the value in the member table.
  EXPECT_EQ(a->objectMemberSet(a, &huge, VyxInteger::Create(1)), 1);
  VyxActionInterpreter::Drain();
  VyxGC::CleanUnreachable();
  EXPECT_EQ(a->getLength(), 1);
  EXPECT_EQ(vyxtest::LiveBlocks(), blocks);
  EXPECT_EQ(vyxtest::Rec().lines.size(), 3u);
  // kMaxIndex is the first index refused. The one below it is accepted and gives the greatest
  // length, kMaxIndex.
  EXPECT_TRUE(a->set(VyxArray::kMaxIndex - 1, gpUndefinedValue));
  EXPECT_EQ(a->getLength(), VyxArray::kMaxIndex);
}

TEST_F(ArrayTest, ConstructionFromArguments) {
  // The arguments come from functions so that the values are made only when their case runs; each
  // case ends with a drain. A single whole number that isn't negative is a length: 3 gives three
  // undefined elements, ",,". A single -1 or 2.5 becomes the only element, and two arguments are
  // always elements, so 3 and 4 give "3,4".
  const struct {
    std::vector<VyxValue*> (*args)();
    int length;
    const char* text;
  } cases[] = {
      {[] { return std::vector<VyxValue*>{VyxInteger::Create(3)}; }, 3, ",,"},
      {[] { return std::vector<VyxValue*>{VyxFloat::Create(2.0f)}; }, 2, ","},
      {[] { return std::vector<VyxValue*>{VyxInteger::Create(0)}; }, 0, ""},
      {[] { return std::vector<VyxValue*>{VyxInteger::Create(-1)}; }, 1, "-1"},
      {[] { return std::vector<VyxValue*>{VyxFloat::Create(2.5f)}; }, 1, "2.500000"},
      {[] {
         return std::vector<VyxValue*>{Str("a"), Str("b")};
       },
       2, "a,b"},
      {[] {
         return std::vector<VyxValue*>{VyxInteger::Create(3), VyxInteger::Create(4)};
       },
       2, "3,4"},
  };
  for (const auto& c : cases) {
    const std::vector<VyxValue*> args = c.args();
    for (auto it = args.rbegin(); it != args.rend(); ++it) gVyxActionInterpreter.Push(*it);
    VyxArray* made = VyxArray::CreateFromArguments(int(args.size()));
    EXPECT_EQ(made->getLength(), c.length);
    EXPECT_EQ(Text(made), c.text);
    // CreateFromArguments reads its arguments and leaves them on the stack, so the caller has to
    // pop them.
    for (size_t n = 0; n < args.size(); ++n) gVyxActionInterpreter.Pop();
    VyxActionInterpreter::Drain();
  }
}

TEST_F(ArrayTest, CollectionsKeepReachableElements) {
  VyxArray* a = Numbers({});
  VyxArray* inner = Numbers({4});
  a->set(0, inner);
  a->setGCRoot(1);
  // Gives back the reference taken when the array was made. As it is no root either, the
  // collection can only find it by following the elements of `a`.
  inner->Release();  // only the outer array holds it now
  VyxGC::CleanUnreachable();
  EXPECT_EQ(Text(a), "4");
}

}  // namespace
