// Script values: the header word, reference counts, queuing at birth, the conversions in script
// versions 6 and 7, the texts of every type, and the extern value.

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "harness.h"

namespace {

using vyxtest::TypedValue;
using vyxtest::VyxHarness;

// Fixture that stands in its own undefined value for the runtime's. A VyxNone is queued on the
// release vector when it is made, like other values, so it has to be drained off that vector and
// then deleted by hand when the test ends.
class VyxValueTest : public VyxHarness {
 protected:
  void SetUp() override {
    VyxHarness::SetUp();
    m_undefined = new VyxNone();
    // A count at 4095 is not counted down by Release, so conversions that hand the undefined value
    // around cannot bring it to zero. It also outlives each Drain, which leaves the delete to
    // TearDown.
    m_undefined->setRefCount(VyxValue::kMaxRefCount);
    gpUndefinedValue = m_undefined;
  }
  void TearDown() override {
    Drain();  // takes the undefined value off the vector before it goes
    gpUndefinedValue = nullptr;
    delete m_undefined;
    VyxHarness::TearDown();
  }

  // Takes no reference: the string is born with count 0 and lives on the release vector until the
  // next Drain, so callers must not delete it.
  static VyxString* Text(const char* text) {
    VyxString* s = VyxString::Create();
    s->m_string = text;
    return s;
  }

