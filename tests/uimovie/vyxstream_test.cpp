// Action streams of assembled movies resolved in place and unresolved again; malformed streams
// refused with no byte changed.

#include <cstring>
#include <string>
#include <vector>

#include "../uimovie_asm/arenamovie.h"
#include "builtins.h"
#include "corelib/byteorder.h"
#include "corelib/memimage.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"
#include "writers/vyxmovietext.h"
#include "writers/vyxpatch.h"

namespace {

using vyxtest::VyxWorld;

// A failed build is only an EXPECT failure, since a function that returns a value cannot use
// ASSERT. The caller still gets the movie, perhaps half built, and the message shows the text that
// failed.
tools::VyxMovieImage BuildStream(const std::string& text) {
  tools::VyxMovieImage movie;
  std::string error;
  EXPECT_TRUE(tools::BuildVyxMovieText(text, movie, &error)) << error << "\n" << text;
  return movie;
}

// One frame whose actions are `actions`.
tools::VyxMovieImage BuildActions(const std::string& actions) {
  return BuildStream("frame\nactions {\n" + actions + "\n}\n");
}

// Walks the field names "stream0", "stream1" and so on until one is missing, so the offsets come
// in the order of their numbers and a gap would hide the streams after it.
std::vector<uint32_t> StreamOffsets(const tools::VyxMovieImage& movie) {
  std::vector<uint32_t> offsets;
  for (int n = 0;; ++n) {
    auto it = movie.fields.find("stream" + std::to_string(n));
    if (it == movie.fields.end()) break;
    offsets.push_back(it->second);
  }
  return offsets;
}

// Rounds up to a multiple of four, the boundary on which word operands lie: 0x41 gives 0x44, and
// 0x44 stays. The offset counts from the image's start, not the stream's.
uint32_t Aligned(uint32_t offset) { return (offset + 3u) & ~3u; }
// Reads a word as the file stores it, big-endian. It also suits the words that resolving leaves
// alone, such as a list's item count.
uint32_t StoredWord(const uint8_t* p) { return corelib::LoadBE<uint32_t>(p); }
// Reads a word that resolving has turned into a pointer, in the host's byte order. Using it on an
// unresolved word, or StoredWord on a resolved one, gives a wrong value on a little-endian host.
uint32_t HostWord(const uint8_t* p) {
  Ptr32<void> slot;
  std::memcpy(&slot, p, 4);
  return slot.raw();
}
// The slot has only 32 bits, so this gives back the right pointer only for memory at addresses
// below 4 GB.
template <class T>
T* HostPointer(const uint8_t* p) {
  return reinterpret_cast<T*>(uintptr_t(HostWord(p)));
}

// Places one movie at a time and keeps a copy of its image from before resolving, so a test can
// check that unresolving brings back the same bytes. A test that resolves values sets m_resolved
// itself after ResolveAll and clears it after UnresolveAll; TearDown relies on that flag.
class StreamTest : public VyxWorld {
 protected:
  // Places the movie in the arena and resolves every stream; false when one is refused.
  bool ResolveAll(const tools::VyxMovieImage& movie) {
    m_movie = std::make_unique<ArenaMovie>(movie);
    m_streams = StreamOffsets(movie);
    // Copied from the placed image before any stream is resolved; every later comparison with
    // Bytes() rests on this order.
    m_stored.assign(m_movie->image(), m_movie->image() + m_movie->imageSize());
    m_constFile = VyxConstFile{m_movie->constants(), uint32_t(m_movie->constantsSize())};
    // One counter runs through all the streams, so m_items is the total for the movie. It is
    // stored only when no stream is refused.
    int counter = 0;
    for (uint32_t stream : m_streams) {
      if (!VyxActionInterpreter::resolveStream(image() + stream, image(), size(), &m_constFile, &counter)) return false;
    }
    m_items = counter;
    return true;
  }
  bool UnresolveAll() {
    int counter = 0;
    for (uint32_t stream : m_streams) {
      if (!VyxActionInterpreter::unresolveStream(image() + stream, image(), size(), &counter)) return false;
    }
    // Unresolving counts the items again from zero; a different total means that some were missed
    // or visited twice.
    return counter == m_items;
  }
  void TearDown() override {
    // Whatever is still resolved gives its values back before the world goes.
    if (m_movie && m_resolved) UnresolveAll();
    m_movie.reset();
    VyxWorld::TearDown();
  }
  uint8_t* image() const { return m_movie->image(); }
  uint32_t size() const { return uint32_t(m_movie->imageSize()); }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(image(), image() + size()); }

