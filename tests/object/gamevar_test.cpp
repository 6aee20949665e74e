// Game variables: one store of 64 for every namespace, found by name id.
#include "object/gamevar.h"

#include <gtest/gtest.h>

namespace {

class GameVars : public ::testing::Test {
 protected:
  void SetUp() override { CGameVarNamespace::InitModule(); }
  void TearDown() override { CGameVarNamespace::ShutdownModule(); }
  CGameVarNamespace& Global() { return *CGameVarNamespace::s_pGlobalNamespace; }
};

TEST_F(GameVars, SettingOneIdTwiceSharesOneVariable) {
  EXPECT_EQ(Global().SetInt(3, 77), 1);
  CGameVar* first = Global().FindByCRC(77, CGameVar::kTypeInt);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Global().SetInt(9, 77), 1);
  EXPECT_EQ(Global().FindByCRC(77, CGameVar::kTypeInt), first);
  EXPECT_EQ(first->m_value.i, 9);
  // An existing variable keeps its type: readers asking for another type find nothing.
  EXPECT_EQ(Global().SetFloat(1.5f, 77), 1);
  EXPECT_EQ(Global().FindByCRC(77, CGameVar::kTypeFloat), nullptr);
  EXPECT_EQ(Global().FindByCRC(77, CGameVar::kTypeNone), first);
  EXPECT_EQ(Global().SetFloat(2.5f, 78), 1);
  ASSERT_NE(Global().FindByCRC(78, CGameVar::kTypeFloat), nullptr);
  EXPECT_EQ(Global().FindByCRC(78, CGameVar::kTypeFloat)->m_value.f, 2.5f);
}

TEST_F(GameVars, TheStoreOf64IsSharedAndA65thIdIsRefused) {
  CGameVarNamespace other(true);
  ASSERT_EQ(other.Init("other"), 1);
  for (int id = 1; id <= 32; ++id) ASSERT_EQ(Global().SetInt(id, id), 1);
  for (int id = 1; id <= 32; ++id) ASSERT_EQ(other.SetFloat(float(id), id), 1);
  EXPECT_EQ(Global().SetInt(5, 100), 0);
  EXPECT_EQ(other.SetFloat(5.0f, 100), 0);
  EXPECT_EQ(Global().FindByCRC(100, CGameVar::kTypeNone), nullptr);
  EXPECT_EQ(Global().SetInt(-4, 7), 1);  // a known id still updates
  EXPECT_EQ(Global().FindByCRC(7, CGameVar::kTypeInt)->m_value.i, -4);

  // A restart frees every variable and forgets the namespaces, "<global>" staying reachable.
  CGameVarNamespace::ResetModule();
  EXPECT_TRUE(CGameVarNamespace::s_Namespaces.empty());
  EXPECT_EQ(Global().FindByCRC(7, CGameVar::kTypeNone), nullptr);
  EXPECT_EQ(Global().SetInt(1, 100), 1);

  // A second restart frees "<global>"'s variables again: new ids then get variables of their own.
  CGameVarNamespace::ResetModule();
  EXPECT_EQ(Global().FindByCRC(100, CGameVar::kTypeNone), nullptr);
  ASSERT_EQ(Global().SetInt(1, 200), 1);
  ASSERT_EQ(Global().SetInt(2, 201), 1);
  EXPECT_NE(Global().FindByCRC(200, CGameVar::kTypeInt), Global().FindByCRC(201, CGameVar::kTypeInt));
  EXPECT_EQ(Global().FindByCRC(200, CGameVar::kTypeInt)->m_value.i, 1);
}

TEST_F(GameVars, ASecondGlobalNamespaceFailsWhileTheFirstIsRegistered) {
  CGameVarNamespace second(false);
  EXPECT_EQ(second.Init("<global>"), 0);
  EXPECT_EQ(CGameVarNamespace::s_Namespaces.at(Global().GetNameId()), &Global());
  CGameVarNamespace::ResetModule();
  EXPECT_EQ(second.Init("<global>"), 1);
}

TEST(GameVarsWithoutAStore, NothingCanBeSet) {
  // Also after a start and shutdown: the freed store hands out nothing.
  CGameVarNamespace::InitModule();
  CGameVarNamespace::ShutdownModule();
  CGameVarNamespace lone(true);
  EXPECT_EQ(lone.SetInt(1, 1), 0);
  EXPECT_EQ(CGameVarNamespace::Alloc(CGameVar::kTypeInt, 1), nullptr);
}

}  // namespace
