// The dynamic loader over model files from the writer: typed names, linking between files and
// to the pools, relocation results in stored order, split images, run-time objects, constructor
// order, and malformed files refused before a byte is written.
#include "gfxlib/dynamicloader.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/propertyparser.h"
#include "system/alloc.h"
#include "writers/modelfile.h"

namespace {

using QelGL::DynamicLoader;
using tools::ModelFileDesc;
using tools::ModelFileLayout;

// A file's bytes in arena memory (below 4 GiB, where the loader's words can point), with a
// poisoned tail so that the address sanitizer catches any access past the image.
class Placed {
 public:
  // The block is `kGuard` bytes longer than the file, and just that tail is poisoned. The file
  // bytes stay writable, since the loader patches them in place.
  explicit Placed(const std::vector<uint8_t>& bytes)
      : m_size(bytes.size()),
        m_data(static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size() + kGuard, ZNK_ALLOC_STD))) {
    std::memcpy(m_data, bytes.data(), bytes.size());
    ASAN_POISON_MEMORY_REGION(m_data + m_size, kGuard);
  }
  // The tail is made accessible again before the block goes back to the arena; otherwise a later
  // user of the same memory would trip the sanitizer.
  ~Placed() {
    ASAN_UNPOISON_MEMORY_REGION(m_data + m_size, kGuard);
    ZNK_free(m_data);
  }
  // The object owns `m_data`, so a copy would free the block twice.
  Placed(const Placed&) = delete;
  Placed& operator=(const Placed&) = delete;
  uint8_t* data() const { return m_data; }
  uint32_t size() const { return uint32_t(m_size); }
  // Reads a word as the loader leaves it. The file stores words little-endian and loading turns
  // them big-endian, so this gives the right number only after a successful load.
  uint32_t WordBE(uint32_t offset) const { return corelib::LoadBE<uint32_t>(m_data + offset); }

 private:
  static constexpr size_t kGuard = 64;
  size_t m_size;
  uint8_t* m_data;
};

// Readies the arena that `Placed` allocates from, and takes back the names a test adds through
// Register(). The variable pool is static, so a name left behind would still resolve in later
// tests.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { mallocinit(); }
  void TearDown() override {
    for (const char* name : m_registered) DynamicLoader::UnRegisterVar(name);
  }
  void Register(const char* name, void* address) {
    DynamicLoader::RegisterVar(name, address);
    m_registered.push_back(name);
  }
  std::vector<const char*> m_registered;
};

// Describes a file with one zero-filled `.data` section. A symbol is {name, type, section, offset,
// size}, and one given without a section is undefined and must be linked. A relocation is
// {section, offset, symbol, type}, with sections and symbols counted from 0 in the order of this
// description: {0, 8, 0, 2} patches the word at byte 8 of `.data` with the first symbol.
ModelFileDesc DataFile(std::vector<tools::ModelFileSymbol> symbols,
                       std::vector<tools::ModelFileRelocation> relocations = {}, size_t dataBytes = 64) {
  ModelFileDesc desc;
  desc.sections = {{".data", std::vector<uint8_t>(dataBytes, 0)}};
  desc.symbols = std::move(symbols);
  desc.relocations = std::move(relocations);
  return desc;
}

