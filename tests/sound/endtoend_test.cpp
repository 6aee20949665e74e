// From written tables, bank and level stream file to the WAV: a bank alias and a stream alias are
// heard after their delays and give their end notices when they end; a looping stream queues its
// intro once and its body again and again; a gag's alias event is scheduled and removed.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audiolib/sndstrm.h"
#include "corelib/big.h"
#include "disc_fixture.h"
#include "manager_fixture.h"
#include "platform/ax/ax_host.h"
#include "scene/scene.h"
#include "sound/gamesoundevents.h"
#include "sound/soundaliasevent.h"
#include "writers/levelsound.h"
#include "writers/levelstreamfile.h"

namespace {

using namespace soundtest;

constexpr int kRate = 32000;
constexpr uint32_t kStreamMask = 0x80000000u;  // a negative bank mask: a streamed asset

std::vector<int16_t> Tone(double seconds, double hz) {
  std::vector<int16_t> s(size_t(seconds * kRate));
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(std::lround(7000 * std::sin(2 * M_PI * hz * double(i) / kRate)));
  return s;
}

class EndToEnd : public ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    m_file = tools::WriteLevelStreamFile({{"talk", tools::MonoAstStream(Tone(0.3, 440), kRate)},
                                          {"intro", tools::MonoAstStream(Tone(0.1, 300), kRate)},
                                          {"body", tools::MonoAstStream(Tone(0.1, 600), kRate)}});
    ASSERT_FALSE(m_file.empty());
    MakeDisc(m_disc, {{"snd/str.ast", m_file}});
    StartStreams();
    SoundMan& man = SoundMan::Instance();
    EXPECT_EQ(man.FileExists("snd/str.ast"), 1);
    EXPECT_EQ(man.FileExists(""), 0);
    EXPECT_EQ(man.LoadLevelStreamFile("snd/str.ast"), 0);
    ASSERT_NE(man.GetStreamBigFilePointer(), nullptr);
  }
  void TearDown() override {
    SoundMan& man = SoundMan::Instance();
    man.ShutDownSoundScheduler();
    man.RemoveLevelStreamFile();
    EXPECT_EQ(man.GetStreamBigFilePointer(), nullptr);
    ManagerFixture::TearDown();
    m_disc.Remove();
  }
  // Frames until the sound's entries are gone (at most `limit`), noting the first frame heard.
  int RunUntilGone(uint32_t id, int limit, int& firstHeard) {
    firstHeard = -1;
    int f = 0;
    for (; f < limit && !Entries(id).empty(); ++f) {
      const size_t before = m_output.size();
      Frame();
      for (size_t i = before; i < m_output.size() && firstHeard < 0; ++i)
        if (std::abs(m_output[i]) > 200) firstHeard = f;
    }
    return f;
  }
  uint32_t AssetOffset(int index) {
    uint32_t offset = 0, size = 0;
    BIG_locateentryz(m_file.data(), m_file.size(), nullptr, index, &offset, &size);
    return offset;
  }

  std::vector<uint8_t> m_file;
  tools::TempDisc m_disc;
};

