// Item words are numbered in the order in which the movie fix-up walks the streams, so that a
// resolve followed by an unresolve (which writes running positions) leaves the bytes unchanged.

#include <gtest/gtest.h>

#include <functional>

#include "corelib/bytereader.h"
#include "writers/vyxactions.h"
#include "writers/vyxmovietext.h"

namespace {

using tools::VyxOperands;

uint32_t NumberedWord(const std::vector<uint8_t>& bytes, uint32_t at) {
  corelib::ByteReader r(bytes.data(), bytes.size());
  uint32_t v = 0;
  EXPECT_TRUE(r.Seek(at) && r.ReadBE(v)) << "word at " << at;
  return v;
}

class FixupWalk {
 public:
  explicit FixupWalk(const tools::VyxMovieImage& m) : m_image(m.image), m_constants(m.constants) {}

  // Visits every item word in fix-up order: characters by id from 0, timelines frame by frame
  // and item by item, clip actions in record order, button actions in order, bodies inline.
  void Movie(const std::function<void(uint32_t word)>& visit) {
    m_visit = visit;
    uint32_t main = NumberedWord(m_constants, 0x14);
    uint32_t count = NumberedWord(m_image, main + 0x14), table = NumberedWord(m_image, main + 0x18);
    for (uint32_t id = 0; id < count; ++id) {
      uint32_t at = NumberedWord(m_image, table + 4 * id);
      if (!at) continue;
      uint32_t type = NumberedWord(m_image, at);
      if (type == 9 || type == 5) Timeline(at + 8);
      if (type == 4) {
        for (uint32_t i = 0; i < NumberedWord(m_image, at + 0x34); ++i)
          Stream(NumberedWord(m_image, NumberedWord(m_image, at + 0x38) + 8 * i + 4));
      }
    }
  }

 private:
  void Timeline(uint32_t part) {
    uint32_t frames = NumberedWord(m_image, part), array = NumberedWord(m_image, part + 4);
    for (uint32_t f = 0; f < frames; ++f) {
      uint32_t items = NumberedWord(m_image, array + 8 * f + 4);
      for (uint32_t i = 0; i < NumberedWord(m_image, array + 8 * f); ++i) {
        uint32_t item = NumberedWord(m_image, items + 4 * i);
        uint32_t type = NumberedWord(m_image, item);
        if (type == 1) Stream(NumberedWord(m_image, item + 4));
        if (type == 8) Stream(NumberedWord(m_image, item + 8));
        uint32_t set = type == 3 ? NumberedWord(m_image, item + 4 + 0x38) : 0;
        for (uint32_t r = 0; set && r < NumberedWord(m_image, set); ++r)
          Stream(NumberedWord(m_image, NumberedWord(m_image, set + 4) + 12 * r + 8));
      }
    }
  }

  // The stream walk: only operand layouts, never block sizes, so bodies are walked inline.
  void Stream(uint32_t at) {
    for (;;) {
      ASSERT_LT(at, m_image.size());
      uint8_t code = m_image[at++];
      if (code == 0) return;
      const tools::VyxActionInfo* info = tools::VyxActionByCode(code);
      ASSERT_NE(info, nullptr) << "code " << int(code);
      auto aligned = [&](uint32_t size) { at = ((at + 3) & ~3u) + size; };
      switch (info->operands) {
        case VyxOperands::None:
          break;
        case VyxOperands::AlignedWord:
        case VyxOperands::AlignedText:
        case VyxOperands::AlignedBranch:
        case VyxOperands::With:
          aligned(4);
          break;
        case VyxOperands::AlignedTwoTexts:
          aligned(8);
          break;
        case VyxOperands::DefineFunction:
          aligned(24);
          break;
        case VyxOperands::DefineFunction2:
          aligned(28);
          break;
        case VyxOperands::Try:
          aligned(20);
          break;
        case VyxOperands::Byte:
        case VyxOperands::SignedByte:
          at += 1;
          break;
        case VyxOperands::Word:
        case VyxOperands::SignedWord:
          at += 2;
          break;
        case VyxOperands::Float:
        case VyxOperands::SignedDWord:
          at += 4;
          break;
        case VyxOperands::AlignedItems: {
          aligned(0);
          uint32_t count = NumberedWord(m_image, at), array = NumberedWord(m_image, at + 4);
          at += 8;
          for (uint32_t i = 0; i < count; ++i) m_visit(NumberedWord(m_image, array + 4 * i));
          break;
        }
      }
    }
  }

  const std::vector<uint8_t>& m_image;
  const std::vector<uint8_t>& m_constants;
  std::function<void(uint32_t)> m_visit;
};

TEST(ItemNumbering, FollowsTheFixupWalk) {
  // Written out of walk order on purpose: characters are walked by id, the main timeline first.
  const char* text = R"(
sprite 4 {
  frame
    place depth=1 char=2 {
      event 0x1 {
        Push "i11"
      }
    }
}
button 3 {
  action cond=0x8 {
    Push "i7"
  }
  action cond=0x4 {
    DefineFunction2 "f" regs=1 flags=0 () {
      DefineFunction "g" () {
        Push "i8"
      }
      Push "i9"
    }
    DefineDictionary "i10"
  }
}
sprite 2 {
  frame
    actions {
      Push "i6"
    }
}
frame
  actions {
    Push "i0", "i1"
  }
  place depth=1 char=2 {
    event 0x2 {
      Try r:1 {
        Push "i2"
      }
    }
    event 0x4 {
      With {
        Push "i3"
      }
    }
  }
frame
  init 2 {
    DefineFunction "h" ("a") {
      Push "i4"
    }
    Push "i5"
  }
)";
  tools::VyxMovieImage m;
  std::string error;
  ASSERT_TRUE(tools::BuildVyxMovieText(text, m, &error)) << error;
  uint32_t position = 0;
  std::vector<std::string> seen;
  auto items = NumberedWord(m.constants, 0x1c);
  FixupWalk(m).Movie([&](uint32_t word) {
    EXPECT_EQ(word, position) << "item word at walk position " << position;
    uint32_t text = NumberedWord(m.constants, items + 8 * word + 4);
    seen.push_back(reinterpret_cast<const char*>(m.constants.data()) + text);
    ++position;
  });
  ASSERT_EQ(position, 12u);
  for (uint32_t i = 0; i < position; ++i) EXPECT_EQ(seen[i], std::string("i").append(std::to_string(i)));
  // One constant-table entry per item: the table ends where the texts begin.
  EXPECT_EQ(NumberedWord(m.constants, items + 4), items + 8 * 12);
}

}  // namespace