// GoogleTest allows one stdout capture at a time, so `run` must not call Captured() again.
std::string Captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". An empty `part` would match at each position.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(LoaderTest, TypedNamesAreRewrittenAndLinkedByTheirPlainName) {
  ModelFileLayout layout;
  Placed a(tools::WriteModelFile(
      DataFile({{"tex0", "QelGL::TAR", 0, 16, 8}, {"__Model", "", 0, 0, 4}, {"_one:::x", "", 0, 4, 4}}), &layout));
  // Loading splits the typed name inside the string table. The plain name comes first, then a NUL,
  // 0x7F, the type and a NUL: 4 + 1 + 1 + 10 + 1 = 17 bytes for "tex0" and "QelGL::TAR".
  DynamicLoader first(a.data(), a.size(), nullptr);
  ASSERT_TRUE(first.IsValid());
  // The first name of the string table follows its leading NUL.
  EXPECT_EQ(std::memcmp(a.data() + layout.stringTable + 1, "tex0\0\x7FQelGL::TAR\0", 17), 0);
  // GetNextSymbol() moves `index` past each match, so the same variable carries the search on, and
  // the second call finds no further symbol of that type.
  int index = 0;
  DynamicLoader::Symbol symbol{};
  ASSERT_TRUE(first.GetNextSymbol("QelGL::TAR", index, symbol));
  EXPECT_STREQ(symbol.name, "tex0");
  EXPECT_EQ(symbol.address, a.data() + layout.dataOffsets[0] + 16);
  EXPECT_TRUE(symbol.definedHere);
  EXPECT_FALSE(first.GetNextSymbol("QelGL::TAR", index, symbol));
  // "__Model" and "_one:::x" each have only part of the form of a typed name, so they must keep
  // their whole name and an empty type. An entry can have a null name, hence the test before
  // strcmp.
  for (int i = 0; i < first.GetCount(); ++i) {
    const DynamicLoader::Symbol s = first.GetSymbol(i);
    if (s.name && (std::strcmp(s.name, "__Model") == 0 || std::strcmp(s.name, "_one:::x") == 0)) {
      EXPECT_STREQ(s.type, "");
    }
  }
  void* address = nullptr;
  EXPECT_TRUE(first.GetAddr("QelGL::TAR", "tex0", address));
  EXPECT_EQ(address, symbol.address);
  // The name exists, but the type must match as well.
  EXPECT_FALSE(first.GetAddr("Model", "tex0", address));
  // GetCount() is one past the last index; asking for it gives an empty symbol rather than a read
  // beyond the table.
  EXPECT_EQ(first.GetSymbol(first.GetCount()).name, nullptr);

  ModelFileLayout userLayout;
  // The user file names plain "tex0" with no type and still links to the typed definition. The
  // stored word is 0, so the patched word is the bare address.
  Placed b(tools::WriteModelFile(DataFile({{"tex0", ""}}, {{0, 8, 0, 2}}), &userLayout));
  DynamicLoader user(b.data(), b.size(), nullptr);
  EXPECT_TRUE(user.IsValid());
  EXPECT_EQ(b.WordBE(userLayout.dataOffsets[0] + 8), uint32_t(uintptr_t(symbol.address)));
  // Index 1 is the first symbol of the description, because entry 0 of the table is the null
  // symbol.
  const DynamicLoader::Symbol linked = user.GetSymbol(1);
  EXPECT_FALSE(linked.definedHere);
  EXPECT_EQ(linked.address, symbol.address);
}

TEST_F(LoaderTest, ALaterFileLinksToTheNewestDefinitionAndNeverToALinkedOne) {
  ModelFileLayout la, lb, lc, lo;
  Placed a(tools::WriteModelFile(DataFile({{"shared", "", 0, 8, 4}}), &la));
  Placed onlyA(tools::WriteModelFile(DataFile({{"onlyA", "", 0, 20, 4}}), &lo));
  Placed b(tools::WriteModelFile(DataFile({{"shared", "", 0, 12, 4}, {"onlyA", ""}}, {{0, 0, 1, 2}}), &lb));
  Placed c(tools::WriteModelFile(DataFile({{"shared", ""}, {"onlyA", ""}}, {{0, 0, 0, 2}, {0, 4, 1, 2}}), &lc));
  // The load order is the point of the test: both files define "shared", at 8 in A and at 12 in B,
  // and B is loaded later, so C must get B's. "onlyA" has to be loaded before B, which links to
  // it.
  DynamicLoader loadA(a.data(), a.size(), nullptr);
  DynamicLoader loadOnlyA(onlyA.data(), onlyA.size(), nullptr);
  DynamicLoader loadB(b.data(), b.size(), nullptr);
  {
    DynamicLoader loadC(c.data(), c.size(), nullptr);
    EXPECT_TRUE(loadC.IsValid());
    EXPECT_EQ(c.WordBE(lc.dataOffsets[0]), uint32_t(uintptr_t(b.data() + lb.dataOffsets[0] + 12)));
    // B linked "onlyA" from elsewhere: C finds the file that defines it.
    EXPECT_EQ(c.WordBE(lc.dataOffsets[0] + 4), uint32_t(uintptr_t(onlyA.data() + lo.dataOffsets[0] + 20)));
    // `hashhead` is the newest file, C at this moment. It has "shared" in its table only as a
    // link, and a lookup in one file does not count that as a definition.
    EXPECT_EQ(QelGL::dlsym(QelGL::hashhead, "shared"), nullptr) << "C only links it";
  }
  // C has left the list with its scope, so B is the head again and its own definition is found.
  EXPECT_EQ(QelGL::dlsym(QelGL::hashhead, "shared"), b.data() + lb.dataOffsets[0] + 12);
}

