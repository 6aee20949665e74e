// The variable level objects set their variable in "<global>" from their own fields.
#include "gamescripts/gamevariables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "object/gamevar.h"
#include "system/alloc.h"
#include "writers/propertyblock.h"

namespace {

// Keys of the two fields the variable objects are given; in each record the name's word comes
// first and the value, where there is one, second.
constexpr int32_t kVariableName = int32_t(0xca6cd6f0);
constexpr int32_t kInitialValue = int32_t(0x9915028d);

// Builds a block of two objects whose record order becomes their trigger order: index 0 sets
// AlarmCount to 42, index 1 has a zero name word and the value 1.
std::vector<uint8_t> VariableObjects() {
  tools::PropertyBlockWriter w;
  w.AddClass({"Variable", "", {{kVariableName, 2, 0}, {kInitialValue, 1, 4}}});
  tools::PropRecordDef alarm{"alarm", "Variable"};
  alarm.words = {w.String("AlarmCount"), 42};
  w.AddRecord(alarm);
  tools::PropRecordDef nameless{"nameless", "Variable"};
  nameless.words = {0, 1};
  w.AddRecord(nameless);
  return w.Build();
}

TEST(GameVariableObjects, AnIntObjectSetsItsVariable) {
  const std::vector<uint8_t> bytes = VariableObjects();
  // The loader gets this heap copy instead of the vector's memory. The test owns it and frees it
  // last, after the triggers have been shut down.
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  PropertyCreationCallbackObject::InitClass();
  ASSERT_TRUE(BSUtilInitScriptingSystem(false));
  ASSERT_TRUE(LoadPropertyBPD(block, int(bytes.size()), nullptr, 0, false));
  ASSERT_EQ(GetNumTriggers(), 2);
  // The namespace can start after the load here, because the variables are set by the direct calls
  // below. The tests that rely on creation callbacks start it before loading.
  CGameVarNamespace::InitModule();

  CreateIntVariable(GetTrigger(0));
  CreateBoolVariable(GetTrigger(1));  // no name: key 0, and a true value is 1
  CGameVarNamespace& global = *CGameVarNamespace::s_pGlobalNamespace;
  // A variable is found by the CRC of its name, so the lookup hashes the same string that the
  // record was given.
  const CGameVar* alarm = global.FindByCRC(int(Qel::CRC32::CalcString("AlarmCount")), CGameVar::kTypeInt);
  ASSERT_NE(alarm, nullptr);
  EXPECT_EQ(alarm->m_value.i, 42);
  // The boolean object's variable is found under the integer type, with its value as 0 or 1.
  ASSERT_NE(global.FindByCRC(0, CGameVar::kTypeInt), nullptr);
  EXPECT_EQ(global.FindByCRC(0, CGameVar::kTypeInt)->m_value.i, 1);
  CreateFloatVariable(nullptr);  // no object: nothing set

  CGameVarNamespace::ShutdownModule();
  BSFreeAllBSObject();
  BSUtilShutdownScriptingSystem();
  ShutdownAllTriggers();
  ZNK_free(block);
}

// The three variable classes are made by their class name as the level's objects are set up.
TEST(GameVariableObjects, VariableClassesAreMadeByTheirCreationCallbacks) {
  tools::PropertyBlockWriter w;
  // The three classes share one layout, so the class name alone decides how the value word is
  // treated.
  for (const char* name : {"IntVariable", "FloatVariable", "BoolVariable"})
    w.AddClass({name, "", {{kVariableName, 2, 0}, {kInitialValue, 1, 4}}});
  tools::PropRecordDef count{"count", "IntVariable"};
  count.words = {w.String("Count"), 7};
  w.AddRecord(count);
  tools::PropRecordDef speed{"speed", "FloatVariable"};
  // The value word carries the float's bit pattern, so 2.5 comes back exactly, with no integer
  // conversion on the way.
  speed.words = {w.String("Speed"), std::bit_cast<uint32_t>(2.5f)};
  w.AddRecord(speed);
  tools::PropRecordDef open{"open", "BoolVariable"};
  // 5 rather than 1 shows that a true value is normalised: the variable reads 1 below.
  open.words = {w.String("Open"), 5};
  w.AddRecord(open);
  const std::vector<uint8_t> bytes = w.Build();
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  PropertyCreationCallbackObject::InitClass();
  // Must come before the load: the objects set their variables while the block is loaded, and this
  // test calls no create function by hand.
  CGameVarNamespace::InitModule();
  ASSERT_TRUE(BSUtilInitScriptingSystem(false));
  ASSERT_TRUE(LoadPropertyBPD(block, int(bytes.size()), nullptr, 0, false));

  CGameVarNamespace& global = *CGameVarNamespace::s_pGlobalNamespace;
  const CGameVar* c = global.FindByCRC(int(Qel::CRC32::CalcString("Count")), CGameVar::kTypeInt);
  const CGameVar* f = global.FindByCRC(int(Qel::CRC32::CalcString("Speed")), CGameVar::kTypeFloat);
  const CGameVar* b = global.FindByCRC(int(Qel::CRC32::CalcString("Open")), CGameVar::kTypeInt);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_value.i, 7);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_value.f, 2.5f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_value.i, 1);

  CGameVarNamespace::ShutdownModule();
  BSFreeAllBSObject();
  BSUtilShutdownScriptingSystem();
  ShutdownAllTriggers();
  ZNK_free(block);
}

