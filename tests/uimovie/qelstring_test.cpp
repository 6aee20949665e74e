// QelStringC: pieces, searches, changes with copy-on-write, formatting, the UTF-8 operations,
// the hash, and texts past 64 KB.

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using vyxtest::LiveBlocks;
using vyxtest::VyxHarness;

class QelStringTest : public VyxHarness {};

TEST_F(QelStringTest, Pieces) {
  const QelStringC s("abcdef");
  struct Case {
    const char* what;
    QelStringC piece;
    const char* text;
  };
  // A negative start uses up part of the count: Mid(-2, 5) covers positions -2 to 2, and the part
  // inside the text is "abc". Mid(INT_MIN, INT_MAX) ends before position 0 and is empty, while
  // Mid(-1, INT_MAX) reaches past the end and is cut to the whole text.
  const Case cases[] = {
      {"Left(0)", s.Left(0), ""},
      {"Left(-3)", s.Left(-3), ""},
      {"Left(2)", s.Left(2), "ab"},
      {"Mid(length)", s.Mid(6), ""},
      {"Mid(4)", s.Mid(4), "ef"},
      {"Mid(-2, 5)", s.Mid(-2, 5), "abc"},
      {"Mid(2, 100)", s.Mid(2, 100), "cdef"},
      {"Mid(2, 0)", s.Mid(2, 0), ""},
      {"Mid(6, 1)", s.Mid(6, 1), ""},
      {"Mid(INT_MIN, INT_MAX)", s.Mid(INT_MIN, INT_MAX), ""},
      {"Mid(-1, INT_MAX)", s.Mid(-1, INT_MAX), "abcdef"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.piece.c_str(), c.text) << c.what;
    EXPECT_EQ(c.piece.GetLength(), std::strlen(c.text)) << c.what;
    if (!*c.text) {
      EXPECT_TRUE(c.piece.IsEmpty()) << c.what;
    }
  }
  // A piece that covers the whole string costs no copy and shares the block. A shorter one needs a
  // block of its own, since its text must end in its own zero.
  EXPECT_TRUE(s.Left(6).SharesBlockWith(s));
  EXPECT_TRUE(s.Left(99).SharesBlockWith(s));
  EXPECT_TRUE(s.Mid(0).SharesBlockWith(s));
  EXPECT_TRUE(s.Mid(-4).SharesBlockWith(s));
  EXPECT_FALSE(s.Left(2).SharesBlockWith(s));
}

TEST_F(QelStringTest, Searches) {
  const QelStringC s("abcabc");
  EXPECT_EQ(s.Find("bc", 0), 1);
  EXPECT_EQ(s.Find("bc", 2), 4);
  // A negative start counts as 0. A start at or past the length finds nothing, even for the empty
  // text, which is why the search in an empty string below also gives -1.
  EXPECT_EQ(s.Find("bc", -9), 1);
  EXPECT_EQ(s.Find("bc", 6), -1) << "a start at the length";
  EXPECT_EQ(s.Find("", 6), -1);
  EXPECT_EQ(s.Find("x", 0), -1);
  EXPECT_EQ(s.Find('c', 3), 5);
  EXPECT_EQ(s.Find('c', 6), -1);
  EXPECT_EQ(s.Find('a', -1), 0);
  EXPECT_EQ(QelStringC().Find("", 0), -1);
}

TEST_F(QelStringTest, EqualityIsBytewise) {
  const QelStringC a("Name"), b("Name"), c("name"), d("Nam");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(a == d);
  EXPECT_TRUE(a == "Name");
  EXPECT_FALSE(a.Equal("Names"));
  EXPECT_TRUE(QelStringC() == QelStringC(""));
}