  std::unique_ptr<ArenaMovie> m_movie;
  std::vector<uint32_t> m_streams;
  std::vector<uint8_t> m_stored;
  VyxConstFile m_constFile;
  int m_items = 0;
  // Set by hand in the tests, so that an ASSERT that leaves a test early still has its streams
  // unresolved by TearDown.
  bool m_resolved = false;
};

TEST_F(StreamTest, EndOnlyAndEmptyListStreams) {
  ASSERT_TRUE(ResolveAll(BuildActions("")));
  EXPECT_EQ(Bytes(), m_stored);
  EXPECT_EQ(m_items, 0);
  EXPECT_TRUE(UnresolveAll());
  EXPECT_EQ(Bytes(), m_stored);

  ASSERT_TRUE(ResolveAll(BuildActions("Push")));
  // The stream starts with the Push code byte. Its operand is the next aligned offset and has two
  // words: the item count, then the offset of the item array.
  const uint32_t list = Aligned(m_streams[0] + 1);
  EXPECT_EQ(StoredWord(image() + list), 0u);
  // Taken from the stored copy, because the word in the image has already become a host address.
  const uint32_t array = StoredWord(m_stored.data() + list + 4);
  // Only the four bytes of the array pointer may differ, even though the list is empty.
  for (uint32_t i = 0; i < size(); ++i) {
    if (i < list + 4 || i >= list + 8) {
      EXPECT_EQ(image()[i], m_stored[i]) << i;
    }
  }
  // An array offset of zero stays null instead of becoming the address of the image's start.
  EXPECT_EQ(HostWord(image() + list + 4), array ? uint32_t(uintptr_t(image()) + array) : 0u);
  EXPECT_TRUE(UnresolveAll());
  EXPECT_EQ(Bytes(), m_stored);
}

TEST_F(StreamTest, ResolveThenUnresolveRestoresEveryByte) {
  const std::string actions = R"(DefineDictionary "a", "b"
Push "hello", 1, 2.5, true, false, undefined, r:3, pool:2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, "hello"
PushByte -3
PushFloat 0.5
PushWord 300
PushDWord -70000
PushString "text"
GetUrl "FSCommand:quit", none
GotoLabel "label"
top:
StoreRegister 1
With {
  Stop
  PushStringGetVar "inside"
}
Try "caught" {
  Play
} catch {
  Stop
} finally {
  Pop
}
Try r:5 {
  Play
} catch {
  Stop
}
DefineFunction "outer" ("p", "q") {
  PushStringGetMember "m"
  DefineFunction "inner" () {
    PushString "innerText"
    Return
  }
  DefineFunction2 "second" regs=3 flags=0 (r:1 "x", r:0 "y") {
    Push "z"
    Return
  }
}
BranchIfFalse top
BranchAlways done
Stop
done:
Stop)";
  ASSERT_TRUE(ResolveAll(BuildActions(actions)));
  m_resolved = true;
  // Two dictionary entries, twenty items in the long Push and the one "z" in the innermost
  // function. Operands of actions such as PushString and PushByte are not counted.
  EXPECT_EQ(m_items, 2 + 20 + 1);
  // Without this, a resolve that did nothing would also pass the byte comparison at the end.
  EXPECT_NE(Bytes(), m_stored);

  // The Push list: interned strings (one value for the text twice), counted numbers.
  const uint32_t stream = m_streams[0];
  const uint32_t dictionary = Aligned(stream + 1);
  // The dictionary's operand is two words, so the Push code lies at dictionary + 8, which is
  // already aligned; the added 1 steps over that code byte.
  const uint32_t push = Aligned(dictionary + 8) + 1;
  ASSERT_EQ(image()[dictionary + 8], 0x96);
  const uint32_t list = Aligned(push);
  ASSERT_EQ(StoredWord(image() + list), 20u);
  auto* items = HostPointer<uint8_t>(image() + list + 4);
  // Each entry of the resolved array is a four-byte slot that holds the address of a value.
  auto item = [&](int i) { return HostPointer<VyxValue>(items + 4 * i); };
  ASSERT_EQ(item(0)->getVtblIndex(), kVyxTypeString);
  EXPECT_STREQ(static_cast<VyxString*>(item(0))->m_string.c_str(), "hello");
  EXPECT_EQ(item(19), item(0));
  // The value is shared, but each of the two list entries counts as a root of its own, so both
  // must be given back before the text can go.
  EXPECT_EQ(item(0)->getGCRoot(), 2u) << "two pool users";
  EXPECT_EQ(static_cast<VyxInteger*>(item(1))->GetValue(), 1);
  EXPECT_EQ(item(1)->getRefCount(), 1u);
  EXPECT_EQ(static_cast<VyxFloat*>(item(2))->GetValue(), 2.5f);
  EXPECT_EQ(static_cast<VyxBoolean*>(item(3))->GetValue(), 1);
  EXPECT_EQ(static_cast<VyxBoolean*>(item(4))->GetValue(), 0);
  EXPECT_EQ(item(5), gpUndefinedValue);
  EXPECT_EQ(static_cast<VyxRegister*>(item(6))->m_number, 3u);
  EXPECT_EQ(static_cast<VyxLookup*>(item(7))->m_number, 2u);

  // A collection keeps what the lists hold.
  VyxGC::CleanUnreachable();
  // Entry 8 holds 7, so entry 18 holds 17. Nothing but the list refers to this number, so it is
  // still there only if the list's reference counts.
  EXPECT_EQ(static_cast<VyxInteger*>(item(18))->GetValue(), 17);

  ASSERT_TRUE(UnresolveAll());
  m_resolved = false;
  EXPECT_EQ(Bytes(), m_stored);
}

