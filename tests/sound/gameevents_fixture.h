#pragma once
// The game's sound events over an alias table of named aliases (scheduled, never heard: no audio
// frames run), a scene with an avatar as the listener, and the events' statics cleared around each test.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "scene/scene.h"
#include "sound/gamesound_local.h"
#include "sound/musiccontrol.h"
#include "sound/qrv3soundevent.h"
#include "sound/soundentrykinds_local.h"
#include "sound_fixture.h"

namespace soundtest {

// A named alias row with its values.
struct NamedAlias {
  std::string name;
  std::map<uint32_t, uint32_t> values = {};
};

// A listener facing +y (right is +x) at a point.
class ListenerNode : public SceneNode {
 public:
  explicit ListenerNode(const CVector3& at = CVector3(0.0f, 0.0f, 0.0f)) { SetPosition(at); }
};

class GameEventsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundMan& man = StartedManager();
    man.SetSoundZone(0);
    g_bDisableSound = 0;
    g_bNoMusicFiles = 1;  // the music sustain only where a test asks for it
    Qrv3SoundEvent::InitStaticData();
    GetSoundOcclusionVol() = SoundOcclusionVol{};
  }
  void TearDown() override {
    Qrv3SoundEvent::InitStaticData();
    SoundMan& man = SoundMan::Instance();
    man.SetSoundZone(0);
    man.ShutDownSoundScheduler();
    man.InitializeScheduler();
    g_bNoMusicFiles = 0;
    g_musicLevelSustainTime = 0.0f;
    GetSoundOcclusionVol() = SoundOcclusionVol{};
    CScene::Reset();
  }
  // Loads a table of these aliases (sorted by CRC as the tool writes them).
  void LoadAliases(std::vector<NamedAlias> aliases) {
    std::vector<std::map<uint32_t, uint32_t>> rows;
    for (const NamedAlias& a : aliases) rows.push_back(AliasRow(Qel::CRC32::CalcString(a.name.c_str()), a.values));
    std::sort(rows.begin(), rows.end(),
              [](const auto& x, const auto& y) { return x.at(COL_ALIAS_CRC) < y.at(COL_ALIAS_CRC); });
    tools::UberTableWriter w(AliasColumns());
    for (const auto& r : rows) w.RowByName(r);
    ASSERT_EQ(m_table.Load(w.Finish()), 1);
    // The schedule keeps only the game's own entry kinds.
    SoundMan::Instance().SetEntryMakers(MakeSoundEntryBank, MakeSoundEntryStream);
  }
  static std::vector<SoundEntry*> Entries(uint32_t id) {
    znk::list<SoundEntry*> list;
    SoundMan::Instance().GetSoundEntries(id, list);
    std::vector<SoundEntry*> out;
    for (SoundEntry* e : list) out.push_back(e);
    return out;
  }
  // The alias the sound plays, 0 when nothing is scheduled under the id.
  static uint32_t PlayedAlias(uint32_t id) {
    const auto entries = Entries(id);
    return entries.empty() ? 0 : entries.front()->GetAliasCRC();
  }
  static uint32_t Crc(const char* name) { return Qel::CRC32::CalcString(name); }
  // The scene's avatar, at the origin facing +y; it leaves the scene with the test.
  ListenerNode& AddListener() {
    CScene::AddAvatar(&m_ear);
    return m_ear;
  }

  LoadedTable m_table;
  ListenerNode m_ear;
};

}  // namespace soundtest