TEST_F(QelStringTest, ChangesLeaveSharersTheirText) {
  struct Case {
    const char* what;
    void (*change)(QelStringC&);
    const char* result;
  };
  // Each case makes one change to a string that shares its block. The last two bytes are one
  // accented capital, which MakeLower and UTF8_MakeUpper leave alone because they change ASCII
  // letters only. Delete returns the new length: 16 bytes less 8 is 8. TrimRight takes a set of
  // bytes, so the order in its argument does not matter, while EndWithRemove takes one exact
  // ending.
  const Case cases[] = {
      {"MakeLower", [](QelStringC& s) { s.MakeLower(); }, "hello, world! \xC3\x89"},
      {"UTF8_MakeUpper", [](QelStringC& s) { s.UTF8_MakeUpper(); }, "HELLO, WORLD! \xC3\x89"},
      {"Append", [](QelStringC& s) { s.Append("!!xyz", 2); }, "Hello, World! \xC3\x89!!"},
      {"+= text", [](QelStringC& s) { s += "?"; }, "Hello, World! \xC3\x89?"},
      {"Delete", [](QelStringC& s) { EXPECT_EQ(s.Delete(5, 8), 8); }, "Hello \xC3\x89"},
      {"TrimRight", [](QelStringC& s) { s.TrimRight("\x89\xC3 "); }, "Hello, World!"},
      {"EndWithRemove", [](QelStringC& s) { EXPECT_TRUE(s.EndWithRemove("! \xC3\x89")); }, "Hello, World"},
      {"ReserveSize", [](QelStringC& s) { s.ReserveSize(5); }, "Hello"},
      {"Format", [](QelStringC& s) { s.Format("%d", 12); }, "12"},
      {"Clear", [](QelStringC& s) { s.Clear(); }, ""},
  };
  for (const Case& c : cases) {
    const QelStringC original("Hello, World! \xC3\x89");
    // Caches a hash in the shared block first. Without it the check for 0 below would hold even if
    // a change forgot to drop the cached value.
    original.CalculateHashValue();
    QelStringC changed(original);
    ASSERT_TRUE(changed.SharesBlockWith(original));
    c.change(changed);
    EXPECT_STREQ(changed.c_str(), c.result) << c.what;
    EXPECT_EQ(changed.GetLength(), std::strlen(c.result)) << c.what;
    EXPECT_STREQ(original.c_str(), "Hello, World! \xC3\x89") << c.what;
    EXPECT_FALSE(changed.SharesBlockWith(original)) << c.what;
    // The Clear case is left out because empty strings share one static block, and that block may
    // already carry a hash cached through another empty string.
    if (!changed.IsEmpty()) {
      EXPECT_EQ(changed.GetHashValue(), 0u) << c.what << ": a change drops the hash";
    }
  }
}

TEST_F(QelStringTest, ChangeEdges) {
  QelStringC s("abcdef");
  // Unlike Mid, Delete does not shorten the count for a negative start: three characters go,
  // "abc". The result is the length left over, and it comes back unchanged when the start is past
  // the end or the count is 0.
  EXPECT_EQ(s.Delete(-2, 3), 3) << "a start below 0 counts as 0";
  EXPECT_STREQ(s.c_str(), "def");
  EXPECT_EQ(s.Delete(1, 100), 1);
  EXPECT_STREQ(s.c_str(), "d");
  EXPECT_EQ(s.Delete(9, 1), 1);
  EXPECT_EQ(s.Delete(0, 0), 1);
  EXPECT_FALSE(s.EndWithRemove("cd"));
  EXPECT_FALSE(s.EndWithRemove("x"));
  EXPECT_TRUE(s.EndWithRemove(""));
  EXPECT_STREQ(s.c_str(), "d");
  s.TrimRight("dcb");
  EXPECT_EQ(s.GetLength(), 0u);

  // None of these changes may write to the static block that empty strings share, or the text of
  // every other empty string would change with it. The check of its first character guards that.
  QelStringC empty;
  empty.MakeLower();
  empty.Append("", 5);
  empty.TrimRight(" ");
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(QelStringC::s_EmptyInternalData.chars[0], '\0');

  QelStringC taken;
  const QelStringC other("other");
  taken += other;
  EXPECT_TRUE(taken.SharesBlockWith(other)) << "an empty string takes the other's block";
  QelStringC prefixed = "pre-" + other;
  EXPECT_STREQ(prefixed.c_str(), "pre-other");

  QelStringC dup;
  dup.Duplicate(other);
  EXPECT_TRUE(dup == other);
  EXPECT_FALSE(dup.SharesBlockWith(other));
  // The unsigned argument picks the constructor that reserves room: space for five characters, but
  // a length of 0.
  EXPECT_TRUE(QelStringC(5u).IsEnoughSize(5));
  EXPECT_EQ(QelStringC(5u).GetLength(), 0u);
  EXPECT_TRUE(QelStringC(0u).IsEmpty());
  EXPECT_STREQ(QelStringC('z', 3u).c_str(), "zzz");
}

