// The action assembler against hand-written stream bytes.

#include <gtest/gtest.h>

#include "writers/bytewriter.h"
#include "writers/vyxactions.h"
#include "writers/vyxconsttable.h"
#include "writers/vyxtextpool.h"

namespace {

using tools::ByteWriter;
using tools::VyxConstItem;
using tools::VyxConstTable;
using tools::VyxTextPool;

// Everything one assembly leaves behind. `bytes` starts with the leading zeros, so an index into
// it is the same number as an offset stored inside the stream. On a failed run the tests look only
// at `ok` and `error`.
struct Assembled {
  std::vector<uint8_t> bytes;
  VyxConstTable constants;
  std::string error;
  bool ok = false;
};

// Assembles `source` after `before` zero bytes, then flushes its texts.
Assembled Assemble(const std::string& source, size_t before) {
  Assembled a;
  ByteWriter w;
  VyxTextPool texts;
  // Alignment is measured from the start of the writer, so the number of zeros decides how much
  // padding the first aligned operand gets.
  w.Fill(before);
  a.ok = tools::AssembleVyxActions(source, w, texts, a.constants, &a.error);
  // Offsets to texts point behind the stream, so the pool has to go into the writer before its
  // bytes are taken.
  texts.Flush(w);
  a.bytes = w.Take();
  return a;
}

TEST(Assembler, AlignedOperandAfterZeroToThreePaddingBytes) {
  // A code byte at 16 needs padding at 17 to 19, one at 19 needs none. The operand lands at 20 in
  // all four rounds, and the result is 25 bytes long each time.
  for (size_t before = 16; before < 20; ++before) {
    Assembled a = Assemble("GotoFrame 7", before);
    ASSERT_TRUE(a.ok) << a.error;
    ByteWriter expected;
    expected.Fill(before).U8(0x81).Align(4).BE<uint32_t>(7).U8(0x00);
    EXPECT_EQ(a.bytes, expected.Data()) << "code byte at " << before;
    // The 6 stands for the code byte, the four operand bytes and the closing zero, so the rest is
    // padding: 25 - 16 - 6 = 3 in the first round.
    EXPECT_EQ(a.bytes.size() - before - 6, (20 - before - 1)) << "padding after the code at " << before;
  }
}

TEST(Assembler, EveryOperandLayoutByteByByte) {
  const char* source = R"(
PushByte 5
PushFloat 1.5
GotoFrame 2
back:
PushWord -2
PushDWord 100000
Push "a", 2, r:1
DefineFunction "outer" ("p") {
  DefineFunction2 "inner" regs=2 flags=0x1 (r:1 "q") {
    PushString "a"
  }
}
Try r:3 {
  Throw
} catch {
  Pop
}
Try "err" {
  Pop
} finally {
  Pop
}
With {
  Stop
}
BranchIfTrue fwd
BranchAlways back
fwd:
PushStringDictByte 7
PushStringDictWord 300
GetUrl "u", none
StoreRegister 1
GotoFrame2 1
.byte 0x02
)";
  // The hex offsets beside the expected bytes count from the start of the writer and so begin at
  // 0x40. Changing the length of an early action moves everything after it, including paddings and
  // the offsets stored in later words.
  Assembled a = Assemble(source, 0x40);
  ASSERT_TRUE(a.ok) << a.error;