TEST_F(StreamTest, RegisterCatchWordAndWithEnd) {
  ASSERT_TRUE(ResolveAll(BuildActions("Try r:5 {\n Play\n} catch {\n Stop\n}\nWith {\n Stop\n}")));
  m_resolved = true;
  const uint32_t record = Aligned(m_streams[0] + 1);
  // With a register as the catch target, this word is not a text offset, so resolving must leave
  // its bytes as they are.
  EXPECT_EQ(std::memcmp(image() + record + 16, m_stored.data() + record + 16, 4), 0);
  EXPECT_EQ(image()[record + 12] & 0x04, 0x04);
  // The Try record takes 20 bytes, and its two bodies, Play and Stop, take one byte each, so the
  // With code comes right after them.
  const uint32_t with = record + 20 + 2;
  ASSERT_EQ(image()[with], 0x94);
  const uint32_t word = Aligned(with + 1);
  // The stored length becomes the address of the block's end: the block starts after the word, at
  // word + 4, and its single Stop adds 1.
  EXPECT_EQ(HostWord(image() + word), uint32_t(uintptr_t(image()) + word + 4 + 1));
  ASSERT_TRUE(UnresolveAll());
  m_resolved = false;
  EXPECT_EQ(Bytes(), m_stored);
}

TEST_F(StreamTest, OneTextInTwoStreamsIsOneValue) {
  ASSERT_TRUE(
      ResolveAll(BuildStream("frame\nactions {\n Push \"shared\"\n}\nframe\nactions {\n Push 1, \"shared\"\n}\n")));
  m_resolved = true;
  ASSERT_EQ(m_streams.size(), 2u);
  auto firstItem = [&](uint32_t stream, int i) {
    const uint32_t list = Aligned(stream + 1);
    return HostPointer<VyxValue>(HostPointer<uint8_t>(image() + list + 4) + 4 * i);
  };
  EXPECT_EQ(firstItem(m_streams[0], 0), firstItem(m_streams[1], 1));
  // One item from the first stream and two from the second: the count is of list entries, so the
  // shared text counts twice.
  EXPECT_EQ(m_items, 3);
}

TEST_F(StreamTest, NestedDefineFunctionIsResolvedWithItsBody) {
  ASSERT_TRUE(ResolveAll(BuildActions(
      "DefineFunction \"outer\" () {\n DefineFunction \"inner\" (\"a\") {\n  PushString \"deep\"\n }\n}")));
  m_resolved = true;
  const uint32_t outer = Aligned(m_streams[0] + 1);
  EXPECT_STREQ(HostPointer<char>(image() + outer), "outer");
  // The function record is 24 bytes long and its body follows at once, so the inner DefineFunction
  // code is the first byte after it.
  const uint32_t innerCode = outer + 24;
  ASSERT_EQ(image()[innerCode], 0x9B);
  const uint32_t inner = Aligned(innerCode + 1);
  EXPECT_STREQ(HostPointer<char>(image() + inner), "inner");
  // Two steps: the word at + 8 leads to the parameter array, whose first word leads to the name.
  EXPECT_STREQ(HostPointer<char>(HostPointer<uint8_t>(image() + inner + 8)), "a");
  const uint32_t push = inner + 24;
  ASSERT_EQ(image()[push], 0xA1);
  EXPECT_STREQ(HostPointer<char>(image() + Aligned(push + 1)), "deep");
  // Resolving leaves the pool marks; unresolving writes them back.
  EXPECT_EQ(StoredWord(image() + inner + 16), 0x98765432u);
  EXPECT_EQ(StoredWord(image() + inner + 20), 0x12345678u);
  // Cleared on purpose, so that the byte comparison below passes only if unresolving really writes
  // both marks.
  corelib::StoreBE<uint32_t>(image() + inner + 16, 0);
  corelib::StoreBE<uint32_t>(image() + inner + 20, 0);
  ASSERT_TRUE(UnresolveAll());
  m_resolved = false;
  EXPECT_EQ(Bytes(), m_stored);
}