// Objects are made in trigger-table order, each setting its variable: a later object of the same
// name overwrites, a boolean without its value field sets 0, and a variable keeps the type it was
// first made with, taking the later value's bits.
TEST(GameVariableObjects, LaterObjectsOverwriteAndTheFirstTypeIsKept) {
  tools::PropertyBlockWriter w;
  w.AddClass({"IntVariable", "", {{kVariableName, 2, 0}, {kInitialValue, 1, 4}}});
  w.AddClass({"FloatVariable", "", {{kVariableName, 2, 0}, {kInitialValue, 1, 4}}});
  // Declares no value field, so a record of this class carries its name word only.
  w.AddClass({"BoolVariable", "", {{kVariableName, 2, 0}}});
  // Adds an object whose record name is also its variable name, so adding one name twice gives two
  // objects for one variable. An empty value list leaves just the name word.
  const auto add = [&w](const char* cls, const char* name, std::vector<uint32_t> value) {
    tools::PropRecordDef record{name, cls};
    record.words = {w.String(name)};
    record.words.insert(record.words.end(), value.begin(), value.end());
    w.AddRecord(record);
  };
  add("IntVariable", "Alarm", {1});
  add("IntVariable", "Alarm", {2});
  // Door is set to 5, then the boolean without a value brings it to 0; its type is integer either
  // way.
  add("IntVariable", "Door", {5});
  add("BoolVariable", "Door", {});
  // Speed is a float first, so the later integer 3 lands as raw bits in a float variable. Count is
  // the mirror case: an integer variable left holding the bits of 2.5.
  add("FloatVariable", "Speed", {std::bit_cast<uint32_t>(1.5f)});
  add("IntVariable", "Speed", {3});
  add("IntVariable", "Count", {4});
  add("FloatVariable", "Count", {std::bit_cast<uint32_t>(2.5f)});
  const std::vector<uint8_t> bytes = w.Build();
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  PropertyCreationCallbackObject::InitClass();
  CGameVarNamespace::InitModule();
  ASSERT_TRUE(BSUtilInitScriptingSystem(false));
  ASSERT_TRUE(LoadPropertyBPD(block, int(bytes.size()), nullptr, 0, false));

  struct Want {
    const char* name;
    CGameVar::eType type;
    uint32_t bits;
  };
  const Want wants[] = {
      {"Alarm", CGameVar::kTypeInt, 2},
      {"Door", CGameVar::kTypeInt, 0},
      {"Speed", CGameVar::kTypeFloat, 3},
      {"Count", CGameVar::kTypeInt, std::bit_cast<uint32_t>(2.5f)},
  };
  const CGameVarNamespace& global = *CGameVarNamespace::s_pGlobalNamespace;
  for (const Want& want : wants) {
    // Asks for no particular type, since the type that the variable kept is itself checked below.
    const CGameVar* var = global.FindByCRC(int(Qel::CRC32::CalcString(want.name)), CGameVar::kTypeNone);
    ASSERT_NE(var, nullptr) << want.name;
    EXPECT_EQ(var->m_type, want.type) << want.name;
    // Compares raw bits through the integer member, for the float variable too: Speed must hold
    // the bit pattern 3, not the number 3.0.
    EXPECT_EQ(std::bit_cast<uint32_t>(var->m_value.i), want.bits) << want.name;
  }

  CGameVarNamespace::ShutdownModule();
  BSFreeAllBSObject();
  BSUtilShutdownScriptingSystem();
  ShutdownAllTriggers();
  ZNK_free(block);
}

}  // namespace