TEST_F(LoaderTest, APoolEntryAtZeroLinksButADefinitionAtZeroIsNotFound) {
  // Registered with a null address on purpose: the pool reports separately whether a name was
  // found, so null is a valid result, and the patched word is 0 + 0.
  Register("Test::Null", nullptr);
  ModelFileLayout l;
  Placed user(tools::WriteModelFile(DataFile({{"Test::Null", ""}}, {{0, 0, 0, 2}}), &l));
  DynamicLoader loader(user.data(), user.size(), nullptr);
  EXPECT_TRUE(loader.IsValid());
  EXPECT_EQ(user.WordBE(l.dataOffsets[0]), 0u);

  // A definition whose address wraps to 0.
  ModelFileLayout lz;
  std::vector<uint8_t> bytes = tools::WriteModelFile(DataFile({{"Test::AtZero", "", 0, 0, 0}}), &lz);
  Placed zero(bytes);
  // The symbol's value is an offset from its section. Storing the negated section address makes
  // the sum wrap to 0 in 32 bits: a section at 0x10000000 gets 0xF0000000. The field is at byte 4
  // of the second 16-byte entry, past the null symbol.
  const uint32_t sectionAddress = uint32_t(uintptr_t(zero.data() + lz.dataOffsets[0]));
  corelib::StoreLE<uint32_t>(zero.data() + lz.symbolTable + 16 + 4, 0u - sectionAddress);
  DynamicLoader defines(zero.data(), zero.size(), nullptr);
  // Between files, an address of 0 stands for "not found", so this link fails although a
  // definition is loaded.
  Placed second(tools::WriteModelFile(DataFile({{"Test::AtZero", ""}}, {{0, 0, 0, 2}})));
  std::string out = Captured([&] {
    DynamicLoader linker(second.data(), second.size(), nullptr);
    EXPECT_FALSE(linker.IsValid());
  });
  EXPECT_NE(out.find("   Test::AtZero\n"), std::string::npos);
}

TEST_F(LoaderTest, UnresolvedNamesAreListedOnceUpToThirtyTwo) {
  // Three relocations share "missing", which must still be listed once. With gone0 to gone32 there
  // are 34 unresolved names; the list stops at 32, so "missing" and gone0 to gone30 are printed
  // and gone31 is the first left out.
  std::vector<tools::ModelFileSymbol> symbols = {{"missing", ""}};
  std::vector<tools::ModelFileRelocation> relocations = {{0, 0, 0, 2}, {0, 4, 0, 2}, {0, 8, 0, 2}};
  for (int i = 0; i < 33; ++i) {
    symbols.push_back({"gone" + std::to_string(i), ""});
    // The first three words belong to "missing", so these start at byte 12. The last one, i = 32,
    // is at byte 140, well inside the 256-byte section. Symbol i + 1 skips "missing" at index 0.
    relocations.push_back({0, uint32_t(12 + 4 * i), i + 1, 2});
  }
  Placed file(tools::WriteModelFile(DataFile(symbols, relocations, 256)));
  // With the fourth argument true, linking waits for Resolve(), so the capture below holds the
  // output of that step alone.
  DynamicLoader loader(file.data(), file.size(), nullptr, true, nullptr);
  bool resolved = true;
  const std::string out = Captured([&] { resolved = loader.Resolve(); });
  EXPECT_FALSE(resolved);
  EXPECT_TRUE(loader.HasFailed());
  EXPECT_EQ(Occurrences(out, "   missing\n"), 1);
  EXPECT_NE(out.find("   gone30\n"), std::string::npos);
  EXPECT_EQ(out.find("   gone31\n"), std::string::npos) << "the 33rd name";
  EXPECT_EQ(Occurrences(out, "Failed to resolve the following undefined"), 1);
  EXPECT_NE(out.find("Possible causes:"), std::string::npos);
  // The report must end in 36 dashes and two newlines, 38 characters. If the output were shorter
  // than that, the start position would wrap and substr would throw.
  EXPECT_EQ(out.substr(out.size() - 38), "------------------------------------\n\n");
}

// One relocation of the given type, applied to a known word. `message` is null where no text is
// expected, and `ok` is what the first Resolve() must return.
struct RelocationCase {
  uint8_t type;
  uint32_t stored;        // the word as the file holds it (little-endian)
  uint32_t symbolOffset;  // the symbol's offset from the section start
  bool ok;
  const char* message;
};