  ByteWriter e;
  e.Fill(0x40);
  e.U8(0xB5).U8(0x05);                                     // 40 PushByte
  e.U8(0xB4).BE<uint32_t>(0x3FC00000);                     // 42 PushFloat, no padding after PushByte
  e.U8(0x81).BE<uint32_t>(2);                              // 47 GotoFrame, operand at 48: no padding
  e.U8(0xB6).U8(0xFF).U8(0xFE);                            // 4C back: PushWord
  e.U8(0xB7).BE<uint32_t>(100000);                         // 4F PushDWord
  e.U8(0x96).Fill(3).BE<uint32_t>(3).BE<uint32_t>(0x110);  // 54 Push: 3 padding bytes, items at 110
  e.U8(0x9B).Fill(3);                                      // 60 DefineFunction
  // Name, parameter count, parameter array, body size. The body runs from 7C up to A4, which is
  // 0x28 bytes and includes the whole nested function.
  e.BE<uint32_t>(0x128).BE<uint32_t>(1).BE<uint32_t>(0x11C).BE<uint32_t>(0x28);  // 64 record
  e.BE<uint32_t>(0x98765432).BE<uint32_t>(0x12345678);
  e.U8(0x8E).Fill(3);  // 7C DefineFunction2 in the body
  // Register count and flags are 16 bits each and share one word, here 2 and 1. The body is the
  // single PushString from 9C up to A4, hence 8.
  e.BE<uint32_t>(0x12E).BE<uint32_t>(1).BE<uint16_t>(2).BE<uint16_t>(1).BE<uint32_t>(0x120).BE<uint32_t>(8);
  e.BE<uint32_t>(0x98765432).BE<uint32_t>(0x12345678);
  e.U8(0xA1).Fill(3).BE<uint32_t>(0x134);  // 9C PushString "a"
  e.U8(0x8F).Fill(3);                      // A4 Try with a register catch
  // The first three words are the sizes of the try, catch and finally bodies. With a register
  // catch the register number sits in the byte before the last word, and that word, the variable
  // name, stays 0.
  e.BE<uint32_t>(1).BE<uint32_t>(1).BE<uint32_t>(0).U8(0x05).U8(0).U8(0).U8(3).BE<uint32_t>(0);
  e.U8(0x2A).U8(0x17);  // BC try: Throw; catch: Pop
  e.U8(0x8F).Fill(1);   // BE Try with a named catch variable
  e.BE<uint32_t>(1).BE<uint32_t>(0).BE<uint32_t>(1).U8(0x02).U8(0).U8(0).U8(0).BE<uint32_t>(0x136);
  e.U8(0x17).U8(0x17);                                     // D4 try: Pop; finally: Pop
  e.U8(0x94).Fill(1).BE<uint32_t>(1).U8(0x07);             // D6 With { Stop }
  // A branch distance counts from the end of its operand, not from its code byte: this operand
  // ends at E4 and the label is at EC, so 8 is stored.
  e.U8(0x9D).Fill(2).BE<uint32_t>(8);                      // DD BranchIfTrue fwd (EC - E4)
  // The same rule backwards: 4C - EC is -0xA0, stored as 0xFFFFFF60.
  e.U8(0x99).Fill(3).BE<uint32_t>(0xFFFFFF60);             // E4 BranchAlways back (4C - EC)
  e.U8(0xA2).U8(7);                                        // EC fwd: PushStringDictByte
  e.U8(0xA3).BE<uint16_t>(300);                            // EE PushStringDictWord
  e.U8(0x83).Fill(2).BE<uint32_t>(0x13A).BE<uint32_t>(0);  // F1 GetUrl
  e.U8(0x87).Fill(3).BE<uint32_t>(1);                      // FC StoreRegister
  e.U8(0x9F).Fill(3).BE<uint32_t>(1);                      // 104 GotoFrame2
  e.U8(0x02);                                              // 10C raw byte
  e.U8(0x00);                                              // 10D End
  e.Fill(2);                                               // 10E
  // The arrays of lists come after the closing zero, on a multiple of four. A Push array holds
  // indexes into the constant table, not the values.
  e.BE<uint32_t>(0).BE<uint32_t>(1).BE<uint32_t>(2);       // 110 item words: running positions
  e.BE<uint32_t>(0x13C);                                   // 11C DefineFunction parameter names
  // A DefineFunction2 parameter is a pair of register and name, while DefineFunction above stores
  // the name alone.
  e.BE<uint32_t>(1).BE<uint32_t>(0x13E);                   // 120 DefineFunction2 parameters
  // Texts follow in the order of their first use in the stream. The "a" of Push is not among them,
  // because item texts go to the constant table; this "a" belongs to PushString. Parameter names
  // come last, as their arrays are written behind the stream.
  e.Text("outer", true).Text("inner", true).Text("a", true).Text("err", true).Text("u", true);  // 128
  e.Text("p", true).Text("q", true);

  // Unequal lengths must end the test here, since the loop indexes both buffers with one counter.
  ASSERT_EQ(a.bytes.size(), e.Size());
  for (size_t i = 0; i < a.bytes.size(); ++i) {
    EXPECT_EQ(a.bytes[i], e.Data()[i]) << "byte at 0x" << std::hex << i;
  }
  std::vector<VyxConstItem> items = {
      {tools::kVyxConstText, 0, "a"}, {tools::kVyxConstInteger, 2, {}}, {tools::kVyxConstRegister, 1, {}}};
  EXPECT_EQ(a.constants.Items(), items);
}

