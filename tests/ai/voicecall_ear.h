#pragma once
// The soldiers' voice calls as the sound services schedule them: the sound events' stage
// (scheduled, never heard) with a line for every call of every voice set, read back line by line.
// Borrowed by the tests of whatever makes soldiers speak.

#include <iterator>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "sound/npcvocalman.h"
#include "tests/sound/gameevents_fixture.h"

namespace aitest {

// One scheduled line: the call in its voice set, who says it, and how the player hears it.
struct HeardCall {
  int call = -1;
  int voiceSet = -1;
  const SceneNode* speaker = nullptr;
  float distance = 0.0f;
  int azimuth = 0;
};

class VoiceCallEar : public soundtest::GameEventsFixture {
 public:
  // A test that stops early (a failed assertion) still leaves the manager without the ear's table.
  ~VoiceCallEar() override { Stop(); }

  // The sound side's names of the voice sets and of the calls it has lines for, by index.
  static constexpr const char* kVoiceSetNames[] = {"UK_OFC",  "UK_SGT", "GE_OFC", "RU_OFC", "RU_PAR",
                                                   "RU_PARF", "UK_ROD", "GE_NEM", "US_OFC", "US_SGT"};
  static constexpr const char* kCallNames[] = {
      "HITS", "DETH", "COFF", "CHKL", "LBTH",         "MONS",           "YSUR",       "YANG", "YCHG", "MCIN",
      "MCRS", "MCAR", "PSHT", "HELP", "FITH",         "MFWD",           "UNDF",       "PDWN", "SQHT", "DRCT",
      "ESPT", "RLOD", "EKLD", "SFIR", "RFIR",         "IHIT",           "EXCL",       "GRN",  "RFLK", "PFLK",
      "RPOS", "RNEG", "RALY", "",     "SquadForward", "SquadHoldCover", "SquadFormUp"};

  void TestBody() override {}
  // The scene's avatar, who hears the calls: at the origin, facing +y.
  using GameEventsFixture::AddListener;
  // The stage with its lines loaded, and all quiet.
  void Start() {
    m_started = true;
    SetUp();
    std::vector<soundtest::NamedAlias> lines;
    uint32_t patch = 0;
    for (const char* voice : kVoiceSetNames)
      for (const char* call : kCallNames)
        if (*call) lines.push_back({std::string(voice) + "_" + call, {{Velmora::COL_PATCH_INDEX, patch++}}});
    LoadAliases(lines);
    Quiet();
  }
  // The manager forgets the stage's table, which goes with the ear; the scene is emptied.
  void Stop() {
    if (!m_started) return;
    m_started = false;
    Quiet();
    TearDown();
    Velmora::SoundMan::Instance().InitLevel(nullptr, 0, nullptr, 0);
    Velmora::SoundMan::Instance().SetSoundDisabled(false);
  }
  // Every line scheduled so far goes, every gate opens and nobody is remembered as speaking or
  // heard, so that the next call is heard whatever came before.
  static void Quiet() {
    Velmora::SoundMan& man = Velmora::SoundMan::Instance();
    man.ShutDownSoundScheduler();
    man.InitializeScheduler();
    NPCVocalMan::ClearLists();
    NPCVocalMan::s_npcGate = NPCVocalMan::s_groupGate = NPCVocalMan::s_playerGate = 0.0f;
    NPCVocalMan::s_squadCommandGate = 0.0f;
  }
  // The lines scheduled since the last Quiet, oldest first.
  static std::vector<HeardCall> Heard() {
    znk::list<Velmora::SoundEntryBank*> entries;
    Velmora::SoundMan::Instance().Schedule().GetAllBankSounds(entries);
    std::vector<HeardCall> heard;
    for (const Velmora::SoundEntryBank* e : entries) {
      HeardCall line = NameOf(e->GetAliasCRC());
      line.speaker = e->GetEmitter() ? e->GetEmitter()->GetObjRef() : nullptr;
      line.distance = e->GetDistance();
      line.azimuth = e->GetAzimuth();
      heard.push_back(line);
    }
    return heard;
  }
  // The voice type a soldier carries to speak with that voice set.
  static uint32_t VoiceType(int voiceSet) { return Qel::CRC32::CalcString(kVoiceSetNames[voiceSet]); }

 private:
  static HeardCall NameOf(uint32_t alias) {
    HeardCall line;
    for (int v = 0; v < int(std::size(kVoiceSetNames)); ++v)
      for (int c = 0; c < int(std::size(kCallNames)); ++c) {
        const std::string name = std::string(kVoiceSetNames[v]) + "_" + kCallNames[c];
        if (*kCallNames[c] && Qel::CRC32::CalcString(name.c_str()) == alias) {
          line.voiceSet = v;
          line.call = c;
        }
      }
    return line;
  }

 private:
  bool m_started = false;
};

}  // namespace aitest