TEST_F(LoaderTest, RelocationResultsInStoredOrder) {
  const RelocationCase cases[] = {
      {2, 8, 0x20, true, nullptr},
      {0, 0x11223344, 0x20, true, nullptr},
      {4, 0x0C000001, 0x20, true, nullptr},
      {5, 0x00050000, 0x20, true, nullptr},
      {6, 0x00000003, 0x20, true, nullptr},
      {7, 0, 0x20, false, "dlopen: Cannot deal with GP relative relocations. Aborting\n"},
      {12, 0, 0x20, false, "dlopen: Cannot deal with GP relative relocations. Aborting\n"},
      {8, 0, 0x20, false, "dlopen: Cannot deal with MIPS_LITERAL relocation yet\n"},
      {9, 0, 0x20, false, "dlopen: Cannot deal with MIPS_GOT16 relocation yet\n"},
      {13, 0, 0x20, false, "dlopen: Cannot deal with relocation type 13 yet\n"},
  };
  for (const RelocationCase& c : cases) {
    SCOPED_TRACE(int(c.type));
    // The patched word is at byte 4 and the symbol at byte 32, so they do not overlap.
    ModelFileDesc desc = DataFile({{"target", "", 0, c.symbolOffset, 4}}, {{0, 4, 0, c.type}});
    corelib::StoreLE<uint32_t>(desc.sections[0].bytes.data() + 4, c.stored);
    ModelFileLayout l;
    Placed file(tools::WriteModelFile(desc, &l));
    DynamicLoader loader(file.data(), file.size(), nullptr, true, nullptr);
    bool ok = false;
    const std::string out = Captured([&] {
      ok = loader.Resolve();
      // The stored word is also the addend. If this call patched again, type 2 would end up as S +
      // S + 8 instead of S + 8.
      loader.Resolve();  // patches once
    });
    EXPECT_EQ(ok, c.ok);
    if (c.message) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    const uint32_t section = uint32_t(uintptr_t(file.data() + l.dataOffsets[0]));
    // S is the symbol's final address, cut to the 32 bits a word can hold. The examples below take
    // S = 0x10000020.
    const uint32_t S = section + c.symbolOffset;
    const uint32_t word = file.WordBE(l.dataOffsets[0] + 4);
    switch (c.type) {
      case 2:
        // A plain 32-bit address: 0x10000020 + 8 = 0x10000028.
        EXPECT_EQ(word, S + 8);
        break;
      case 4:
        // The top six bits stay and the low 26 hold a word address. The stored 0x0C000001 has the
        // addend 1 << 2 = 4, so S + 4 = 0x10000024, which shifted right by 2 and masked is 9, and
        // the word becomes 0x0C000009.
        EXPECT_EQ(word, (c.stored & 0xFC000000u) | (((S + ((c.stored << 2) & 0x0FFFFFFCu)) >> 2) & 0x03FFFFFFu));
        break;
      case 5:
        // The high half of S is added as it is: 0x00050000 becomes 0x10050000. An S of 0x10009020
        // gives the same word, since bit 15 of the low half does not round the high half up.
        EXPECT_EQ(word, c.stored + ((S >> 16) << 16)) << "no carry from the low half";
        break;
      case 6:
        // The low half of S is added to the upper 16 bits of the word: 0x00000003 becomes
        // 0x00200003.
        EXPECT_EQ(word, c.stored + ((S & 0xFFFF) << 16));
        break;
      default:
        // Covers type 0, which succeeds without patching, and the refused types. The word still
        // changes byte order, so reading it big-endian gives the stored number.
        EXPECT_EQ(word, c.stored) << "swapped, not patched";
    }
  }
}

TEST_F(LoaderTest, ASplitFileLinksAcrossItsBlocks) {
  ModelFileDesc desc;
  desc.sections = {{".first", std::vector<uint8_t>(32, 0)}, {".second", std::vector<uint8_t>(32, 0)}};
  desc.symbols = {{"head", "", 0, 4, 4}, {"tail", "", 1, 8, 4}};
  // The references cross over: the first word of `.second` names "head" in `.first`, and the first
  // word of `.first` names "tail" in `.second`.
  desc.relocations = {{1, 0, 0, 2}, {0, 0, 1, 2}};
  ModelFileLayout l;
  const std::vector<uint8_t> bytes = tools::WriteModelFile(desc, &l);
  // The cut is at the first byte of `.second`, so that section starts at offset 0 of the back
  // block and "tail" is 8 bytes into it.
  auto [front, back] = tools::SplitModelFile(bytes, l.dataOffsets[1]);
  Placed a(front), b(back);
  DynamicLoader loader(a.data(), a.size(), b.data(), false, nullptr, b.size());
  ASSERT_TRUE(loader.IsValid());
  uint8_t* secondData = b.data();
  EXPECT_EQ(corelib::LoadBE<uint32_t>(secondData), uint32_t(uintptr_t(a.data() + l.dataOffsets[0] + 4)));
  EXPECT_EQ(a.WordBE(l.dataOffsets[0]), uint32_t(uintptr_t(secondData + 8)));

  // Without its second block the same front is refused, and left as it was.
  auto [front2, back2] = tools::SplitModelFile(bytes, l.dataOffsets[1]);
  Placed alone(front2);
  std::string out = Captured([&] {
    DynamicLoader refused(alone.data(), alone.size(), nullptr, false, nullptr);
    EXPECT_FALSE(refused.IsValid());
  });
  EXPECT_NE(out.find("is not loaded"), std::string::npos);
  EXPECT_EQ(std::memcmp(alone.data(), front2.data(), front2.size()), 0);
}

// A record shared by the two callbacks below. It is static and outlives a test, so each test that
// uses it first resets the count and the list.
struct RuntimeLog {
  static inline int constructed = 0;
  static inline std::vector<int> destroyed;
  static inline int objects[4];
};