  VyxNone* m_undefined = nullptr;
};

// Works by XOR: the header is read before and after one setter, and the bits that differ must lie
// inside that field's mask. With the type at 0, setting 42 gives a difference of 0x2A, and 0x2A &
// ~0x3F is 0.
TEST_F(VyxValueTest, HeaderAccessorsChangeOnlyTheirField) {
  struct Case {
    const char* name;
    // The header bits this field may change: type 0-5, roots 6-13, mark 14, defined 15, count
    // 16-27, queued 30.
    uint32_t mask;
    std::function<void(VyxValue*)> change;
  };
  // Each change has to write something other than both presets, or the EXPECT_NE below fails. That
  // is why the numbers mix ones and zeros (42, 0x5A, 0xA5A) and the single-bit rows flip what they
  // find.
  const Case cases[] = {
      {"type", 0x3Fu, [](VyxValue* v) { v->setVtblIndex(42); }},
      {"roots", 0xFFu << 6, [](VyxValue* v) { v->setGCRoot(0x5A); }},
      {"mark", 1u << 14, [](VyxValue* v) { v->setGCMark(!v->getGCMark()); }},
      {"defined", 1u << 15, [](VyxValue* v) { v->setIsDefined(v->isUndefined()); }},
      {"count", 0xFFFu << 16, [](VyxValue* v) { v->setRefCount(0xA5A); }},
      {"queued", 1u << 30, [](VyxValue* v) { v->IsReleaseAtEnd() ? v->ClearReleaseAtEnd() : v->SetReleaseAtEnd(); }},
  };
  // Every field at its ones and at its zeros in turn, so a stray write shows in either state.
  for (bool ones : {true, false}) {
    for (const Case& c : cases) {
      TypedValue* v = new TypedValue(ones ? 0x3F : 0);
      v->setGCRoot(ones ? 255 : 0);
      v->setGCMark(ones);
      v->setIsDefined(ones);
      v->setRefCount(ones ? 4095 : 0);
      ones ? v->SetReleaseAtEnd() : v->ClearReleaseAtEnd();
      const uint32_t before = v->getHeader();
      c.change(v);
      const uint32_t after = v->getHeader();
      EXPECT_EQ((before ^ after) & ~c.mask, 0u) << c.name;
      EXPECT_NE(before, after) << c.name;
      // The value has been on the release vector since birth, whatever its header now says. An
      // ordinary type, a zero count and the queued bit are put back so that the Drain can free it.
      v->setVtblIndex(27);
      v->setRefCount(0);
      v->SetReleaseAtEnd();
    }
  }
  EXPECT_EQ((new TypedValue(27))->getHeader() & ((1u << 29) | (1u << 31)), 0u) << "bits 29 and 31 carry nothing";
  Drain();
}

// Clamping is told apart from cutting off high bits by the results: 5000 cut to twelve bits would
// read 904, and 300 cut to eight bits would read 44. The type read afterwards shows that nothing
// spilled downwards.
TEST_F(VyxValueTest, SettersClampToTheirFields) {
  TypedValue* v = new TypedValue(27);
  v->setRefCount(5000);
  EXPECT_EQ(v->getRefCount(), 4095u);
  v->setGCRoot(300);
  EXPECT_EQ(v->getGCRoot(), 255u);
  EXPECT_EQ(v->getVtblIndex(), 27u);
  v->setRefCount(0);
  Drain();
}

TEST_F(VyxValueTest, CountsSaturateAndASaturatedCountStays) {
  struct Case {
    unsigned start;
    bool addRef;
    unsigned expected;
  };
  // Start count, operation, expected count. 4095 is sticky in both directions, and a release at 0
  // ends there too instead of wrapping through the neighbouring bits.
  const Case cases[] = {
      {0, true, 1},
      {1, true, 2},
      {4094, true, 4095},
      {4095, true, 4095},
      {1, false, 0},
      {4094, false, 4093},
      {4095, false, 4095},  // references past 4095 were never counted: counting
                            // down could free it in use
      {0, false, 4095},     // a release too many parks the value at 4095
  };
  for (const Case& c : cases) {
    VyxInteger* v = VyxInteger::Create(7);
    v->setRefCount(c.start);
    // The header without its count bits, to show that neither a carry at 4095 nor a borrow at 0
    // reaches the other fields.
    const uint32_t others = v->getHeader() & ~VyxValue::kRefMask;
    c.addRef ? v->AddRef() : v->Release();
    EXPECT_EQ(v->getRefCount(), c.expected) << c.start << (c.addRef ? " AddRef" : " Release");
    EXPECT_EQ(v->getHeader() & ~VyxValue::kRefMask, others);
    // Reading the payload matters most for the row from 1 to 0: a release down to zero must not
    // delete a value that is still queued, as the Drain does that later.
    EXPECT_EQ(v->GetValue(), 7) << "still alive";
    // Rows that end above zero would otherwise keep their value alive past the Drain.
    v->setRefCount(0);
  }
  Drain();
}

// Functions and prototypes are marked for deferred deletion but stay off the release vector, so a
// Drain does not reach them and the loop deletes them itself.
TEST_F(VyxValueTest, NewValuesAreQueuedUnlessFunctionsPrototypesOrHolders) {
  TypedValue* object = new TypedValue(kVyxTypeObject);
  EXPECT_TRUE(object->IsReleaseAtEnd());
  EXPECT_TRUE(object->isDeferredDelete());
  EXPECT_FALSE(object->isUndefined());
  EXPECT_EQ(object->getRefCount(), 0u);
  EXPECT_EQ(object->getGCRoot(), 0u);
  EXPECT_EQ(gpValuesToRelease->GetItem(gpValuesToRelease->GetCount() - 1), object);

  // Taken after the object was queued; an unchanged count after the loop shows that neither
  // special type was appended.
  const int queued = gpValuesToRelease->GetCount();
  for (uint32_t type : {kVyxTypeScriptFunction, kVyxTypePrototype}) {
    TypedValue* v = new TypedValue(type);
    EXPECT_FALSE(v->IsReleaseAtEnd());
    EXPECT_TRUE(v->isDeferredDelete());
    delete v;
  }
  EXPECT_EQ(gpValuesToRelease->GetCount(), queued);
  Drain();
}

// The smallest concrete class over VyxValueNoGC, made to reach its holder constructor. Its
// instances are not queued, so whoever makes one deletes it.
class HolderValue final : public VyxValueNoGC {
 public:
  HolderValue() : VyxValueNoGC(kVyxTypeCIHSprite, CIH_ONLY) {}
};

TEST_F(VyxValueTest, HolderConstructorNeitherDefersNorQueues) {
  HolderValue* holder = new HolderValue();
  EXPECT_FALSE(holder->isDeferredDelete());
  EXPECT_FALSE(holder->IsReleaseAtEnd());
  EXPECT_FALSE(holder->isUndefined());
  EXPECT_EQ(holder->getVtblIndex(), uint32_t(kVyxTypeCIHSprite));
  EXPECT_EQ(gpValuesToRelease->GetCount(), 1) << "only the undefined value";
  delete holder;
  Drain();
}

// Being queued depends on room in the vector: with two slots, the first two values get the queued
// bit and the next two go without it, and the count stays at 2.
TEST_F(VyxValueTest, ValueMadeWithTheVectorFullIsNotQueued) {
  // Empties the vector first, taking the undefined value off it, before a vector of two slots
  // replaces it.
  Drain();
  RenewReleaseVector(2);
  VyxInteger* a = VyxInteger::Create(1);
  VyxFloat* b = VyxFloat::Create(2.0f);
  VyxString* c = VyxString::Create();
  TypedValue* d = new TypedValue(kVyxTypeObject);
  EXPECT_TRUE(a->IsReleaseAtEnd());
  EXPECT_TRUE(b->IsReleaseAtEnd());
  EXPECT_FALSE(c->IsReleaseAtEnd());
  EXPECT_FALSE(d->IsReleaseAtEnd());
  EXPECT_EQ(gpValuesToRelease->GetCount(), 2);
  // These two are not on the vector, so the Drain below would miss them.
  c->ForceDelete();
  d->ForceDelete();
  Drain();
}

TEST_F(VyxValueTest, ToInteger) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // Decimal text is read up to the first character that does not fit, and results out of range
  // stop at the int32 limits. The last row is 4886718345, above the limit of 2147483647.
  const Case texts[] = {
      {"0x1A", 26},
      {"0x", 0},  // two characters go to atoi
      {"12abc", 12},
      {" 7", 7},
      {"", 0},
      {"-15", -15},
      {"0X1A", 0},  // only a lower-case x is hexadecimal
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
      {"0x123456789", INT32_MAX},
  };
  for (const Case& c : texts) EXPECT_EQ(Text(c.text)->toInteger(), c.expected) << '"' << c.text << '"';

