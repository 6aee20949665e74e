// The text format between movies and the game: argument texts split into items, replies built
// within their capacity.
#include "userinterface/vyx/urlcodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using vyxaux_test::Live;
using vyxaux_test::LiveBlocks;

// Runs URLDecoder and URLEncoder on memory and print slots that record live blocks and printed
// lines. SetUp clears that shared record and installs the slots before a codec object exists, and
// TearDown expects no block to be left. A decoder is built from a text and yields items only after
// Decode; an encoder is filled by appends and gives its buffer away through GetURL, after which
// the receiver frees it, as Text does. The tests then compare items, reply texts and messages.
class UrlCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(Live().lock);
      Live().live.clear();
      Live().lines.clear();
    }
    // The whole table is emptied first, so only the three slots below are set.
    gVyxFuncs = VyxUserFunctions();
    gVyxFuncs.memAlloc = vyxaux_test::SlotAlloc;
    gVyxFuncs.memFree = vyxaux_test::SlotFree;
    gVyxFuncs.DebugPrint = vyxaux_test::SlotPrint;
  }
  void TearDown() override {
    // A test's local codecs are destroyed before TearDown, so a block still live here was handed
    // over and not freed, or lost.
    EXPECT_EQ(LiveBlocks(), 0u) << "a reply buffer outlived its owner";
    gVyxFuncs = VyxUserFunctions();
  }
  static std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(Live().lock);
    // Returned as a copy made under the lock, so a test can walk it without holding the lock.
    return Live().lines;
  }
  // The reply text, handed over and freed as the runtime would.
  static std::string Text(URLEncoder& encoder) {
    char* text = encoder.GetURL();
    // "<null>" keeps an encoder without a buffer apart from one whose reply is empty.
    std::string out = text ? text : "<null>";
    // GetURL passes ownership on, and the block goes back through the same slot table it was
    // allocated from.
    if (text) gVyxFuncs.memFree(text);
    return out;
  }
};

std::vector<std::string> Items(const URLDecoder& decoder) {
  std::vector<std::string> items;
  for (int i = 0; i < decoder.m_iNumItems; ++i) {
    const char* item = nullptr;
    EXPECT_TRUE(decoder.GetItem(&item, i));
    // Copied into a string, so the result does not depend on the decoder's lifetime.
    items.emplace_back(item);
  }
  return items;
}

// The separators are a set of characters: ",:" splits at either one, not at the pair.
struct DecodeCase {
  const char* text;
  const char* separators;
  std::vector<std::string> items;
};

TEST_F(UrlCodecTest, ItemsLieBetweenRunsOfSeparators) {
  const DecodeCase cases[] = {
      {"start,,level2", ",", {"start", "level2"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {",a,b,", ",", {"a", "b"}},
      {"profile:get:slot 1", ":", {"profile", "get", "slot 1"}},
      {"2,1", ",", {"2", "1"}},
      {"a:b,c", ",:", {"a", "b", "c"}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.text);
    URLDecoder decoder(c.text);
    decoder.Decode(c.separators);
    EXPECT_EQ(Items(decoder), c.items);
    // With several separators the decoder reports the first of the set, so ",:" gives the comma.
    EXPECT_EQ(decoder.GetSeparator(), c.separators[0]);
  }
}

TEST_F(UrlCodecTest, EmptyAndNullTextsHaveNoItems) {
  URLDecoder empty("");
  empty.Decode(",");
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.m_iNumItems, 0);
  URLDecoder none(nullptr);
  none.Decode(",");
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.m_iNumItems, 0);
  // IsEmpty is about the text and not about the items: a lone separator is a text, though it would
  // yield no item.
  URLDecoder some(",");
  EXPECT_FALSE(some.IsEmpty());
}

TEST_F(UrlCodecTest, ThirtyThreeItemsReadThirtyTwo) {
  std::string text;
  // Builds "0,1, ... ,32,", one item more than the decoder keeps. Item 31 must still read 31, so
  // the surplus item was dropped and not written over the last.
  for (int i = 0; i < 33; ++i) text += std::to_string(i) + ",";
  URLDecoder decoder(text.c_str());
  decoder.Decode(",");
  ASSERT_EQ(decoder.m_iNumItems, URLDecoder::kMaxItems);
  int last = 0;
  EXPECT_TRUE(decoder.GetItem(last, 31));
  EXPECT_EQ(last, 31);
}

// The caller's text may be a movie's constant or a shared string block: it stays as it was,
// whatever the items and however the decoder ends.
TEST_F(UrlCodecTest, TheCallersTextIsNeverWritten) {
  std::string many;
  // Forty items pass the limit of 32, so the text is also checked when decoding stops early.
  for (int i = 0; i < 40; ++i) many += "x,";
  for (const std::string& original : {std::string("a,,b,"), std::string(",x"), many}) {
    // A writable copy, so that a decoder cutting items in place would leave a visible change.
    std::vector<char> text(original.begin(), original.end());
    text.push_back('\0');
    {
      URLDecoder decoder(text.data());
      decoder.Decode(",");
      // The length is given explicitly: a zero written over a separator then shows as a difference
      // instead of ending the comparison.
      EXPECT_EQ(std::string(text.data(), original.size()), original) << "while the decoder lives";
    }
    // The size plus one takes in the ending zero as well.
    EXPECT_EQ(std::memcmp(text.data(), original.c_str(), original.size() + 1), 0) << original;
  }
}