// `text` holds just the properties, while `full` still has the "RUNTIME_ALLOC::" prefix. A UID
// property asks for destruction with the loader. The argument is the second entry of `value`, 42
// for "value=1,42", or -1 if there is none. The returned slot wraps after four objects.
void* TestRuntimeConstructor(const char* text, DynamicLoader*, int& argument, bool& needsDestroy, const char* full) {
  QelGLInternal::PropertyParser parser(text);
  EXPECT_EQ(std::strncmp(full, "RUNTIME_ALLOC::", 15), 0);
  needsDestroy = parser.Find("UID") != nullptr;
  const QelGLInternal::PropertyParser::Property* value = parser.Find("value");
  argument = value && value->valueCount > 1 ? std::atoi(value->values[1]) : -1;
  return &RuntimeLog::objects[RuntimeLog::constructed++ % 4];
}

// Packs slot and argument into one number, slot * 100 + argument: slot 0 with 42 logs 42, and slot
// 1 with 4 would log 104.
void TestRuntimeDestructor(void* object, int argument) {
  RuntimeLog::destroyed.push_back(int(static_cast<int*>(object) - RuntimeLog::objects) * 100 + argument);
}

TEST_F(LoaderTest, RuntimeObjectsAreBuiltFromTheirTextAndUidOnesGoWithTheLoader) {
  // The type must be in the static pool before the file loads, and stay there until the loader is
  // gone, because the destructor is needed then.
  DynamicLoader::gRuntimeAllocConsPool.AddType("Test::Runtime", TestRuntimeConstructor, TestRuntimeDestructor);
  RuntimeLog::constructed = 0;
  RuntimeLog::destroyed.clear();
  ModelFileLayout l;
  Placed file(tools::WriteModelFile(
      DataFile({{"RUNTIME_ALLOC::UID=7;value=1,42", "Test::Runtime"}, {"RUNTIME_ALLOC::value=3,4", "Test::Runtime"}},
               {{0, 0, 0, 2}, {0, 4, 0, 2}, {0, 8, 1, 2}}),
      &l));
  {
    DynamicLoader loader(file.data(), file.size(), nullptr);
    EXPECT_TRUE(loader.IsValid());
    EXPECT_EQ(RuntimeLog::constructed, 2) << "once per symbol";
    // Two relocations name the first symbol, and both words must hold the same object. The third
    // word gets the second symbol's object.
    EXPECT_EQ(file.WordBE(l.dataOffsets[0]), uint32_t(uintptr_t(&RuntimeLog::objects[0])));
    EXPECT_EQ(file.WordBE(l.dataOffsets[0] + 4), uint32_t(uintptr_t(&RuntimeLog::objects[0])));
    EXPECT_EQ(file.WordBE(l.dataOffsets[0] + 8), uint32_t(uintptr_t(&RuntimeLog::objects[1])));
    EXPECT_TRUE(RuntimeLog::destroyed.empty());
  }
  // The second text has no UID, so its object is not destroyed. The single entry is slot 0 * 100 +
  // 42.
  EXPECT_EQ(RuntimeLog::destroyed, std::vector<int>{42});
  DynamicLoader::gRuntimeAllocConsPool.RemoveType("Test::Runtime");
}

// An object the loader must destroy, whose record finds no memory, is destroyed at once, and the
// file does not load with a symbol linked to it.
TEST_F(LoaderTest, ARuntimeObjectWithoutItsRecordIsDestroyedAndRefused) {
  DynamicLoader::gRuntimeAllocConsPool.AddType("Test::Runtime", TestRuntimeConstructor, TestRuntimeDestructor);
  RuntimeLog::constructed = 0;
  RuntimeLog::destroyed.clear();
  Placed file(tools::WriteModelFile(DataFile({{"RUNTIME_ALLOC::UID=7;value=1,42", "Test::Runtime"}}, {{0, 0, 0, 2}})));
  // Static because the hook is a plain function pointer: a lambda converts to one only if it
  // captures nothing, and it can use a static without capturing it.
  static QelGLInternal::AllocateFunction s_normal;
  s_normal = QelGLInternal::QelGLMalloc;
  // Fails just the allocation with this label, so that the object itself is built and only the
  // record of it finds no memory.
  QelGLInternal::QelGLMalloc = [](uint32_t size, const char* label) -> void* {
    return label && std::strcmp(label, "QelGL::dynamic runtime object") == 0 ? nullptr : s_normal(size, label);
  };
  const std::string out = Captured([&] {
    DynamicLoader loader(file.data(), file.size(), nullptr);
    EXPECT_FALSE(loader.IsValid());
  });
  // The hook is global, so it is put back as soon as the load is over.
  QelGLInternal::QelGLMalloc = s_normal;
  EXPECT_NE(out.find("dlopen: no memory to keep the run-time object RUNTIME_ALLOC::UID=7;value=1,42"),
            std::string::npos)
      << out;
  EXPECT_EQ(RuntimeLog::destroyed, std::vector<int>{42}) << "destroyed once, at once";
  DynamicLoader::gRuntimeAllocConsPool.RemoveType("Test::Runtime");
}