  struct FloatCase {
    float value;
    int32_t expected;
  };
  // Fractions are cut towards zero. Converting an out-of-range float or a NaN straight to int is
  // undefined in C++, so these rows pin the answers: the nearer limit, and INT32_MIN for NaN.
  // 2147483648.0f is 2^31, one more than INT32_MAX.
  const FloatCase floats[] = {
      {2.9f, 2},
      {-2.9f, -2},
      {NAN, INT32_MIN},
      {1e10f, INT32_MAX},
      {-1e10f, INT32_MIN},
      {2147483648.0f, INT32_MAX},
      {-2147483648.0f, INT32_MIN},
      {INFINITY, INT32_MAX},
  };
  for (const FloatCase& c : floats) EXPECT_EQ(VyxFloat::Create(c.value)->toInteger(), c.expected) << c.value;

  EXPECT_EQ(VyxBoolean::Create(1)->toInteger(), 1);
  EXPECT_EQ(VyxInteger::Create(-5)->toInteger(), -5);
  EXPECT_EQ((new TypedValue(kVyxTypeObject))->toInteger(), 1);
  EXPECT_EQ(gpUndefinedValue->toInteger(), 0);
  TypedValue* cleared = new TypedValue(kVyxTypeCIHSprite);
  cleared->setIsDefined(0);
  EXPECT_EQ(cleared->toInteger(), 0) << "an emptied holder counts as undefined";
  Drain();
}

// Text beyond about 3.4e38 becomes an infinity with its sign kept. An array, which has no number
// of its own, counts as 1, and undefined as 0.
TEST_F(VyxValueTest, ToFloat) {
  EXPECT_FLOAT_EQ(Text("3.5e2")->toFloat(), 350.0f);
  EXPECT_EQ(Text("1e39")->toFloat(), INFINITY) << "beyond the float range";
  EXPECT_EQ(Text("-1e300")->toFloat(), -INFINITY);
  EXPECT_FLOAT_EQ(VyxBoolean::Create(1)->toFloat(), 1.0f);
  EXPECT_FLOAT_EQ(VyxInteger::Create(-3)->toFloat(), -3.0f);
  EXPECT_FLOAT_EQ(VyxFloat::Create(0.25f)->toFloat(), 0.25f);
  EXPECT_FLOAT_EQ((new TypedValue(kVyxTypeArray))->toFloat(), 1.0f);
  EXPECT_FLOAT_EQ(gpUndefinedValue->toFloat(), 0.0f);
  Drain();
}

