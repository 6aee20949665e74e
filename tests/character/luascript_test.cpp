// The expression record as the animation data stores it: restoring it nulls the name, restores the
// code, and forgets any compiled-function reference the file carries.
#include "character/luascript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "system/alloc.h"
#include "system/serialize.h"
#include "writers/inplaceblock.h"

namespace {

TEST(LuaScriptRecord, RestoringForgetsTheStoredFunctionReferenceAndKeepsTheCode) {
  tools::InPlaceBlockWriter w;
  w.Word(0x1234);  // name: nulled
  w.Word(4);
  const size_t code = w.Offset();
  w.Word(4);           // code size
  w.Word(0x00000007);  // a compiled-function reference left in the file
  w.PatchOffset(code, w.Characters("1+1"));
  const std::vector<uint8_t> bytes = w.Take();
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), 0));
  std::copy(bytes.begin(), bytes.end(), block);
  Serialize::In in(block, uint32_t(bytes.size()));
  in.start(block, sizeof(LuaScript));
  auto* script = reinterpret_cast<LuaScript*>(block);
  script->Restore(in);
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(uint32_t(script->m_function), 0u);
  EXPECT_EQ(script->m_name.get(), nullptr);
  ASSERT_NE(script->GetCode(), nullptr);
  EXPECT_EQ(std::memcmp(script->GetCode(), "1+1", 4), 0);
  ZNK_free(block);
}

}  // namespace
