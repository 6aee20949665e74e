// The dynamic loader's typed symbols, stepped through by type and dropped by Release, and the
// named engine variables of the global symbol pool.
#include "gfxlib/dynamicloader.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gfxlib/allochooks.h"
#include "gfxlib/model.h"

namespace {

TEST(DynamicLoader, SymbolsAreSteppedThroughByTypeUntilReleased) {
  static char image[16];
  QelGL::DynamicLoader loader(image, sizeof image, nullptr, true, nullptr);
  int a = 1, b = 2, c = 3;
  loader.AddSymbol("first", "Model", &a);
  loader.AddSymbol("tex", "QelGL::TAR", &b);
  loader.AddSymbol("second", "Model", &c);
  int iterator = 0;
  QelGL::DynamicLoader::Symbol symbol{};
  ASSERT_TRUE(loader.GetNextSymbol("Model", iterator, symbol));
  EXPECT_STREQ(symbol.name, "first");
  ASSERT_TRUE(loader.GetNextSymbol("Model", iterator, symbol));
  EXPECT_EQ(symbol.address, &c);
  EXPECT_FALSE(loader.GetNextSymbol("Model", iterator, symbol));
  EXPECT_EQ(loader.GetAddr("QelGL::TAR", "tex"), &b);
  EXPECT_EQ(loader.GetAddr("Model", "tex"), nullptr);
  loader.Release();
  iterator = 0;
  EXPECT_FALSE(loader.GetNextSymbol("Model", iterator, symbol));
  EXPECT_EQ(loader.GetAddr("QelGL::TAR", "tex"), nullptr);
}

TEST(DynamicLoader, EngineVariablesAreRegisteredByName) {
  // Pool entries come from the library's hooks; the test program has no memory manager set up.
  const auto savedMalloc = QelGLInternal::QelGLMalloc;
  const auto savedFree = QelGLInternal::QelGLFree;
  QelGLInternal::QelGLMalloc = [](uint32_t size, const char*) { return std::calloc(1, size); };
  QelGLInternal::QelGLFree = [](void* memory, uint32_t) { std::free(memory); };
  float value = 0;
  QelGL::DynamicLoader::RegisterVar("Test::Value", &value);
  bool found = false;
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("Test::Value", found), &value);
  EXPECT_TRUE(found);
  QelGL::DynamicLoader::UnRegisterVar("Test::Value");
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("Test::Value", found), nullptr);
  EXPECT_FALSE(found);
  QelGL::DynamicLoader::gSymbolPool.FreeMemory();
  QelGLInternal::QelGLMalloc = savedMalloc;
  QelGLInternal::QelGLFree = savedFree;
}

TEST(Model, VariablesAreKeptInNameOrderAndFoundByPrefix) {
  QelGL::Model model;
  model.GetVariables().Add("QRVMatrix::b", nullptr, true);
  model.GetVariables().Add("Alpha", nullptr, false);
  model.GetVariables().Add("QRVMatrix::a", nullptr, true);
  auto it = model.GetVariables().find_first("QRVM");
  ASSERT_NE(it, model.GetVariables().end());
  EXPECT_STREQ(it->GetName(), "QRVMatrix::a");
  EXPECT_STREQ((++it)->GetName(), "QRVMatrix::b");
  EXPECT_EQ(model.GetVariables().find_first("Z"), model.GetVariables().end());
  EXPECT_FALSE(model.GetVariables().find("Alpha")->IsModifiable());
  QelGL::TAR tar(nullptr);
  model.AddTextureUse("brick", &tar);
  EXPECT_EQ(model.GetTARList("brick"), std::vector<QelGL::TAR*>{&tar});
  EXPECT_TRUE(model.GetTARList("stone").empty());
  tar.SetClampMode(2);
  EXPECT_EQ(tar.ClampModeU(), 2);
  EXPECT_EQ(tar.ClampModeV(), 2);
}

}  // namespace