TEST_F(VyxValueTest, ToBoolInVersionsSixAndSeven) {
  struct Case {
    const char* text;
    int v6;
    int v7;
  };
  // In the v6 column text is true when its number is not zero: "0x10" is 16, "abc" is 0. In the v7
  // column text with at least one character is true, even "0".
  const Case cases[] = {
      {"0", 0, 1}, {"0x0", 0, 1}, {"0x10", 1, 1}, {"abc", 0, 1}, {"", 0, 0}, {"0.0", 0, 1}, {"2", 1, 1},
  };
  for (int version : {6, 7, 8}) {
    VyxSetSwfVersion(version);
    for (const Case& c : cases) {
      // Version 8 is expected to follow the v6 column: the rule changes for exactly 7, not from 7
      // upwards.
      EXPECT_EQ(Text(c.text)->toBool(), version == 7 ? c.v7 : c.v6) << '"' << c.text << "\" version " << version;
    }
    Drain();
  }
  EXPECT_EQ(VyxBoolean::Create(0)->toBool(), 0);
  EXPECT_EQ(VyxInteger::Create(-1)->toBool(), 1);
  EXPECT_EQ(VyxFloat::Create(0.0f)->toBool(), 0);
  EXPECT_EQ(VyxFloat::Create(NAN)->toBool(), 1);
  EXPECT_EQ(gpUndefinedValue->toBool(), 0);
  TypedValue* cleared = new TypedValue(kVyxTypeCIHSprite);
  cleared->setIsDefined(0);
  EXPECT_EQ(cleared->toBool(), 1) << "the defined bit is not tested";
  Drain();
}

TEST_F(VyxValueTest, ToStringOfEveryType) {
  struct Case {
    uint32_t type;
    const char* text;
  };
  // Types whose text comes from the value's own fields are checked with their classes.
  const Case cases[] = {
      {0, "[Type=0x0]"},       {2, "[Type=0x2]"},       {3, "[Type=0x3]"},
      {4, "[Register]"},       {8, "[Lookup]"},         {10, "[function]"},
      {11, "[Extern]"},        {12, "[Type=0xC]"},      {16, "[Type=0x10]"},
      {17, "[Type=0x11]"},     {20, "[FrameStack]"},    {21, "[sound]"},
      {23, "[object Object]"}, {24, "[object Object]"}, {25, "[object Object]"},
      {26, "[object Object]"}, {27, "[object Object]"}, {28, "[object (prototype)]"},
      {30, "[MovieClip]"},     {31, "[object Object]"}, {32, "[object]"},
      {33, "[object]"},        {34, "[object]"},        {35, "[object Object]"},
      {36, "[object Object]"}, {37, "[Extension]"},     {38, "[GlobalExtension]"},
      {39, "[object Object]"}, {40, "[Type=0x28]"},     {43, "[Type=0x2B]"},
      {63, "[Type=0x3F]"},
  };
  QelStringC text;
  for (const Case& c : cases) {
    TypedValue* v = new TypedValue(c.type);
    v->toString(text);
    EXPECT_STREQ(text.c_str(), c.text) << "type " << c.type;
    // These two types are not queued at birth, so the Drain at the end would not free them.
    if (c.type == kVyxTypeScriptFunction || c.type == kVyxTypePrototype) delete v;
  }

  gpUndefinedValue->toString(text);
  EXPECT_TRUE(text.IsEmpty());
  VyxBoolean::Create(1)->toString(text);
  EXPECT_STREQ(text.c_str(), "true");
  // The text must share the pooled constant's block, not hold a copy with equal characters.
  EXPECT_TRUE(text.SharesBlockWith(StringPool::saConstant[kVyxStrTrue]));
  VyxBoolean::Create(0)->toString(text);
  EXPECT_STREQ(text.c_str(), "false");
  VyxInteger::Create(-42)->toString(text);
  EXPECT_STREQ(text.c_str(), "-42");
  VyxString* s = Text("shared");
  s->toString(text);
  EXPECT_TRUE(text.SharesBlockWith(s->m_string));

  struct FloatCase {
    float value;
    const char* text;
  };
  // Whole floats print without a fraction and the others with six decimals; negative zero loses
  // its sign. 2147483520 is the largest float below 2^31, so the rows cover both sides of the
  // int32 range.
  const FloatCase floats[] = {
      {3.0f, "3"},
      {3.25f, "3.250000"},
      {0.5f, "0.500000"},
      {-0.0f, "0"},
      {-7.0f, "-7"},
      {2147483520.0f, "2147483520"},
      {1e10f, "10000000000"},  // whole floats past the integer range keep their digits
      {-1e10f, "-10000000000"},
      {2147483648.0f, "2147483648"},
      {-2147483648.0f, "-2147483648"},
  };
  for (const FloatCase& c : floats) {
    VyxFloat::Create(c.value)->toString(text);
    EXPECT_STREQ(text.c_str(), c.text) << c.value;
  }
  text.Clear();
  Drain();
}