TEST_F(UrlCodecTest, ItemsReadAsNumbersAndOutsideTheItemsAsNothing) {
  URLDecoder decoder("12,-3.5,word");
  decoder.Decode(",");
  // The starting values differ from what a failed read must store, so an output left untouched
  // shows up.
  int i = -1;
  float f = -1.0f;
  const char* text = nullptr;
  EXPECT_TRUE(decoder.GetItem(i, 0));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(decoder.GetItem(f, 1));
  EXPECT_FLOAT_EQ(f, -3.5f);
  // An item that is no number still exists, so the read succeeds and gives 0.
  EXPECT_TRUE(decoder.GetItem(i, 2));
  EXPECT_EQ(i, 0);
  // Past the last item the result is false, yet the output becomes an empty text and never stays
  // null.
  EXPECT_FALSE(decoder.GetItem(&text, 3));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(decoder.GetItem(i, -1));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(decoder.GetItem(f, 99));
  EXPECT_EQ(f, 0.0f);
}

TEST_F(UrlCodecTest, RepliesSeparateValuesAndVariables) {
  struct Case {
    const char* what;
    void (*build)(URLEncoder&);
    const char* text;
  };
  // The first value after a command or name follows "=", later values follow a comma, and later
  // names an ampersand. A null value reads "none", while a null name adds nothing at all.
  const Case cases[] = {
      {"a value first has no separator", [](URLEncoder& e) { e.AppendValue("a"); }, "a"},
      {"values after a command",
       [](URLEncoder& e) {
         e.SetCommand("cheats");
         e.AppendValue(3);
         e.AppendValue("god");
         e.AppendItem("ammo");
       },
       "cheats=3,god,ammo"},
      {"null value", [](URLEncoder& e) { e.AppendValue(static_cast<const char*>(nullptr)); }, "none"},
      {"two decimals", [](URLEncoder& e) { e.AppendValue(1.25f, 2); }, "1.25"},
      {"no decimals", [](URLEncoder& e) { e.AppendValue(2.5f, 0); }, "2"},
      {"a character",
       [](URLEncoder& e) {
         e.SetCommand("k");
         e.AppendValue('x');
         e.AppendValue('y');
       },
       "k=x,y"},
      {"names",
       [](URLEncoder& e) {
         e.AppendName("a");
         e.AppendValue(1);
         e.AppendName("b");
         e.AppendValue(2);
         e.AppendNameValue("c", "3");
         e.AppendNameValue("d", nullptr);
         e.AppendNameValue(nullptr, "x");
       },
       "a=1&b=2&c=3&d=none"},
      {"a first name-value has no ampersand", [](URLEncoder& e) { e.AppendNameValue("v", "1"); }, "v=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ample room: the longest reply here has 18 characters, so no append is dropped.
    URLEncoder encoder(64);
    c.build(encoder);
    EXPECT_EQ(Text(encoder), c.text);
  }
}

TEST_F(UrlCodecTest, AnAppendThatDoesNotFitIsDroppedWithItsMessage) {
  // The capacity counts the ending zero, so 8 bytes hold 7 characters. A dropped value leaves no
  // separator behind: "cd" follows the "=" directly.
  URLEncoder encoder(8);
  encoder.SetCommand("ab");        // "ab=" 3 + 1
  encoder.AppendValue("toolong");  // needs 7 + 1 more
  encoder.AppendValue("cd");       // "ab=cd" 5 + 1
  encoder.AppendValue('e');        // ",e" would make 7 + 1: fits
  encoder.AppendValue('f');        // does not
  encoder.AppendName(nullptr);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Vyx:URLEncoder : Not enough buffer allocated for toolong\n");
  EXPECT_EQ(lines[1], "Vyx:URLEncoder : Not enough buffer allocated for f\n");
  EXPECT_EQ(lines[2], "Vyx:URLEncoder: Trying to add NULL as name");
  // The length leaves out the ending zero.
  EXPECT_EQ(encoder.GetLength(), 7);
  EXPECT_EQ(Text(encoder), "ab=cd,e");
}

TEST_F(UrlCodecTest, TheBufferHasOneOwner) {
  URLEncoder first(32);
  first.AppendValue("kept");
  URLEncoder second(std::move(first));
  // After the move the first encoder owns nothing, so its destructor cannot free the buffer a
  // second time.
  EXPECT_EQ(first.GetURL(), nullptr);
  EXPECT_EQ(second.GetCapacity(), 32);
  EXPECT_EQ(Text(second), "kept");
  EXPECT_EQ(second.GetURL(), nullptr) << "handed over once";
  URLEncoder unused(16);
  unused.AppendValue(7);  // freed by its destructor: the fixture counts the blocks
}

}  // namespace
