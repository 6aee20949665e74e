// The symbol pool's probing, growth and holes, the constructor pools, and the names and types the
// device puts into the global pools and takes out again, all through size-checking hooks.
#include "gfxlib/symbolpool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/globalmatrices.h"

namespace {

// Hands out dirty memory and checks every free against the size allocated.
struct CheckedHooks {
  // Blocks handed out and not yet freed, by address, with the size asked for. Free checks against
  // it, and TearDown expects it to be empty.
  static inline std::map<void*, uint32_t> live;
  static inline std::map<std::string, int> allocationsByLabel;
  static inline int badFrees = 0;
  static void* Allocate(uint32_t size, const char* label) {
    void* memory = std::malloc(size);
    // The fill makes a field that is read before it is set hold a non-zero pattern, where fresh
    // heap memory might happen to be zero.
    std::memset(memory, 0xA5, size);
    live[memory] = size;
    // A null label is counted under the empty key, because a std::string must not be built from a
    // null pointer.
    ++allocationsByLabel[label ? label : ""];
    return memory;
  }
  static void Free(void* memory, uint32_t size) {
    auto it = live.find(memory);
    if (it == live.end() || it->second != size) {
      // A block freed with the wrong size also stays in `live`, so it normally trips both checks
      // in TearDown: the bad-free count and the list of blocks left.
      ++badFrees;
    } else {
      live.erase(it);
    }
    std::free(memory);
  }
};

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedMalloc = QelGLInternal::QelGLMalloc;
    m_savedFree = QelGLInternal::QelGLFree;
    m_savedSize = QelGL::INIT_TABLE_SIZE;
    // The global pools may hold memory of the default hooks from earlier tests.
    QelGL::DynamicLoader::gSymbolPool.FreeMemory();
    QelGL::DynamicLoader::gConsPool.FreeMemory();
    QelGL::DynamicLoader::gRuntimeAllocConsPool.FreeMemory();
    // Swapped only after the global pools have been emptied. A block from the earlier hooks that
    // came back through CheckedHooks::Free would not be in `live` and would count as a bad free.
    QelGLInternal::QelGLMalloc = CheckedHooks::Allocate;
    QelGLInternal::QelGLFree = CheckedHooks::Free;
    CheckedHooks::live.clear();
    CheckedHooks::allocationsByLabel.clear();
    CheckedHooks::badFrees = 0;
  }
  void TearDown() override {
    // Runs after the test body, so pools local to a test are already destroyed and whatever is
    // still live was left behind, by them or by the global pools.
    EXPECT_TRUE(CheckedHooks::live.empty()) << "blocks left";
    EXPECT_EQ(CheckedHooks::badFrees, 0) << "frees that did not pass the size allocated";
    QelGLInternal::QelGLMalloc = m_savedMalloc;
    QelGLInternal::QelGLFree = m_savedFree;
    QelGL::INIT_TABLE_SIZE = m_savedSize;
  }

  QelGLInternal::AllocateFunction m_savedMalloc = nullptr;
  QelGLInternal::FreeFunction m_savedFree = nullptr;
  int32_t m_savedSize = 0;
};

// Made-up addresses that are compared and not dereferenced. The offset keeps Value(0) at 0x1000,
// so the value of the first name cannot be mistaken for the null of a failed search.
void* Value(int n) { return reinterpret_cast<void*>(uintptr_t(0x1000 + n)); }

// Distinct names whose home slot in a table of `slots` is the same.
std::vector<std::string> CollidingNames(uint32_t slots, size_t count) {
  // Sorts generated names by home slot until one slot has `count` of them. With 8 slots and a
  // count of 3 this takes at most 17 names, since 16 could still be spread two to a slot. `count`
  // must be at least 1, because a slot's list already holds one name when it is first compared.
  std::map<uint32_t, std::vector<std::string>> byHome;
  for (int i = 0;; ++i) {
    std::string name = "name" + std::to_string(i);
    auto& names = byHome[QelGL::SymbolPool::Hash(name.c_str()) % slots];
    names.push_back(name);
    if (names.size() == count) return names;
  }
}

void* Find(const QelGL::SymbolPool& pool, const std::string& name, bool& found) {
  return pool.Search(name.c_str(), found);
}

struct PoolCase {
  const char* what;
  // Written to INIT_TABLE_SIZE before the case's pool is constructed, so it is the slot count of
  // the first table.
  int32_t tableSize;
  std::function<void(QelGL::SymbolPool&)> run;
};

