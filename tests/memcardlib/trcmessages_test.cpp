// The requirement messages: option lists, parameters and their types, slot letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trc_game.h"

namespace {

using namespace Vantmc;
using memcardtest::TrcTest;
using memcardtest::U16;
using memcardtest::W;
using memcardtest::WideText;

// Checks what a requirement message carries, without playing a whole operation. The fixture tests
// either set options on a message directly or post one through the library and read it back from
// the task message; the plain tests call static helpers that need no library instance. The
// fixture's text callback turns a string id into a text such as "M17:A|Title|2|9|||", so comparing
// texts also proves which id and parameters were used. OptionIds collects the listed ids, at most
// four; the option count can be larger, so the tests that care compare it separately.
std::vector<int> OptionIds(const GCMessage& m) {
  const auto& trc = m.detailInfo.trcInfo;
  const int ids[4] = {trc.option1StringID, trc.option2StringID, trc.option3StringID, trc.option4StringID};
  return std::vector<int>(ids, ids + std::min(trc.numOptions, 4));
}

// The mask says which options are offered, not their order: yes and no come out as {11, 10}. The
// task matters too, since the manage option (6) is listed for the start check but dropped for a
// save. A plain format request puts 7 before continue, while the format confirmation puts it last.
TEST_F(TrcTest, OptionsAreListedInTheirFixedOrder) {
  const struct {
    int options;
    TaskID task;
    std::vector<int> ids;
    int count;
  } cases[] = {
      {IO_RETRY | IO_CONTINUE | IO_MANAGE, TID_TRC_SAVEFILE, {3, 4}, 2},
      {IO_RETRY | IO_CONTINUE | IO_MANAGE, TID_TRC_STARTGAME, {3, 4, 6}, 3},
      {IO_YES | IO_NO, TID_TRC_SAVEFILE, {11, 10}, 2},
      {IO_RETRY | IO_FORMAT | IO_CONTINUE, TID_TRC_LOADFILE, {3, 7, 4}, 3},
      {IO_RETRY | IO_CONTINUE | IO_FORMAT_CONFIRM, TID_TRC_LOADFILE, {3, 4, 7}, 3},
      {IO_RETRY | IO_CONTINUE | IO_DELETE, TID_TRC_DELETEFILE, {3, 4, 8}, 3},
      {IO_A_BUTTON, TID_TRC_LOADFILE, {12}, 1},
      {IO_NONE, TID_TRC_LOADFILE, {}, 0},
      // More than four: the count says so, the first four are listed.
      {IO_RETRY | IO_FORMAT | IO_CONTINUE | IO_OVERWRITE | IO_MANAGE | IO_DELETE, TID_TRC_STARTGAME, {3, 7, 4, 9}, 6},
  };
  for (const auto& c : cases) {
    // A new message for each row, so a slot that must be empty cannot hold a text from the row
    // before.
    GCMessage m;
    m.detailInfo.trcInfo.stringID = 13;
    m.LC_SetOptions(c.options, c.task, "");
    EXPECT_EQ(m.detailInfo.trcInfo.numOptions, c.count) << c.options;
    EXPECT_EQ(OptionIds(m), c.ids) << c.options;
    const uint16_t* texts[4] = {m.detailInfo.trcInfo.pOption1String, m.detailInfo.trcInfo.pOption2String,
                                m.detailInfo.trcInfo.pOption3String, m.detailInfo.trcInfo.pOption4String};
    // All four slots are compared, also those past the listed ids. WideText turns a null pointer
    // into an empty text, so an unused slot may be either null or empty.
    for (size_t i = 0; i < 4; ++i) {
      const std::u16string expected =
          i < c.ids.size() ? U16(std::string("O").append(std::to_string(c.ids[i])).c_str()) : u"";
      EXPECT_EQ(WideText(texts[i]), expected) << c.options << " option " << i + 1;
    }
  }
}

TEST_F(TrcTest, EachMessageCarriesItsParametersAndOptions) {
  // Texts and numbers both travel as intptr_t with nothing to tell them apart, so the library has
  // to know for each string id which parameters are pointers. Row 18 mixes both and must read
  // "A|Title|1|4|Type|1|5".
  const intptr_t a = intptr_t(GCMessage::LcGetSlotString(0));
  const intptr_t title = intptr_t(W(u"Title"));
  const intptr_t type = intptr_t(W(u"Type"));
  const intptr_t content = intptr_t(W(u"Content"));
  const std::vector<int> retryContinue = {3, 4};
  const struct {
    int id;
    TaskID task;
    std::vector<intptr_t> params;
    int numParams;
    std::u16string text;
    std::vector<int> options;
  } cases[] = {
      {13, TID_TRC_LOADFILE, {a}, 1, u"M13:A||||||", retryContinue},
      {14, TID_TRC_LOADFILE, {a}, 1, u"M14:A||||||", retryContinue},
      {15, TID_TRC_LOADFILE, {a}, 1, u"M15:A||||||", {3, 7, 4}},
      {16, TID_TRC_LOADFILE, {a}, 1, u"M16:A||||||", retryContinue},
      {17, TID_TRC_STARTGAME, {a, title, 2, 9}, 4, u"M17:A|Title|2|9|||", {3, 4, 6}},
      {17, TID_TRC_SAVEFILE, {a, title, 1, 4}, 4, u"M17:A|Title|1|4|||", retryContinue},
      {18, TID_TRC_SAVEFILE, {a, title, 1, 4, type, 1, 5}, 7, u"M18:A|Title|1|4|Type|1|5", retryContinue},
      {19, TID_TRC_STARTGAME, {a, title}, 2, u"M19:A|Title|||||", {3, 4, 6}},
      {20, TID_TRC_SAVEFILE, {title, type, content, a}, 4, u"M20:Title|Type|Content|A|||", {11, 10}},
      {21, TID_TRC_SAVEFILE, {a}, 1, u"M21:A||||||", {12}},
      {22, TID_TRC_SAVEFILE, {a}, 1, u"M22:A||||||", {}},
      {23, TID_TRC_SAVEFILE, {a}, 1, u"M23:A||||||", retryContinue},
      {24, TID_TRC_LOADFILE, {title, content, a}, 3, u"M24:Title|Content|A||||", {3, 4, 8}},
      {25, TID_TRC_LOADFILE, {a}, 1, u"M25:A||||||", {12}},
      {26, TID_TRC_LOADFILE, {a}, 1, u"M26:A||||||", {}},
      {27, TID_TRC_LOADFILE, {a}, 1, u"M27:A||||||", retryContinue},
      {28, TID_TRC_LOADFILE, {}, 0, u"M28:||||||", {3, 4, 7}},
      {29, TID_TRC_LOADFILE, {a}, 1, u"M29:A||||||", {}},
      {30, TID_TRC_DELETEFILE, {}, 0, u"M30:||||||", {3, 4, 8}},
      {31, TID_TRC_DELETEFILE, {a}, 1, u"M31:A||||||", {}},
      {32, TID_TRC_DELETEFILE, {a}, 1, u"M32:A||||||", retryContinue},
  };
  for (const auto& c : cases) {
    // Plants an old answer before posting. A question must clear it to UMSG_NONE, or it would
    // count as the reply; a progress text must leave it as UMSG_OPTION1.
    GCInterface::SetUserMessage(UMSG_OPTION1);
    std::initializer_list<intptr_t> none{};
    // An initializer list has a length fixed in the source, so each parameter count needs its own
    // call. The default branch reads seven values; a new row with five or six needs its own case.
    switch (c.params.size()) {
      case 0:
        lib->PostTrcMessage(c.task, c.id, none);
        break;
      case 1:
        lib->PostTrcMessage(c.task, c.id, {c.params[0]});
        break;
      case 2:
        lib->PostTrcMessage(c.task, c.id, {c.params[0], c.params[1]});
        break;
      case 3:
        lib->PostTrcMessage(c.task, c.id, {c.params[0], c.params[1], c.params[2]});
        break;
      case 4:
        lib->PostTrcMessage(c.task, c.id, {c.params[0], c.params[1], c.params[2], c.params[3]});
        break;
      default:
        lib->PostTrcMessage(
            c.task, c.id, {c.params[0], c.params[1], c.params[2], c.params[3], c.params[4], c.params[5], c.params[6]});
    }
    // Read straight from the task state instead of through GetMessage, so the checks see the
    // message exactly as it was posted.
    const GCMessage& m = GCInterface::GetTaskMessage();
    EXPECT_EQ(m.message, LMSG_TRC);
    EXPECT_EQ(m.status, CS_OK);
    EXPECT_EQ(m.detailInfo.trcInfo.stringID, c.id);
    EXPECT_EQ(m.mNumLcParams, c.numParams) << c.id;
    EXPECT_EQ(WideText(m.detailInfo.trcInfo.pString), c.text) << c.id;
    EXPECT_EQ(OptionIds(m), c.options) << c.id;
    // A question waits for an answer given after it; a progress text keeps the timer running.
    const bool progress = c.id == 22 || c.id == 26 || c.id == 29 || c.id == 31;
    EXPECT_EQ(GCInterface::GetUserMessage(), progress ? UMSG_OPTION1 : UMSG_NONE) << c.id;
    EXPECT_EQ(lib->GetMessageTimer().mActive.load(), progress) << c.id;
    // Undoes the row's effects: the timer that progress text 22 leaves running must not still be
    // active when the next row checks that question 23 has none.
    lib->GetMessageTimer().Stop();
    GCInterface::GetTaskMessage().Clear();
  }
}

// Slot 7 stands for any number other than 1: there is no error result, the letter just falls back
// to A.
TEST(TrcSlotLetter, BForSlotOneAForEveryOther) {
  EXPECT_EQ(WideText(GCMessage::LcGetSlotString(0)), u"A");
  EXPECT_EQ(WideText(GCMessage::LcGetSlotString(1)), u"B");
  EXPECT_EQ(WideText(GCMessage::LcGetSlotString(7)), u"A");
}

// Even a one-letter name must give a copy name of more than eight characters, so a copy cannot be
// mistaken for a profile of up to eight: "A.partial" has nine, "A.complete" ten.
TEST(TrcSaveCopyNames, LongerThanAProfileNameAndOnlyForPlainNames) {
  char name[kCardFileNameSize];
  ASSERT_TRUE(GCInterface::SaveCopyName("A", GCInterface::SaveCopy::kPartial, name));
  EXPECT_GT(std::strlen(name), 8u);
  ASSERT_TRUE(GCInterface::SaveCopyName("A", GCInterface::SaveCopy::kComplete, name));
  EXPECT_GT(std::strlen(name), 8u);
  // A second buffer keeps the partial name while the complete one is built, since the two must
  // differ for the same save.
  char partial[kCardFileNameSize];
  ASSERT_TRUE(GCInterface::SaveCopyName("PLAYER01", GCInterface::SaveCopy::kPartial, partial));
  ASSERT_TRUE(GCInterface::SaveCopyName("PLAYER01", GCInterface::SaveCopy::kComplete, name));
  EXPECT_STRNE(partial, name);
  // Refused names return false: empty, null, or holding a wildcard, which would make the copy's
  // name a pattern instead of one file.
  EXPECT_FALSE(GCInterface::SaveCopyName("", GCInterface::SaveCopy::kPartial, name));
  EXPECT_FALSE(GCInterface::SaveCopyName(nullptr, GCInterface::SaveCopy::kPartial, name));
  EXPECT_FALSE(GCInterface::SaveCopyName("PRO*", GCInterface::SaveCopy::kPartial, name));
  EXPECT_FALSE(GCInterface::SaveCopyName("PRO?1", GCInterface::SaveCopy::kComplete, name));
  // A plain name refused only for its length: 25 characters plus the nine of ".complete" make 34.
  EXPECT_FALSE(GCInterface::SaveCopyName("A123456789012345678901234", GCInterface::SaveCopy::kComplete, name));
}

}  // namespace