TEST_F(EndToEnd, ABankAliasAndAStreamAliasAreHeardAfterTheirDelaysAndEnd) {
  LoadRows({AliasRow(0x10, {{COL_DELAY_MIN, 10}, {COL_DELAY_MAX, 10}}), AliasRow(0x20, {{COL_DELAY_MIN, 20},
                                                                                        {COL_DELAY_MAX, 20},
                                                                                        {COL_BANK_MASK, kStreamMask},
                                                                                        {COL_PATCH_INDEX, 0},
                                                                                        {COL_CATEGORY, 4}})});
  const std::string wav = (m_disc.Root() / "out.wav").string();
  ASSERT_TRUE(AXHostOpenWav(wav.c_str()));
  int heard = -1;
  const uint32_t bank = Send(0x10);
  ASSERT_NE(bank, 0u);
  RunUntilGone(bank, 200, heard);
  EXPECT_TRUE(Entries(bank).empty());
  EXPECT_GE(heard, 10);
  EXPECT_LE(heard, 11);
  EXPECT_EQ(CountNotices(SOUND_CB_END), 1);

  g_notices.clear();
  g_frame = 0;
  const uint32_t stream = Send(0x20);
  ASSERT_NE(stream, 0u);
  auto* e = dynamic_cast<SoundEntryStream*>(Entries(stream).at(0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetPriority(), 4);
  // The disc reads at its own pace: the end is waited for, however many frames that takes.
  RunUntilGone(stream, 5000, heard);
  AXHostCloseWav();
  EXPECT_TRUE(Entries(stream).empty());
  EXPECT_GE(heard, 20);
  EXPECT_EQ(CountNotices(SOUND_CB_START), 1);
  ASSERT_EQ(CountNotices(SOUND_CB_END), 1);
  EXPECT_EQ(g_notices.front().frame, 20);
  EXPECT_EQ(SoundMan::Instance().IsFreeStream(9), 1);
  EXPECT_GT(std::filesystem::file_size(wav), 44u + 4u * 32000u * 3u / 10u);
}

// A stream that cannot start (its slot's queue is full, or its asset is not in the level stream
// file) gives its slot back and is removed in that frame with its notices, as when no slot is free.
TEST_F(EndToEnd, AStreamThatCannotStartGivesItsSlotBackAndIsRemoved) {
  LoadRows({AliasRow(0x20, {{COL_BANK_MASK, kStreamMask}, {COL_PATCH_INDEX, 0}, {COL_CATEGORY, 4}}),
            AliasRow(0x21, {{COL_BANK_MASK, kStreamMask}, {COL_PATCH_INDEX, 3}, {COL_CATEGORY, 4}})});
  SoundMan& man = SoundMan::Instance();
  const int held = man.GetFreeStream(0);  // the other slot stays busy throughout
  const int full = man.GetFreeStream(0);
  ASSERT_GE(held, 0);
  ASSERT_GE(full, 0);
  int queued = 0;
  while (queued < 20 && SNDSTRM_queuerequestid(full, 0, 1) >= 0) ++queued;
  ASSERT_GT(queued, 0);
  man.ClearStream(full);  // free for the manager, but nothing more can be queued on it
  const struct {
    uint32_t alias;
    const char* why;
  } kCases[] = {{0x20, "queue full"}, {0x21, "asset index past the file's entries"}};
  for (const auto& c : kCases) {
    g_notices.clear();
    const uint32_t id = Send(c.alias);
    ASSERT_NE(id, 0u) << c.why;
    man.Update(1.0f);  // no audio frame: the stand-in requests must never reach the mixer
    EXPECT_TRUE(Entries(id).empty()) << c.why;
    EXPECT_EQ(man.IsFreeStream(9), 1) << c.why;  // only the slot it took can be free
    EXPECT_EQ(CountNotices(SOUND_CB_START), 1) << c.why;
    EXPECT_EQ(CountNotices(SOUND_CB_END), 1) << c.why;
  }
  SNDSTRM_purge(full);
  man.ClearStream(held);
}

TEST_F(EndToEnd, ALoopingStreamQueuesItsIntroOnceThenItsBodyWheneverOneRequestIsLeft) {
  LoadRows({AliasRow(0x30, {{COL_LOOP, 1}, {COL_BANK_MASK, kStreamMask}, {COL_PATCH_INDEX, 1}})});
  const uint32_t id = Send(0x30);
  Frame();
  auto* e = dynamic_cast<SoundEntryStream*>(Entries(id).at(0));
  ASSERT_NE(e, nullptr);
  ASSERT_GE(e->GetStreamHandle(), 0);
  EXPECT_EQ(e->GetAssetOffset(), int(AssetOffset(1)));
  EXPECT_EQ(e->GetPatchIndex(), 2);
  std::vector<int> requests;
  for (int f = 0; f < 3000 && requests.size() < 4; ++f) {
    Frame();
    if (requests.empty() || requests.back() != e->GetLastRequest()) requests.push_back(e->GetLastRequest());
    EXPECT_EQ(e->GetAssetOffset(), int(AssetOffset(2)));
  }
  EXPECT_EQ(requests.size(), 4u);  // the body, queued again and again
  SNDSTREAMSTATUS status{};
  SNDSTRM_status(e->GetStreamHandle(), &status);
  EXPECT_LE(status.outstandingrequests, 2);
  SoundMan::Instance().RemoveSound(id);
  EXPECT_EQ(SoundMan::Instance().IsFreeStream(9), 1);
}

TEST_F(EndToEnd, AGagAliasEventIsScheduledAndStoppedByItsId) {
  LoadRows({AliasRow(0x40, {{COL_LOOP, 1}})});
  PositionSoundEmitter where;
  where.SetPosition(CVector3(1.0f, 2.0f, 3.0f));
  SoundAliasEvent event(0x40, 1.0f, &where);
  event.m_isVocal = 1;
  event.m_pNotifyCallback = RecordNotice;
  event.m_notifyMask = SOUND_CB_START | SOUND_CB_END;
  event.m_callbackData[1] = 77;
  const uint32_t id = event.SendEvent();
  ASSERT_NE(id, 0u);
  ASSERT_EQ(Entries(id).size(), 1u);
  SoundEntry* e = Entries(id)[0];
  EXPECT_EQ(e->GetAliasCRC(), 0x40u);
  EXPECT_TRUE(e->IsVocal());
  EXPECT_EQ(e->GetCallbackData(1), 77u);
  EXPECT_NE(e->GetEmitterPointer(), nullptr);
  Frame();
  EXPECT_EQ(CountNotices(SOUND_CB_START), 1);
  event.EndEvent(id);
  EXPECT_TRUE(Entries(id).empty());
  EXPECT_EQ(CountNotices(SOUND_CB_END), 0);
  EXPECT_EQ(SoundAliasEvent(0x41, 1.0f, nullptr).SendEvent(), 0u);
}

// On the sample level's tables: a computer soldier's shot from the listener's right is heard
// louder on the right, and its id leaves the tracked shots at its end notice.
TEST_F(EndToEnd, ASampleLevelGunshotFromTheRightIsHeardOnTheRightAndLeavesItsListAtItsEnd) {
  static std::vector<uint8_t> s_bank;
  for (auto& [name, bytes] : tools::WriteLevelSoundFolder()) {
    if (name == "audio.ubr") m_image = bytes;
    if (name == "Scr.abk") s_bank = bytes;
  }
  SoundMan& man = SoundMan::Instance();
  ASSERT_GE(man.AddStaticSoundBank(s_bank.data(), int(s_bank.size()), HeaderAlloc, BANK_SLOT_STATIC), 0);
  ASSERT_EQ(man.InitLevel(m_image.data(), m_image.size(), nullptr, 0), 1);
  SceneNode ear;  // at the origin, facing +y
  CScene::AddAvatar(&ear);
  const struct LeaveScene {
    ~LeaveScene() { CScene::Reset(); }  // before the avatar goes
  } leave;
  Qrv3SoundEvent::InitStaticData();
  const CVector3 from(8.0f, 0.0f, 0.0f);
  PositionSoundEmitter shooter(from);
  GunshotSoundEvent shot;
  shot.m_playerFlag = 0;
  shot.m_gunType = 25;  // "NPC_BAR"
  shot.m_pEmitter = &shooter;
  shot.m_azimuth = GetAzimuth(from, &ear);
  shot.m_distance = 8.0f;
  EXPECT_EQ(shot.m_azimuth, 16384);

  const std::string wav = (m_disc.Root() / "shot.wav").string();
  ASSERT_TRUE(AXHostOpenWav(wav.c_str()));
  m_output.clear();
  const uint32_t id = shot.SendEvent();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(GunshotSoundEvent::s_npcActiveGunshotsSize, 1);
  int heard = -1;
  RunUntilGone(id, 200, heard);
  AXHostCloseWav();
  EXPECT_GE(heard, 0);
  double left = 0.0, right = 0.0;
  for (size_t i = 0; i + 1 < m_output.size(); i += 2) {
    left += std::abs(m_output[i]);
    right += std::abs(m_output[i + 1]);
  }
  EXPECT_GT(right, 2.0 * left);
  EXPECT_EQ(GunshotSoundEvent::s_npcActiveGunshotsSize, 0);
  EXPECT_GT(std::filesystem::file_size(wav), 44u + 4u * 32000u / 10u);
}

}  // namespace
