// Gag actions made from a written property block by the "Action" creation callback, run by a
// gag actor: each kind reaches its service and holds or lets the gag go on as it should.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/gagactor.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/scriptedgag.h"
#include "corelib/crc32.h"
#include "game_logic/slowqrv.h"
#include "sound/soundman.h"
#include "tests/ai_script/fixture.h"
#include "tests/ai_script_gags/gagfields.h"
#include "tools/testing/records/sound.h"
#include "writers/propertyblock.h"

namespace {

// Writes a small level of gags into memory, loads it as property data and plays the gags with a
// bare actor to see what each action does. ActionsLevel makes the block, the fixture loads it
// before each test, and a test starts a gag at a chosen index, then reads the outcome from
// GroupListener, the sound records and the counters in Actor. A gag runs on inside the call that
// wakes it, so one message or sound end can carry out several actions before the next check.
// Loaded gags and the slow-motion scalar are global and have to be put back.
constexpr uint32_t kGroup = 7, kHello = 0x1234, kGo = 0x99, kAlias = 0x55;

// Hears every message to group 7.
class GroupListener : public IEventReceiver {
 public:
  GroupListener() { EventReceivers::Add(*this); }
  ~GroupListener() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent& e) override { heard.push_back(e.GetUID()); }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return kGroup; }
  std::vector<uint32_t> heard;
};

class Actor : public IGagActor {
 public:
  void StopGag() override {
    ++stopped;
    EndGag();
    KillAllRegistered();
  }
  void GagComplete() override { ++completed; }
  IEventReceiver* GetEventReceiver() override { return nullptr; }
  void GetPosition(CVector3& out) override { out = CVector3(0.0f, 0.0f, 0.0f); }
  void GetMatrix(CMatrix& out) override { out = CMatrix(); }
  // Only notes the delay and starts no timer, so a gag that reaches a real wait stays there until
  // the test calls NextAction itself.
  void NextActionDelayed(float frames) override { delay = frames; }
  int stopped = 0, completed = 0;
  float delay = 0.0f;
};

std::vector<uint8_t> ActionsLevel() {
  tools::PropertyBlockWriter w;
  w.AddClass({"ActionBase", "", {{kGagName, kTypeString, 0}, {kGagIndex, kTypeInt, 4}}});
  auto kind = [&](const char* name, std::vector<tools::PropFieldDef> fields) {
    // Each kind derives from ActionBase, whose gag name and index fill bytes 0 to 7; that is why
    // the kinds' own fields start at offset 8.
    w.AddClass({name, "ActionBase", std::move(fields)});
  };
  kind("Action_Message", {{int32_t(0xac016bc1), kTypeList, 8}, {int32_t(0x22747cc0), kTypeList, 12}});
  kind("Action_PlaySound", {{int32_t(0xe16c6b94), kTypeInt, 8},
                            {int32_t(0x15f9dacf), kTypeInt, 12},
                            {int32_t(0x962c25ef), kTypeString, 16}});
  kind("Action_WaitForMessage", {{int32_t(0xac016bc1), kTypeList, 8}, {int32_t(0x790009e3), kTypeInt, 12}});
  kind("Action_Wait", {{int32_t(0xe06b307a), kTypeInt, 8}});
  kind("Action_SlowQRV", {{int32_t(0xe5f03eb3), kTypeInt, 8}});
  kind("Action_GoToScriptedGag", {{int32_t(0xa4458b81), kTypeString, 8}});
  kind("Action_Return", {});
  kind("Action_CreateParticle", {{int32_t(0xaf52fdb7), kTypeString, 8}});
  kind("Action_Bogus", {});
  uint32_t main = w.String("main"), second = w.String("second"), third = w.String("third");
  auto rec = [&](const char* cls, uint32_t gag, uint32_t index, std::vector<uint32_t> words,
                 std::vector<tools::PropRecordDef::List> lists = {}) {
    tools::PropRecordDef r{"a", cls};
    r.words = {gag, index};
    r.words.insert(r.words.end(), words.begin(), words.end());
    // Callers count list words from the first word after the gag name and index, so two are added
    // here. In Action_Message the list given as word 1 becomes word 3, which is byte 12, the
    // offset of its second list field.
    for (auto& l : lists) l.wordIndex += 2;
    r.lists = lists;
    w.AddRecord(r);
  };
  rec("Action_Message", main, 0, {0, 0}, {{0, {kGroup}}, {1, {kHello}}});
  rec("Action_PlaySound", main, 1, {kAlias, 1, w.String("snd")});
  rec("Action_WaitForMessage", main, 3, {0, kGo}, {{0, {kGroup}}});
  rec("Action_Wait", main, 4, {F(0.0f)});  // no wait: goes on at once
  rec("Action_SlowQRV", main, 5, {F(0.5f)});
  rec("Action_Bogus", main, 6, {});  // no such kind: nothing filed
  rec("Action_GoToScriptedGag", main, 8, {second});
  rec("Action_Return", second, 0, {});
  // Sits behind the return at index 0, so 0x777 must not be heard when the first gag jumps here;
  // the listener's final list in the test shows that.
  rec("Action_Message", second, 1, {0, 0}, {{0, {kGroup}}, {1, {0x777}}});
  rec("Action_Wait", second, 2, {F(2.0f)});
  rec("Action_PlaySound", third, 0, {0, 1, w.String("snd")});  // alias 0 cannot start
  rec("Action_Message", third, 1, {0, 0}, {{0, {kGroup}}, {1, {0x888}}});
  rec("Action_CreateParticle", third, 2, {w.String("fx/none.pfx")});  // cannot be made: not registered
  return w.Build();
}

class GagActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The creation callback and the gag actions are set up before the load, because the actions
    // are made from the records as the block loads.
    PropertyCreationCallbackObject::InitClass();
    CScriptedGag::InitGagActions();
    ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, false));
    records::sound::LoadAliases({kAlias});
  }
  void TearDown() override {
    CScriptedGag::ShutdownGagActions();
    FreePropertyMemory();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
  }
  ArenaBlock m_block{ActionsLevel()};
};

TEST_F(GagActions, RecordsBecomeActionsFiledUnderTheirGags) {
  CScriptedGag* main = CScriptedGag::FindGag(Qel::CRC32::CalcString("main"));
  ASSERT_NE(main, nullptr);
  std::vector<int> indices;
  for (const auto& e : main->GetActions()) indices.push_back(e.first);
  // Gaps in the numbering are kept: 2 and 7 were not written, and 6 is missing because its kind is
  // unknown.
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 3, 4, 5, 8}));
  EXPECT_TRUE(CScriptedGag::IsValidGag(Qel::CRC32::CalcString("second")));
}

TEST_F(GagActions, EachKindReachesItsServiceAndHoldsTheGagWhileItWaits) {
  GroupListener listener;
  Actor actor;
  g_slowQrvScalar = 1.0f;
  actor.StartGag("main", 0);
  // Message to the group; the sound plays and the gag waits for it.
  EXPECT_EQ(listener.heard, (std::vector<uint32_t>{kHello}));
  EXPECT_EQ(records::sound::LastAlias(), kAlias);
  uint32_t sound = actor.GetWaitSound();
  ASSERT_NE(sound, 0u);
  EXPECT_EQ(actor.GetCurrentIndex(), 1);

  EXPECT_EQ(records::sound::Aliases(sound), (std::vector<uint32_t>{kAlias}));
  // The callback moves the gag on within this call, from index 1 to the next one present, 3.
  Velmora::SoundMan::Instance().RemoveSoundWithCallback(sound);  // it ends: on to the message wait
  EXPECT_EQ(actor.GetWaitSound(), 0u);
  ASSERT_NE(actor.GetMessageWaiter(), nullptr);
  EXPECT_EQ(actor.GetCurrentIndex(), 3);
  // The listener is in the same group and hears this one too, which is why 0x1 stands in its final
  // list although the waiting gag ignores it.
  BSSendMessageToGroup(0x1, int(kGroup), nullptr, nullptr, nullptr, nullptr);  // not the one waited for
  EXPECT_EQ(actor.GetCurrentIndex(), 3);

  BSSendMessageToGroup(kGo, int(kGroup), nullptr, nullptr, nullptr, nullptr);
  // Wait of 0, slow motion, then the jump to the second gag, whose first action returns.
  EXPECT_EQ(actor.GetMessageWaiter(), nullptr);
  EXPECT_FLOAT_EQ(g_slowQrvScalar, 0.5f);
  EXPECT_EQ(actor.stopped, 1);
  EXPECT_EQ(actor.GetCurrentGag(), nullptr);
  EXPECT_EQ(listener.heard, (std::vector<uint32_t>{kHello, 0x1, kGo}));
  // The slow-motion scalar is global, so it is stopped here rather than left for later tests.
  SlowQRV_Stop();
}

TEST_F(GagActions, WaitsDelayAndASoundThatCannotStartDoesNotBlock) {
  Actor actor;
  // Starting at index 2 passes over the return and the message and goes straight to the wait of 2
  // seconds, 119.88 frames at 59.94 a second.
  actor.StartGag("second", 2);
  EXPECT_FLOAT_EQ(actor.delay, 2.0f * 59.94f);
  EXPECT_EQ(actor.completed, 0);
  // Stands in for the delay running out; nothing follows index 2, so the gag completes.
  actor.NextAction();
  EXPECT_EQ(actor.completed, 1);

  // The sound that cannot start leaves the actor at once and the gag goes on; so does an
  // effect that cannot be made.
  GroupListener listener;
  Actor other;
  other.StartGag("third", 0);
  EXPECT_EQ(listener.heard, (std::vector<uint32_t>{0x888}));
  EXPECT_EQ(other.GetNumRegistered(), 0);
  EXPECT_EQ(other.completed, 1);
}

}  // namespace