// The capacity counts the terminator: 4 leaves room for three characters, 1 for the terminator
// alone, and 0 writes nothing. The buffer starts full of 'x' so that a write too far shows.
TEST_F(VyxValueTest, ToStringIntoABufferCutsToItsCapacity) {
  TypedValue* v = new TypedValue(kVyxTypeScriptFunction);
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  v->toString(buffer, 4);
  EXPECT_STREQ(buffer, "[fu");
  EXPECT_EQ(buffer[4], 'x') << "nothing past the capacity";
  v->toString(buffer, 1);
  EXPECT_STREQ(buffer, "");
  // The call before left a terminator here, so the marker is set again to show that capacity 0
  // touches nothing.
  buffer[0] = 'x';
  v->toString(buffer, 0);
  EXPECT_EQ(buffer[0], 'x');
  char whole[32];
  v->toString(whole, sizeof whole);
  EXPECT_STREQ(whole, "[function]");
  delete v;
}

TEST_F(VyxValueTest, CanCreateScriptObject) {
  // Bit n stands for type n, so type 33 is expected to answer true because bit 33 is set. The
  // constants are 64 bits wide because the six-bit type field runs up to 63.
  const uint64_t objects = (1ull << 1) | (1ull << 9) | (1ull << 10) | (1ull << 21) | (1ull << 22) | (1ull << 26) |
                           (1ull << 27) | (1ull << 29) | (1ull << 30) | (1ull << 33) | (1ull << 35) | (1ull << 36) |
                           (1ull << 41) | (1ull << 42);
  for (uint32_t type = 0; type < 64; ++type) {
    TypedValue* v = new TypedValue(type);
    EXPECT_EQ(v->CanCreateScriptObject(), ((objects >> type) & 1) != 0) << "type " << type;
    if (type == kVyxTypeScriptFunction || type == kVyxTypePrototype) delete v;
  }
  Drain();
}

// A member set on the extern value is turned into text and passed to the game's function table,
// where the recorder keeps the name and text as a pair. The float arrives in the same six-decimal
// form that toString gives.
TEST_F(VyxValueTest, ExternMemberSetGoesToTheGameAsText) {
  VyxExtern* ext = new VyxExtern();
  ext->setRefCount(VyxValue::kMaxRefCount);
  const QelStringC name("score");
  EXPECT_EQ(ext->objectMemberSet(ext, &name, VyxInteger::Create(42)), 1);
  EXPECT_EQ(ext->objectMemberSet(ext, &name, VyxFloat::Create(0.5f)), 1);
  // A saturated count must come through a matched pair unchanged; if only the release counted, it
  // would end at 4094.
  ext->AddRef();
  ext->Release();
  EXPECT_EQ(ext->getRefCount(), VyxValue::kMaxRefCount);
  ASSERT_EQ(vyxtest::Rec().externSets.size(), 2u);
  EXPECT_EQ(vyxtest::Rec().externSets[0], std::make_pair(std::string("score"), std::string("42")));
  EXPECT_EQ(vyxtest::Rec().externSets[1].second, "0.500000");
  // Undoes the saturation so that the Drain can free the value.
  ext->setRefCount(0);
  Drain();
}

}  // namespace