TEST_F(StreamTest, MalformedStreamsAreRefusedWhole) {
  struct Case {
    const char* name;
    std::string actions;
    // Damages the built movie; `stream` is the stream's offset in the image.
    void (*damage)(tools::VyxMovieImage& movie, uint32_t stream);
  };
  // Each case starts with a Push whose first item was good before the damage, so a resolver that
  // wrote as it went would leave a trace. The offsets follow from that Push: with the stream at
  // 0x40, the list is at 0x44, the next code at 0x4C and that action's aligned operand at 0x50.
  const Case cases[] = {
      {"truncated operand", "Push 1\nPushDWord 5",
       [](tools::VyxMovieImage& m, uint32_t s) { tools::TruncateVyx(m.image, Aligned(s + 1) + 8 + 3); }},
      {"text running off the image", "Push 1\nPushString \"abcdef\"",
       [](tools::VyxMovieImage& m, uint32_t s) {
         const uint32_t text = StoredWord(m.image.data() + Aligned(Aligned(s + 1) + 8 + 1));
         // Keeps "abc" and cuts off the rest with the terminator, so the text starts inside the
         // image but never ends there.
         tools::TruncateVyx(m.image, text + 3);
       }},
      {"text pointer past the image", "Push 1\nPushString \"abc\"",
       [](tools::VyxMovieImage& m, uint32_t s) {
         tools::PatchVyxWord(m.image, Aligned(Aligned(s + 1) + 8 + 1), uint32_t(m.image.size() + 16));
       }},
      {"with end past its stream", "Push 1\nWith {\n Stop\n}",
       [](tools::VyxMovieImage& m, uint32_t s) {
         tools::PatchVyxWord(m.image, Aligned(Aligned(s + 1) + 8 + 1), 0x100);
       }},
      {"with end past its function body", "Push 1\nDefineFunction none () {\n With {\n  Stop\n }\n}\nStop",
       [](tools::VyxMovieImage& m, uint32_t s) {
         const uint32_t record = Aligned(Aligned(s + 1) + 8 + 1);
         // The With block holds one byte. A length of 2 also takes in the Stop after the function,
         // which is still inside the stream, so only a check against the enclosing body can refuse
         // it.
         tools::PatchVyxWord(m.image, Aligned(record + 24 + 1), 2);
       }},
      {"body past the image", "Push 1\nDefineFunction none () {\n Stop\n}",
       [](tools::VyxMovieImage& m, uint32_t s) {
         // The word at + 12 is the body's length. This is the largest signed 32-bit value, so
         // adding it to the body's offset overflows a signed sum.
         tools::PatchVyxWord(m.image, Aligned(Aligned(s + 1) + 8 + 1) + 12, 0x7fffffff);
       }},
      {"branch into an operand", "Push 1\nPushDWord 7\nBranchAlways 0",
       [](tools::VyxMovieImage& m, uint32_t s) {
         const uint32_t dword = Aligned(s + 1) + 8;
         const uint32_t word = Aligned(dword + 5 + 1);
         // A branch counts from the end of its own word. With PushDWord at 0x4C, its operand
         // starts at 0x4D and the branch word is at 0x54, so the distance is 0x4D - 0x58 = -11.
         tools::PatchVyxWord(m.image, word, uint32_t(int32_t(dword + 1) - int32_t(word + 4)));
       }},
      {"branch out of the stream", "Push 1\nBranchAlways 0",
       [](tools::VyxMovieImage& m, uint32_t s) {
         tools::PatchVyxWord(m.image, Aligned(Aligned(s + 1) + 8 + 1), 0x10000);
       }},
      {"branch before the image", "Push 1\nBranchAlways 0",
       [](tools::VyxMovieImage& m, uint32_t s) {
         // Read as signed, this is the most negative distance, which puts the target before the
         // image's first byte.
         tools::PatchVyxWord(m.image, Aligned(Aligned(s + 1) + 8 + 1), 0x80000000);
       }},
      {"unknown code", "Push 1\n.byte 0x02", [](tools::VyxMovieImage&, uint32_t) {}},
      {"code past the table", "Push 1\n.byte 0xC0", [](tools::VyxMovieImage&, uint32_t) {}},
      {"end inside a function body", "Push 1\nDefineFunction none () {\n .byte 0x00\n}",
       [](tools::VyxMovieImage&, uint32_t) {}},
      {"index past the table", "Push 1, 2",
       [](tools::VyxMovieImage& m, uint32_t s) {
         const uint32_t array = StoredWord(m.image.data() + Aligned(s + 1) + 4);
         // Before resolving, the array holds four-byte indexes into the constant table; this
         // replaces the second item's index.
         tools::PatchVyxWord(m.image, array + 4, 0x00ffffff);
       }},
      {"bad item type", "Push 1, 2",
       [](tools::VyxMovieImage& m, uint32_t) { tools::PatchVyxField(m, "const.items", 8, 2); }},
      {"item array past the image", "Push 1, 2",
       [](tools::VyxMovieImage& m, uint32_t s) { tools::PatchVyxWord(m.image, Aligned(s + 1), 0x40000000); }},
      {"item array inside the stream", "Push 1, 2\nStop\nStop\nStop\nStop\nStop\nStop\nStop\nStop",
       [](tools::VyxMovieImage& m, uint32_t s) { tools::PatchVyxWord(m.image, Aligned(s + 1) + 4, s + 8); }},
      {"text without an end in the constant table", "Push \"x\", 2",
       [](tools::VyxMovieImage& m, uint32_t) {
         // Moves the first item's text offset to one past the last byte of the constants, where no
         // terminator can be found.
         tools::PatchVyxField(m, "const.items", 4, uint32_t(m.constants.size()));
       }},
  };
  for (const Case& c : cases) {
    tools::VyxMovieImage movie = BuildActions(c.actions);
    const uint32_t stream = movie.fields.at("stream0");
    const std::vector<uint8_t> sound = movie.image;
    const std::vector<uint8_t> soundConstants = movie.constants;
    c.damage(movie, stream);
    // Cases whose text is malformed from the start have a damage step that does nothing, and so no
    // good form to check first. For the others, this shows that the damage is what causes the
    // refusal.
    if (movie.image != sound || movie.constants != soundConstants) {
      // The movie before the damage resolves.
      ArenaMovie whole(BuildActions(c.actions));
      const VyxConstFile file{whole.constants(), uint32_t(whole.constantsSize())};
      int counter = 0;
      EXPECT_TRUE(VyxActionInterpreter::resolveStream(whole.image() + stream, whole.image(),
                                                      uint32_t(whole.imageSize()), &file, &counter))
          << c.name;
      counter = 0;
      // Gives back what the good copy holds before its image goes out of scope.
      EXPECT_TRUE(VyxActionInterpreter::unresolveStream(whole.image() + stream, whole.image(),
                                                        uint32_t(whole.imageSize()), &counter));
    }
    ArenaMovie placed(movie);
    const std::vector<uint8_t> before(placed.image(), placed.image() + placed.imageSize());
    const std::vector<uint8_t> constants(placed.constants(), placed.constants() + placed.constantsSize());
    const VyxConstFile file{placed.constants(), uint32_t(placed.constantsSize())};
    // Starts away from zero, so a refusal that resets the counter is noticed as well as one that
    // adds to it.
    int counter = 5;
    EXPECT_FALSE(VyxActionInterpreter::resolveStream(placed.image() + stream, placed.image(),
                                                     uint32_t(placed.imageSize()), &file, &counter))
        << c.name;
    EXPECT_EQ(counter, 5) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(placed.image(), placed.image() + placed.imageSize()), before) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(placed.constants(), placed.constants() + placed.constantsSize()), constants)
        << c.name;
  }
  Drain();
}

TEST_F(StreamTest, HandlerTable) {
  int withHandler = 0;
  int actions = 0;
  for (int code = 0; code < VyxActionInterpreter::kCodeCount; ++code) {
    const bool handled = VyxActionInterpreter::sGlobalTable[code] != nullptr;
    withHandler += handled;
    if (handled) {
      // Checks one direction only: a code with a handler is an action code. Together with the
      // equal totals below, it follows that the two sets are the same.
      EXPECT_TRUE(VyxActionInterpreter::IsActionCode(uint8_t(code))) << code;
    }
    actions += VyxActionInterpreter::IsActionCode(uint8_t(code));
  }
  // Every action of the stream format has its handler.
  EXPECT_EQ(withHandler, 131);
  EXPECT_EQ(actions, 131);
  for (uint8_t code : {0x2D, 0x68, 0x89, 0x8D, 0x01, 0xA8, 0xB9})
    EXPECT_FALSE(VyxActionInterpreter::IsActionCode(code));
}

}  // namespace
