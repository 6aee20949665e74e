// A soldier's dialogue line played through the sound manager carries the soldier's lip-sync
// filter into its voice: the audio library takes it (on the software voices a main-memory bank
// plays on), the mixed blocks raise the soldier's jaw value, and the voice's end frees its slot.
#include <gtest/gtest.h>

#include "manager_fixture.h"
#include "object/headlip.h"
#include "object/objectsetup.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "writers/sndbank.h"

namespace {

using namespace soundtest;

const LipSyncSoldier* SlotOfHandle(int handle) {
  for (const LipSyncSoldier& slot : g_setOfLipSyncSoldiers) {
    if (slot.handle.load() == handle) return &slot;
  }
  return nullptr;
}

class LipSyncVoice : public ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    HeadLip::InitClass();
    CScene::AddAvatar(&m_ear);
    // A bank of one line in main memory, played by the software mixer.
    static std::vector<uint8_t> s_bank = [] {
      tools::BankWriter bw(1);
      tools::BankSample line;
      line.mainMemory = true;
      line.samples.assign(3200, 0);
      for (size_t i = 0; i < line.samples.size(); ++i) line.samples[i] = int16_t(i % 64 < 32 ? 16000 : -16000);
      bw.AddSamplePatch(0, line);
      return bw.Finish();
    }();
    SoundMan& man = SoundMan::Instance();
    man.Banks().RemoveSoundBanks();
    ASSERT_GE(man.AddStaticSoundBank(s_bank.data(), int(s_bank.size()), HeaderAlloc, BANK_SLOT_FIRST_LEVEL), 0);
  }
  void TearDown() override {
    CScene::Reset();
    ManagerFixture::TearDown();
    HeadLip::InitClass();
  }
  SceneNode m_ear;
};

TEST_F(LipSyncVoice, ASoldiersDialogueVoiceTakesTheFilterAndMovesTheJaw) {
  LoadRows({AliasRow(0x10)});
  CSoldierObject speaker(nullptr);
  speaker.SetPosition(CVector3(0.0f, 2.0f, 0.0f));
  const int handle = speaker.GetHeadLip().GetHandle();
  ASSERT_GE(handle, 0);
  SceneNodeSoundEmitter voice(&speaker);
  SoundEntryPool pool;
  ASSERT_GT(SoundMan::Instance().GetSoundEntries(pool, 0x10), 0);
  for (int i = 0; i < pool.Count(); ++i) {
    pool.At(i)->SetEmitter(&voice);
    pool.At(i)->SetIsVocal(true);
  }
  const uint32_t id = SoundMan::Instance().AddSounds(pool);
  ASSERT_NE(id, 0u);

  float loudest = 0.0f;
  bool held = false;
  for (int frame = 0; frame < 200 && !Entries(id).empty(); ++frame) {
    Frame();
    if (const LipSyncSoldier* slot = SlotOfHandle(handle)) {
      held = true;
      loudest = std::max(loudest, slot->jawValue.load());
    }
  }
  EXPECT_TRUE(held) << "the audio library added the filter";
  EXPECT_GT(loudest, 0.0f) << "the voice's blocks went through it";
  EXPECT_TRUE(Entries(id).empty());
  Frame();
  EXPECT_EQ(SlotOfHandle(handle), nullptr) << "the voice's end frees its slot";
}

}  // namespace