TEST(Assembler, ItemForms) {
  Assembled a = Assemble("Push \"t\", -7, 0x10, 2.5, -0.0, f:0x7fc00000, true, false, undefined, null, r:0, pool:9", 0);
  ASSERT_TRUE(a.ok) << a.error;
  // Values are compared as raw 32-bit words: 2.5 becomes 0x40200000, -0.0 keeps its sign bit, and
  // a NaN given through `f:` can be compared at all. `null` gives the same item as `undefined`,
  // and a text item has value 0.
  std::vector<VyxConstItem> items = {
      {tools::kVyxConstText, 0, "t"},          {tools::kVyxConstInteger, uint32_t(-7), {}},
      {tools::kVyxConstInteger, 16, {}},       {tools::kVyxConstFloat, 0x40200000, {}},
      {tools::kVyxConstFloat, 0x80000000, {}}, {tools::kVyxConstFloat, 0x7fc00000, {}},
      {tools::kVyxConstBoolean, 1, {}},        {tools::kVyxConstBoolean, 0, {}},
      {tools::kVyxConstUndefined, 0, {}},      {tools::kVyxConstUndefined, 0, {}},
      {tools::kVyxConstRegister, 0, {}},       {tools::kVyxConstPool, 9, {}},
  };
  EXPECT_EQ(a.constants.Items(), items);
}

TEST(Assembler, EachTextStoredOnceAndEmptyListsPointNowhere) {
  Assembled a = Assemble("PushString \"x\"\nPushStringGetVar \"x\"\nPush\nDefineDictionary", 0);
  ASSERT_TRUE(a.ok) << a.error;
  ByteWriter e;
  // The four actions and the closing zero fill 0x00 to 0x28, so the shared text starts at 0x29 and
  // both words hold that offset.
  e.U8(0xA1).Fill(3).BE<uint32_t>(0x29).U8(0xA4).Fill(3).BE<uint32_t>(0x29);
  // An empty list stores count 0 and array offset 0, and no array is written for it.
  e.U8(0x96).Fill(3).BE<uint32_t>(0).BE<uint32_t>(0).U8(0x88).Fill(3).BE<uint32_t>(0).BE<uint32_t>(0).U8(0);
  e.Text("x", true);
  EXPECT_EQ(a.bytes, e.Data());
}

TEST(Assembler, ErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* message;
  };
  // Lines count from 1 and blank lines count too. An unknown label is reported at the branch that
  // uses it. The last case is refused because texts are stored with a terminating zero and so
  // cannot contain one.
  const Case cases[] = {
      {"Stop\nFly", "line 2: unknown action Fly"},
      {"Stop 3", "line 1: Stop takes no operand"},
      {"PushByte 200", "line 1: PushByte takes one integer in [-128, 127]"},
      {"\n\nBranchAlways nowhere", "line 3: unknown label nowhere"},
      {"a:\na:", "line 2: label defined twice: a"},
      {"With {\n  Stop\n", "block not closed"},
      {"Stop\n}", "line 2: '}' without an open block"},
      {"Push \"open", "line 1: unterminated quoted text"},
      {"Push 1e", "line 1: bad item 1e"},
      {"With", "line 1: With needs a block: end the line with {"},
      {"Try {\n} catch {\n} catch {\n}", "line 3: expected }, } catch { or } finally {"},
      {"PushString \"a\\x00\"", "line 1: expected a quoted text or none"},
  };
  for (const Case& c : cases) {
    Assembled a = Assemble(c.source, 0);
    EXPECT_FALSE(a.ok) << c.source;
    // A substring is enough here, so the assembler may add context around the message.
    EXPECT_NE(a.error.find(c.message), std::string::npos) << c.source << " gave: " << a.error;
  }
}

TEST(Assembler, ActionTableHoldsTheHandlerCodes) {
  // 131 codes have a handler; every name maps back to its code.
  EXPECT_EQ(tools::VyxActionTable().size(), 131u);
  // Entries are compared by address, so a lookup has to return the table's own element. Two
  // entries sharing a name or a code would fail, as the lookup can return only one of them.
  for (const tools::VyxActionInfo& info : tools::VyxActionTable()) {
    EXPECT_EQ(tools::VyxActionByName(info.name), &info);
    EXPECT_EQ(tools::VyxActionByCode(info.code), &info);
  }
  EXPECT_EQ(tools::VyxActionByCode(0x2D), nullptr);
  EXPECT_EQ(tools::VyxActionByCode(0xB9), nullptr);
}

}  // namespace