TEST_F(LoaderTest, PropertyTextsSplitIntoKeysAndValues) {
  // The four properties are SHAPENAME, UID, the one with an empty key, and A. The empty pieces
  // before SHAPENAME and the piece without "=" add nothing.
  QelGLInternal::PropertyParser parser(";;SHAPENAME=wall,2;UID=1;=x;broken,value;A=1=2,3");
  ASSERT_EQ(parser.GetCount(), 4) << "an empty key counts";
  EXPECT_STREQ(parser.GetProperty(0)->key, "SHAPENAME");
  ASSERT_EQ(parser.GetProperty(0)->valueCount, 2);
  EXPECT_STREQ(parser.GetProperty(0)->values[1], "2");
  EXPECT_EQ(parser.Find("UID")->valueCount, 1);
  EXPECT_STREQ(parser.Find("")->values[0], "x");
  // "=" inside a property drops its token; values without a key are dropped.
  ASSERT_NE(parser.Find("A"), nullptr);
  ASSERT_EQ(parser.Find("A")->valueCount, 2);
  EXPECT_STREQ(parser.Find("A")->values[0], "2");
  EXPECT_STREQ(parser.Find("A")->values[1], "3");
  EXPECT_EQ(parser.Find("broken"), nullptr);
  // Valid indices are 0 to 3; the count itself gives null.
  EXPECT_EQ(parser.GetProperty(4), nullptr);
  EXPECT_EQ(QelGLInternal::PropertyParser(nullptr).GetCount(), 0);
}

std::vector<std::string> g_order;
void RecordConstruct(void*, DynamicLoader*, const char* name) { g_order.push_back(std::string("+") + name); }
// The callback is given no name, only the address, so it logs the object's first byte. The test
// below puts a different byte in each object to tell them apart.
void RecordDestroy(void* address) {
  g_order.push_back(std::string("-").append(std::to_string(static_cast<uint8_t*>(address)[0])));
}

TEST_F(LoaderTest, ConstructorsRunInSymbolOrderAndDestructorsInReverse) {
  DynamicLoader::gConsPool.AddType("Test::Object", RecordConstruct, RecordDestroy);
  g_order.clear();
  // Symbol order differs from address order on purpose: "b" is at 8, before "a" at 0. "outside"
  // covers bytes 60 to 68 of a 64-byte section, so it is reported and neither constructed nor
  // destroyed.
  ModelFileDesc desc = DataFile({{"b", "Test::Object", 0, 8, 4},
                                 {"a", "Test::Object", 0, 0, 4},
                                 {"outside", "Test::Object", 0, 60, 8},
                                 {"c", "Test::Object", 0, 16, 4}});
  desc.sections[0].bytes[0] = 1;
  desc.sections[0].bytes[8] = 2;
  desc.sections[0].bytes[16] = 3;
  Placed file(tools::WriteModelFile(desc));
  std::string out = Captured([&] {
    DynamicLoader loader(file.data(), file.size(), nullptr);
    EXPECT_EQ(g_order, (std::vector<std::string>{"+b", "+a", "+c"}));
  });
  // The objects hold a = 1, b = 2 and c = 3, so the reverse of b, a, c is logged as -3, -1, -2.
  EXPECT_EQ(g_order, (std::vector<std::string>{"+b", "+a", "+c", "-3", "-1", "-2"}));
  EXPECT_NE(out.find("outside of type Test::Object lies outside its section"), std::string::npos);
  DynamicLoader::gConsPool.RemoveType("Test::Object");
}