const PoolCase kPoolCases[] = {
    {"the empty name hashes to 0", 4,
     [](QelGL::SymbolPool& pool) {
       EXPECT_EQ(QelGL::SymbolPool::Hash(""), 0u);
       EXPECT_EQ(QelGL::SymbolPool::Hash("a"), uint32_t('a'));
       // A byte above 127 counts as negative.
       EXPECT_EQ(QelGL::SymbolPool::Hash("\xff"), 0xFFFFFFFFu);
       // The empty name is an ordinary key: it is stored and found like the others, although its
       // hash is 0.
       pool.AddSymbol("", Value(1));
       bool found = false;
       EXPECT_EQ(pool.Search("", found), Value(1));
       EXPECT_TRUE(found);
     }},
    {"the fourth name of four slots doubles the table and keeps all four", 4,
     [](QelGL::SymbolPool& pool) {
       const char* names[] = {"alpha", "beta", "gamma", "delta"};
       // Three names still fit in four slots without growth, so the next add is the one that must
       // double the table.
       for (int i = 0; i < 3; ++i) pool.AddSymbol(names[i], Value(i));
       EXPECT_EQ(pool.GetSize(), 4u);
       pool.AddSymbol(names[3], Value(3));
       EXPECT_EQ(pool.GetSize(), 8u);
       EXPECT_EQ(pool.GetCount(), 4u);
       // One allocation for the first table of 4 slots and one for the table of 8. The count
       // starts from zero because the test clears it before each case.
       EXPECT_EQ(CheckedHooks::allocationsByLabel["QelGL::SymbolPool::mpSymbolTable"], 2);
       for (int i = 0; i < 4; ++i) {
         bool found = false;
         EXPECT_EQ(pool.Search(names[i], found), Value(i)) << names[i];
         EXPECT_TRUE(found);
       }
     }},
    {"removing a name between two colliding names leaves the third findable", 8,
     [](QelGL::SymbolPool& pool) {
       const auto names = CollidingNames(8, 3);
       for (int i = 0; i < 3; ++i) pool.AddSymbol(names[i].c_str(), Value(i));
       // The names share a home slot, so the third lies further along the same probe path. A
       // search that took the freed slot for the end of the path would miss it.
       pool.RemoveSymbol(names[1].c_str());
       bool found = false;
       EXPECT_EQ(Find(pool, names[2], found), Value(2));
       EXPECT_TRUE(found);
       Find(pool, names[1], found);
       EXPECT_FALSE(found);
       EXPECT_EQ(pool.GetCount(), 2u);
     }},
    {"a name added twice and removed once is still found", 8,
     [](QelGL::SymbolPool& pool) {
       // Adding a name again makes a second entry and does not replace the first value. Removing
       // the name takes out one entry, the first on the path, which uncovers Value(2).
       pool.AddSymbol("twice", Value(1));
       pool.AddSymbol("twice", Value(2));
       bool found = false;
       EXPECT_EQ(pool.Search("twice", found), Value(1)) << "the first on the probe path";
       pool.RemoveSymbol("twice");
       EXPECT_EQ(pool.Search("twice", found), Value(2));
       EXPECT_TRUE(found);
       pool.RemoveSymbol("twice");
       pool.Search("twice", found);
       EXPECT_FALSE(found);
     }},
    {"a search on an untouched pool finds nothing and allocates nothing", 8,
     [](QelGL::SymbolPool& pool) {
       // Starts as true so that the check below proves that Search itself writes false.
       bool found = true;
       EXPECT_EQ(pool.Search("anything", found), nullptr);
       EXPECT_FALSE(found);
       // Removing from a pool without a table is allowed, and must not create one.
       pool.RemoveSymbol("anything");
       EXPECT_FALSE(pool.HasTable());
       EXPECT_TRUE(CheckedHooks::allocationsByLabel.empty());
     }},
    {"a miss in a table full of holes ends", 4,
     [](QelGL::SymbolPool& pool) {
       const char* names[] = {"a", "b", "c", "d", "e"};
       // Five names outgrow the four starting slots. Removing them leaves used but nameless slots
       // behind, and a search for an absent name still has to stop among them.
       for (int i = 0; i < 5; ++i) pool.AddSymbol(names[i], Value(i));
       for (int i = 0; i < 5; ++i) pool.RemoveSymbol(names[i]);
       bool found = true;
       pool.Search("missing", found);
       EXPECT_FALSE(found);
       EXPECT_EQ(pool.GetCount(), 0u);
     }},
    {"entries carry a copy of the name and are sized by it", 8,
     [](QelGL::SymbolPool& pool) {
       // An array and not a literal, so that the caller's text can be changed after the add. The
       // old spelling must still be found, which shows that the key is the pool's own copy.
       char name[] = "Renderer::Light0";
       const char* copy = pool.AddSymbol(name, Value(7));
       ASSERT_NE(copy, nullptr);
       EXPECT_NE(copy, name);
       EXPECT_STREQ(copy, name);
       name[0] = 'X';
       bool found = false;
       EXPECT_EQ(pool.Search("Renderer::Light0", found), Value(7));
       // One name makes one entry block. Its size is checked when the pool is destroyed and hands
       // the block back to CheckedHooks::Free.
       EXPECT_EQ(CheckedHooks::allocationsByLabel["QelGL::SymbolEntry"], 1);
     }},
    {"Empty keeps the table, FreeMemory drops it and the next name makes a new one", 4,
     [](QelGL::SymbolPool& pool) {
       pool.AddSymbol("one", Value(1));
       pool.AddSymbol("two", Value(2));
       pool.Empty();
       EXPECT_TRUE(pool.HasTable());
       EXPECT_EQ(pool.GetCount(), 0u);
       bool found = true;
       pool.Search("one", found);
       EXPECT_FALSE(found);
       pool.FreeMemory();
       EXPECT_FALSE(pool.HasTable());
       // Changed after the old table is gone, so 16 slots can only come from reading the default
       // when the new table is made. A size remembered since construction would give 4.
       QelGL::INIT_TABLE_SIZE = 16;
       pool.AddSymbol("three", Value(3));
       EXPECT_EQ(pool.GetSize(), 16u) << "a new table takes the current default size";
       EXPECT_EQ(pool.Search("three", found), Value(3));
     }},
};

