#pragma once
// The sound manager over the started audio library: the real entry kinds, a written alias table,
// a tiny bank in slot 1, two streams, and game frames that run the manager and then the audio.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "audiolib/sndbank.h"
#include "audiolib/sndvoice.h"
#include "sound/soundentrykinds_local.h"
#include "sound/soundman.h"
#include "sound_fixture.h"
#include "tests/audiolib/fixture.h"

namespace soundtest {

// What the notify callbacks saw: (code, sound id, frame) in order.
struct Notice {
  int code;
  int id;
  int frame;
};
inline std::vector<Notice> g_notices;
inline int g_frame = 0;

inline void RecordNotice(SoundEntry* e, SoundCBEventCode code) {
  if (code != SOUND_CB_TICK) g_notices.push_back(Notice{int(code), e->GetSoundID(), g_frame});
}
inline int CountNotices(int code) {
  int n = 0;
  for (const Notice& x : g_notices) n += x.code == code;
  return n;
}

// The level last sent to the sound's first voice (0-127).
inline int VoiceLevel(int playHandle) {
  const int master = SNDVOICEI_get(playHandle);
  if (master < 0) return -1;
  const CHANPUB& m = SNDI_voice(master);
  return int(SNDI_voice(m.voices[0]).programmedVol * 127.0f + 0.5f);
}

class ManagerFixture : public AudioFixture {
 protected:
  void SetUp() override {
    Start();
    g_notices.clear();
    g_frame = 0;
    SoundMan& man = StartedManager();
    man.SetSoundDisabled(false);
    man.SetEntryMakers(MakeSoundEntryBank, MakeSoundEntryStream);
    man.SetSfxVol(1.0f);
    man.SetOcclusionVol(1.0f, 0.0f);
    man.Banks().RemoveSoundBanks();
    ASSERT_GE(man.AddStaticSoundBank(TinyBank().data(), int(TinyBank().size()), HeaderAlloc, BANK_SLOT_FIRST_LEVEL), 0);
  }
  void TearDown() override {
    SoundMan& man = SoundMan::Instance();
    man.ShutDownSoundScheduler();
    man.ShutDownStreams();
    man.Streams().SetBuffer(nullptr, 0, 0);  // the buffer goes with the fixture
    man.Banks().RemoveSoundBanks();
    AudioFixture::TearDown();
  }
  // Two streams over a buffer the fixture keeps.
  void StartStreams(int count = 2) {
    m_streamBuffer.assign(0x28000, 0);
    SoundMan::Instance().InitializeStreams(m_streamBuffer.data(), int(m_streamBuffer.size()), count);
  }
  // Loads a table of these rows (sorted by alias) with the real entry kinds.
  void LoadRows(const std::vector<std::map<uint32_t, uint32_t>>& rows) {
    tools::UberTableWriter w(AliasColumns());
    for (const auto& r : rows) w.RowByName(r);
    m_image = w.Finish();
    SoundMan& man = SoundMan::Instance();
    ASSERT_EQ(man.InitLevel(m_image.data(), m_image.size(), nullptr, 0), 1);
  }
  // Selects the alias into a pool with the recording callback on every entry.
  uint32_t Send(uint32_t alias, unsigned mask = SOUND_CB_START | SOUND_CB_END) {
    SoundEntryPool pool;
    if (SoundMan::Instance().GetSoundEntries(pool, alias) <= 0) return 0;
    for (int i = 0; i < pool.Count(); ++i) pool.At(i)->SetNotifyCallback(RecordNotice, mask);
    return SoundMan::Instance().AddSounds(pool);
  }
  std::vector<SoundEntry*> Entries(uint32_t id) {
    znk::list<SoundEntry*> list;
    SoundMan::Instance().GetSoundEntries(id, list);
    std::vector<SoundEntry*> out;
    for (SoundEntry* e : list) out.push_back(e);
    return out;
  }
  // One game frame: the manager's update, then 15 ms of audio.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      SoundMan::Instance().Update(1.0f);
      SNDSYS_service();
      RunFrames(3);
      ++g_frame;
    }
  }

  std::vector<uint8_t> m_image;
  std::vector<uint8_t> m_streamBuffer;
};

}  // namespace soundtest