// Each argument points into the string's own buffer. The old text must stay readable until it has
// been copied, even when the change needs a larger block. Offset 1 of "abcabc" with two bytes
// appends "bc".
TEST_F(QelStringTest, AppendingItsOwnText) {
  QelStringC s("abc");
  s += s;
  EXPECT_STREQ(s.c_str(), "abcabc");
  s.Append(s.c_str() + 1, 2);
  EXPECT_STREQ(s.c_str(), "abcabcbc");
  s.UTF8_Append(s.c_str(), 3);
  EXPECT_STREQ(s.c_str(), "abcabcbcabc");
  s.Format("<%s>", s.c_str());
  EXPECT_STREQ(s.c_str(), "<abcabcbcabc>");
}

TEST_F(QelStringTest, FormatRetriesUntilTheTextFits) {
  QelStringC s;
  const std::string longText(200, 'q');
  s.Format("%s", longText.c_str());  // the first reservation holds 8 bytes
  EXPECT_EQ(s.GetLength(), 200u);
  EXPECT_STREQ(s.c_str(), longText.c_str());
  EXPECT_LE(s.GetLength(), s.GetCapacity());
  // The block is now much larger than the text needs, so the length must come from the new text
  // and not from the earlier 200 characters.
  s.Format("%d-%s", 7, "x");
  EXPECT_STREQ(s.c_str(), "7-x");
  s.Format("%s", "");
  EXPECT_EQ(s.GetLength(), 0u);
}

TEST_F(QelStringTest, TextsPast64KB) {
  const std::string big(100000, 'b');
  QelStringC s("head:");
  // The count is an upper limit and copying stops at the terminating zero, so the largest value
  // means "all of it": 5 + 100,000 bytes. Lengths like this do not fit in 16 bits.
  s.Append(big.c_str(), UINT32_MAX);
  EXPECT_EQ(s.GetLength(), 100005u);
  s += big.c_str();
  EXPECT_EQ(s.GetLength(), 200005u);
  EXPECT_EQ(s.c_str()[200004], 'b');
  EXPECT_EQ(s.c_str()[200005], '\0');

  QelStringC formatted;
  formatted.Format("[%s]", big.c_str());
  EXPECT_EQ(formatted.GetLength(), 100002u);
  EXPECT_EQ(std::string(formatted.c_str()), "[" + big + "]");

  // A 16-bit count would wrap at 65,536 and the block could be freed while still in use. Clearing
  // the vector must leave the one reference of `formatted`.
  std::vector<QelStringC> sharers(70000, formatted);
  EXPECT_TRUE(sharers.back().SharesBlockWith(formatted));
  sharers.clear();
  EXPECT_EQ(formatted.GetLength(), 100002u) << "70,000 sharers do not wrap the count";
}

TEST_F(QelStringTest, EmptyBlockIsNeverFreed) {
  // Other empty strings may be alive at this point, so the checks compare with this starting count
  // and not with a fixed number.
  const uint32_t before = QelStringC::s_EmptyInternalData.refCount;
  {
    std::vector<QelStringC> empties(70000);
    EXPECT_EQ(QelStringC::s_EmptyInternalData.refCount, before + 70000);
  }
  EXPECT_EQ(QelStringC::s_EmptyInternalData.refCount, before);
  QelStringC s("x");
  s.Clear();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(QelStringC::s_EmptyInternalData.refCount, before + 1);
}

TEST_F(QelStringTest, Utf8) {
  const QelStringC s("\xC3\xA9xyz");  // é then xyz
  EXPECT_EQ(s.UTF8_Size(), 4);
  EXPECT_STREQ(s.UTF8_Mid(1, 2).c_str(), "xy");
  // Characters -1 and 0 are asked for, and only character 0 exists, so the result is the two bytes
  // of é. Starts and counts are in characters throughout: the string has 4 characters in 5 bytes.
  EXPECT_STREQ(s.UTF8_Mid(-1, 2).c_str(), "\xC3\xA9");
  EXPECT_STREQ(s.UTF8_Mid(2, 99).c_str(), "yz");
  EXPECT_TRUE(s.UTF8_Mid(1, 0).IsEmpty());
  EXPECT_TRUE(s.UTF8_Mid(4, 1).IsEmpty());
  EXPECT_STREQ(s.UTF8_Mid(3).c_str(), "z");
  EXPECT_STREQ(s.UTF8_Mid(-5).c_str(), s.c_str());
  EXPECT_TRUE(s.UTF8_Mid(4).IsEmpty());
  EXPECT_EQ(s.UTF8_Find("y", 0), 2) << "a character index, not the byte offset 3";
  EXPECT_EQ(s.UTF8_Find("y", 3), -1);
  EXPECT_EQ(s.UTF8_Find("x", 9), -1);
  EXPECT_EQ(s.UTF8_GetBuffer(1), s.c_str() + 2);
  EXPECT_EQ(s.UTF8_GetBuffer(4), nullptr);

  QelStringC t("ab");
  // The limit of 2 counts characters, so five bytes are copied, three for the first and two for
  // the second, and the z is left out.
  t.UTF8_Append("\xE6\xBC\xA2\xC3\xA9z", 2);
  EXPECT_STREQ(t.c_str(), "ab\xE6\xBC\xA2\xC3\xA9");
  t.UTF8_Append("q", 5);
  EXPECT_STREQ(t.c_str(), "ab\xE6\xBC\xA2\xC3\xA9q");

  // The literal is split because a hex escape takes every hex digit that follows: written
  // together, the A and the b would become part of the escapes before them.
  QelStringC odd(
      "\xC3"
      "A\xC3\xA9"
      "b");  // a lead byte takes the A as its continuation
  odd.UTF8_MakeUpper();
  EXPECT_STREQ(odd.c_str(),
               "\xC3"
               "A\xC3\xA9"
               "B");
}