TEST_F(PoolTest, SymbolPoolCases) {
  for (const PoolCase& c : kPoolCases) {
    SCOPED_TRACE(c.what);
    QelGL::INIT_TABLE_SIZE = c.tableSize;
    // Label counts are cleared for each case, but `live` is not, so a block leaked by one case is
    // still seen in TearDown.
    CheckedHooks::allocationsByLabel.clear();
    QelGL::SymbolPool pool;
    c.run(pool);
  }
}

TEST_F(PoolTest, DefaultSizeRefusesNoSlots) {
  QelGL::SetSymbolPoolDefaultSize(512);
  EXPECT_EQ(QelGL::INIT_TABLE_SIZE, 512);
  // The refusal prints a message. The test asks for some output, not for its wording, and for the
  // earlier size of 512 to stay in force.
  testing::internal::CaptureStdout();
  QelGL::SetSymbolPoolDefaultSize(0);
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(QelGL::INIT_TABLE_SIZE, 512);
}

// These four stubs only lend their addresses to the pools; the test compares the pointers and does
// not call them.
void PoolConstruct(void*, QelGL::DynamicLoader*, const char*) {}
void Destroy(void*) {}
void* RuntimeConstruct(const char*, QelGL::DynamicLoader*, int&, bool&, const char*) { return nullptr; }
void RuntimeDestroy(void*, int) {}

TEST_F(PoolTest, ConstructorPoolsMapTypesToBothFunctions) {
  QelGL::ConstructorPool pool;
  pool.AddType("Model", PoolConstruct, Destroy);
  EXPECT_EQ(pool.FindConstructor("Model"), &PoolConstruct);
  EXPECT_EQ(pool.FindDestructor("Model"), &Destroy);
  // A type that was not added gives null, and one RemoveType makes both the constructor and the
  // destructor lookup fail.
  EXPECT_EQ(pool.FindConstructor("QelGL::TAR"), nullptr);
  pool.RemoveType("Model");
  EXPECT_EQ(pool.FindConstructor("Model"), nullptr);
  EXPECT_EQ(pool.FindDestructor("Model"), nullptr);

  QelGL::RuntimeAllocConstructorPool runtime;
  runtime.AddType("QelGL::GeoPrimState", RuntimeConstruct, RuntimeDestroy);
  EXPECT_EQ(runtime.FindConstructor("QelGL::GeoPrimState"), &RuntimeConstruct);
  EXPECT_EQ(runtime.FindDestructor("QelGL::GeoPrimState"), &RuntimeDestroy);
  runtime.FreeMemory();
  EXPECT_EQ(runtime.FindConstructor("QelGL::GeoPrimState"), nullptr);
}

TEST_F(PoolTest, DeviceFillsTheGlobalPoolsAndEmptiesThemAsItGoes) {
  // On the heap so that it can be deleted before the last checks, which look at what the global
  // pools hold once the device is gone. SetUp emptied those pools, so the entries found below come
  // from the device.
  auto* device = new QelGL::Device();
  device->Init();
  bool found = false;
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("QelGL::ViewPort::gpViewMatrix", found),
            &QelGLInternal::gGlobalViewMatrix[0][0]);
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("QelGL::ViewPort::gpModelViewProjectionMatrix", found),
            &QelGLInternal::gGlobalModelViewProjectionMatrix[0][0]);
  EXPECT_TRUE(found);
  EXPECT_NE(QelGL::DynamicLoader::gConsPool.FindConstructor("QelGL::TAR"), nullptr);
  EXPECT_NE(QelGL::DynamicLoader::gConsPool.FindDestructor("Model"), nullptr);
  EXPECT_NE(QelGL::DynamicLoader::gRuntimeAllocConsPool.FindConstructor("QelGL::GeoPrimState"), nullptr);
  EXPECT_NE(QelGL::DynamicLoader::gRuntimeAllocConsPool.FindDestructor("QelGL::TAR"), nullptr);
  delete device;
  // `found` is still true from the lookup above, so this call has to write false for the check to
  // pass.
  QelGL::DynamicLoader::GetRegisteredVar("QelGL::ViewPort::gpViewMatrix", found);
  EXPECT_FALSE(found);
  EXPECT_EQ(QelGL::DynamicLoader::gConsPool.FindConstructor("Model"), nullptr);
  // The table itself must go too: its block came from the checking hooks and would otherwise be
  // left in `live` at TearDown.
  EXPECT_FALSE(QelGL::DynamicLoader::gSymbolPool.HasTable());
}

}  // namespace