TEST_F(LoaderTest, SectionTypesAndLongTypeNames) {
  // One character over the limit of 127. The name is then not split: it keeps its leading "__" and
  // the type stays empty.
  ModelFileDesc desc = DataFile({{"t", std::string(128, 'T'), 0, 0, 4}});
  // 0x1234 is the 4660 in the message, and the section is number 2 because index 0 is the null
  // section and `.data` is 1.
  desc.sections.push_back({".odd", {1, 2, 3, 4}, 0x1234});
  desc.sections.push_back({".hash", {}, 5});
  Placed file(tools::WriteModelFile(desc));
  std::string out = Captured([&] {
    DynamicLoader loader(file.data(), file.size(), nullptr);
    EXPECT_FALSE(loader.IsValid());
    EXPECT_STREQ(loader.GetSymbol(1).type, "");
    EXPECT_EQ(std::string(loader.GetSymbol(1).name).substr(0, 4), "__TT");
  });
  EXPECT_NE(out.find("Unknown section type 4660 (section 2). Aborting dynamic loading.\n"), std::string::npos);
  EXPECT_NE(out.find("dlopen: SHT_HASH section seen. Not supported.\n"), std::string::npos);
  EXPECT_NE(out.find("longer than 127 characters"), std::string::npos);

  ModelFileDesc none = DataFile({});
  none.withSymbolTable = false;
  Placed bare(tools::WriteModelFile(none));
  out = Captured([&] {
    DynamicLoader loader(bare.data(), bare.size(), nullptr);
    EXPECT_FALSE(loader.IsValid());
  });
  EXPECT_NE(out.find("dlopen: Failed to find a symbol table. Aborting\n"), std::string::npos);

  // Relocations with no symbol table to resolve them against: refused, with the same words.
  ModelFileDesc relocated = DataFile({{"tex0", ""}}, {{0, 8, 0, 2}});
  relocated.withSymbolTable = false;
  Placed unresolvable(tools::WriteModelFile(relocated));
  out = Captured([&] {
    DynamicLoader loader(unresolvable.data(), unresolvable.size(), nullptr);
    EXPECT_FALSE(loader.IsValid());
  });
  EXPECT_NE(out.find("dlopen: Failed to find a symbol table. Aborting\n"), std::string::npos);
  EXPECT_NE(out.find("relocations without a symbol table"), std::string::npos);
}

// A file broken at one place, refused before the loader writes to it.
struct MalformedCase {
  // `what` labels the trace of a failing case. `breakIt` changes the bytes of a valid file in
  // place, and finds the fields through the layout the writer returned.
  const char* what;
  std::function<void(std::vector<uint8_t>&, const ModelFileLayout&)> breakIt;
};

// Fields are written little-endian, as the file stores them before loading. The offset is not
// checked, so it must lie inside the vector.
void PutLE(std::vector<uint8_t>& b, size_t at, uint32_t v) { corelib::StoreLE<uint32_t>(b.data() + at, v); }
void PutLE16(std::vector<uint8_t>& b, size_t at, uint16_t v) { corelib::StoreLE<uint16_t>(b.data() + at, v); }
// Section headers are 40 bytes each: index 2 starts 80 bytes into the table.
size_t Header(const ModelFileLayout& l, uint32_t index) { return l.sectionHeaders + 40 * index; }

// The loader checks the whole file before it changes any of it, so each case expects an invalid
// loader with no symbols, a "not loaded" message and an image that is the same byte for byte.
TEST_F(LoaderTest, MalformedFilesAreRefusedUntouched) {
  // Header `sectionCount - 2` is that of the relocations. `symbolTable + 16` is the entry of "x",
  // after the null symbol. A relocation at 62 needs bytes 62 to 65 of a 64-byte section, so it
  // fails although its start is inside. In the relocation's second word the symbol index is above
  // the low eight bits, which hold the type: (50 << 8) | 2 asks for symbol 50.
  const MalformedCase cases[] = {
      {"shorter than a header", [](auto& b, auto&) { b.resize(40); }},
      {"section table past the end", [](auto& b, auto&) { PutLE(b, tools::MODEL_E_SHOFF, uint32_t(b.size()) - 8); }},
      {"section table at the very end", [](auto& b, auto&) { PutLE(b, tools::MODEL_E_SHOFF, uint32_t(b.size())); }},
      {"too many sections", [](auto& b, auto& l) { PutLE16(b, tools::MODEL_E_SHNUM, uint16_t(l.sectionCount + 1)); }},
      {"no section-name table",
       [](auto& b, auto& l) { PutLE16(b, tools::MODEL_E_SHSTRNDX, uint16_t(l.sectionCount)); }},
      {"section bytes past the end",
       [](auto& b, auto& l) { PutLE(b, Header(l, l.headerIndex[0]) + tools::MODEL_SH_SIZE, uint32_t(b.size())); }},
      {"section offset past the end",
       [](auto& b, auto& l) { PutLE(b, Header(l, l.headerIndex[0]) + tools::MODEL_SH_OFFSET, 0xFFFFFFF0u); }},
      {"symbol table link out of range",
       [](auto& b, auto& l) { PutLE(b, Header(l, l.symbolTableIndex) + tools::MODEL_SH_LINK, 999); }},
      {"relocation target out of range",
       [](auto& b, auto& l) { PutLE(b, Header(l, l.sectionCount - 2) + tools::MODEL_SH_INFO, 999); }},
      {"relocations of another symbol table",
       [](auto& b, auto& l) { PutLE(b, Header(l, l.sectionCount - 2) + tools::MODEL_SH_LINK, l.headerIndex[0]); }},
      {"symbol name past the string table", [](auto& b, auto& l) { PutLE(b, l.symbolTable + 16, 5000); }},
      {"string table cut before a name's NUL",
       [](auto& b, auto& l) { PutLE(b, Header(l, l.stringTableIndex) + tools::MODEL_SH_SIZE, 2); }},
      {"a symbol with an absolute address", [](auto& b, auto& l) { b[l.symbolTable + 16 + 13] = 1; }},
      {"a symbol marked as linked", [](auto& b, auto& l) { b[l.symbolTable + 16 + 13] = 4; }},
      {"relocation past its section", [](auto& b, auto& l) { PutLE(b, l.relocationTables[0], 62); }},
      {"relocation of a symbol past the table",
       [](auto& b, auto& l) { PutLE(b, l.relocationTables[0] + 4, (50u << 8) | 2); }},
      {"relocations over the symbol table",
       [](auto& b, auto& l) { PutLE(b, Header(l, l.sectionCount - 2) + tools::MODEL_SH_INFO, l.symbolTableIndex); }},
      {"symbol table over the section headers",
       [](auto& b, auto& l) { PutLE(b, Header(l, l.symbolTableIndex) + tools::MODEL_SH_OFFSET, l.sectionHeaders); }},
  };
  ModelFileLayout l;
  const std::vector<uint8_t> good =
      tools::WriteModelFile(DataFile({{"x", "", 0, 0, 4}, {"y", ""}}, {{0, 0, 1, 2}}), &l);
  // The cases use `relocationTables[0]`, so the good file must have exactly one such table.
  ASSERT_EQ(l.relocationTables.size(), 1u);
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new copy, so one fault cannot hide behind another.
    std::vector<uint8_t> bad = good;
    c.breakIt(bad, l);
    // Placed after the damage, so for the file cut to 40 bytes the poisoned tail starts right at
    // byte 40.
    Placed file(bad);
    const std::string out = Captured([&] {
      DynamicLoader loader(file.data(), file.size(), nullptr);
      EXPECT_FALSE(loader.IsValid());
      EXPECT_EQ(loader.GetCount(), 0);
    });
    EXPECT_NE(out.find("is not loaded"), std::string::npos) << out;
    // Compared with `bad`, the bytes handed to the loader, and not with `good`, which differs by
    // the damage itself.
    EXPECT_EQ(std::memcmp(file.data(), bad.data(), bad.size()), 0) << "bytes written";
  }
}