TEST_F(QelStringTest, Utf8EncodeAndDecode) {
  struct Case {
    int codepoint;
    const char* bytes;
  };
  // Includes the last code points that fit in two bytes (0x7FF) and in three (0xFFFF), besides
  // one-byte and four-byte cases. Reading back must return the same number and a pointer just past
  // the last byte used.
  const Case cases[] = {
      {0x41, "A"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x1F600, "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    QelStringC s;
    s.UTF8_Initialize(c.codepoint);
    EXPECT_STREQ(s.c_str(), c.bytes) << c.codepoint;
    int read = -1;
    EXPECT_EQ(QelStringC::UTF8_ReadCharacter(s.c_str(), &read), s.c_str() + std::strlen(c.bytes));
    EXPECT_EQ(read, c.codepoint);
  }
}

TEST_F(QelStringTest, Utf8SequenceCutShortEndsTheText) {
  for (const char* cut : {"a\xE2\x82", "a\xF0\x9F\x98", "a\xC3", "a\x80"}) {
    // Exactly the bytes and the zero, so a read past the zero is caught.
    const size_t n = std::strlen(cut) + 1;
    std::vector<char> bytes(cut, cut + n);
    int cp = -1;
    const char* p = QelStringC::UTF8_ReadCharacter(bytes.data(), &cp);
    EXPECT_EQ(cp, 'a');
    p = QelStringC::UTF8_ReadCharacter(p, &cp);
    EXPECT_EQ(cp, 0);
    // The reader stays on the terminating zero instead of stepping over it, so a loop that reads
    // until 0 cannot leave the buffer. A stray continuation byte such as 0x80 ends the text in the
    // same way.
    EXPECT_EQ(p, bytes.data() + n - 1);
    QelStringC s(cut);
    EXPECT_EQ(s.UTF8_Size(), 1);
    EXPECT_EQ(s.UTF8_GetBuffer(1), nullptr);
    EXPECT_STREQ(s.UTF8_Mid(0, 9).c_str(), "a");
  }
}

TEST_F(QelStringTest, Hash) {
  struct Case {
    const char* text;
    uint32_t hash;
  };
  const Case cases[] = {
      {"prototype", 0x0699}, {"PROTOTYPE", 0x0699}, {"ProtoType", 0x0699},
      {"__proto__", 0x6BBD}, {"", 0x9DC5},          {"\xE9", 0x8B44},  // bytes above 0x7F widen as negative numbers
      {"am7l", 17767},       {"AM7L", 17767},                          // a hash of 0 is stored as 17767
  };
  // A stored 0 means that no hash is cached, as after a change, so a computed 0 needs a
  // replacement value. HashOf and CalculateHashValue must agree on it, or a lookup by name would
  // miss a key stored under the other value.
  for (const Case& c : cases) {
    EXPECT_EQ(QelStringC::HashOf(c.text), c.hash) << '"' << c.text << '"';
    const QelStringC s(c.text);
    EXPECT_EQ(s.CalculateHashValue(), c.hash);
    EXPECT_EQ(s.GetHashValue(), c.hash) << "stored in the block";
  }
  QelStringC copy("Prototype");
  copy.CalculateHashValue();
  QelStringC dup;
  dup.Duplicate(copy);
  EXPECT_EQ(dup.GetHashValue(), 0x0699u) << "Duplicate keeps the cached hash";
}

}  // namespace