TEST_F(LoaderTest, AFileIsLoadedOnce) {
  Placed file(tools::WriteModelFile(DataFile({{"once", "", 0, 0, 4}})));
  DynamicLoader first(file.data(), file.size(), nullptr);
  EXPECT_TRUE(first.IsValid());
  // A snapshot of the image after the first load has converted it. The second attempt must not
  // change these bytes, which the first loader still uses.
  std::vector<uint8_t> swapped(file.data(), file.data() + file.size());
  const std::string out = Captured([&] {
    DynamicLoader second(file.data(), file.size(), nullptr);
    EXPECT_FALSE(second.IsValid());
  });
  EXPECT_NE(out.find("loaded before"), std::string::npos);
  EXPECT_EQ(std::memcmp(file.data(), swapped.data(), swapped.size()), 0);
}

TEST_F(LoaderTest, DestroyingAFileThatOthersLinkToIsReported) {
  Placed base(tools::WriteModelFile(DataFile({{"base", "", 0, 0, 4}})));
  Placed user(tools::WriteModelFile(DataFile({{"base", ""}}, {{0, 0, 0, 2}})));
  // The file that defines "base" is deleted while `links` still points into it. The death is
  // expected in debug builds only; with NDEBUG the block just runs to its end.
  EXPECT_DEBUG_DEATH(
      {
        auto* defines = new DynamicLoader(base.data(), base.size(), nullptr);
        DynamicLoader links(user.data(), user.size(), nullptr);
        delete defines;
      },
      "other files link to it");
}

TEST_F(LoaderTest, EngineVariablesAreRegisteredByName) {
  float value = 0;
  DynamicLoader::RegisterVar("Test::Value", &value);
  bool found = false;
  EXPECT_EQ(DynamicLoader::GetRegisteredVar("Test::Value", found), &value);
  EXPECT_TRUE(found);
  // The pool keeps the address of a local, so the name has to go before `value` does.
  DynamicLoader::UnRegisterVar("Test::Value");
  // Null alone would not prove that the name is gone, since a variable may be registered at null;
  // `found` settles it.
  EXPECT_EQ(DynamicLoader::GetRegisteredVar("Test::Value", found), nullptr);
  EXPECT_FALSE(found);
}

TEST(Tar, AClampModeSetsBothWraps) {
  // Built without a shape, since the clamp modes need none.
  QelGL::TAR tar(nullptr);
  tar.SetClampMode(2);
  EXPECT_EQ(tar.ClampModeU(), 2);
  EXPECT_EQ(tar.ClampModeV(), 2);
}

}  // namespace
