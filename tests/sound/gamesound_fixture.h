#pragma once
// The game sound layer over a written level sound folder on a test disc: the module state back to
// its start values before each test, the level hooks answering a folder of the test's choice, and
// the level's start, frames and end as the level flow runs them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "audiolib/sndplatform.h"
#include "audiolib/sndsys.h"
#include "corelib/synctask.h"
#include "disc_fixture.h"
#include "platform/ax/ax_host.h"
#include "platform/os/os.h"
#include "sound/asyncsoundbankman.h"
#include "sound/busslots.h"
#include "sound/gamesound.h"
#include "sound/gamesound_local.h"
#include "sound/musiccontrol.h"
#include "sound/soundbanks.h"
#include "sound/soundman.h"
#include "writers/levelsound.h"

namespace soundtest {

inline const char* g_levelPath = "lvl";
inline bool g_levelIsShell = false;

// Every global of the layer at its start value (sound on, nothing started, nothing loaded).
inline void ResetGameSound() {
  SoundDisable(false);
  SoundHasBeenInitialized = 0;
  g_bNoMusicFiles = 0;
  g_UserSfxVolume = g_UserMusicVolume = 1.0f;
  g_UserMusicVolumeStore = -1.0f;
  TimerEndMusicAmbience = MusicAmbienceTimer = 0;
  g_masterVolume = g_masterVolumeTarget = 0;
  g_masterVolumeDelta = g_masterVolumeFadeTimeTarget = g_masterVolumeFadeTime = 0.0f;
  g_masterVolumeFadePending = false;
  _SfxPaused = _StreamPaused = _MusicPaused = 0;
  g_MainRamBankMemOffset = g_StaticMainRamBankMemOffset = 0;
  g_VarietyAsyncHandle = -1;
  g_AsyncSoundBankMan.Reset();
  g_VarietySoundMemoryController.Reset();
  std::fill(std::begin(g_activeBusses), std::end(g_activeBusses), 0u);
  g_lastActivatedBus = 0;
  gMusicHandle = kNoMusicHandle;
  gMusicCurEvent = -1;
  g_musicLevelSustainTime = 0.0f;
  g_musicBusVol = g_musicBusPitch = 1.0f;
  g_musicVolume = {1.0f, 1.0f, 0.0f, 0.0f};
}

class GameSoundFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game-event suites leave the library running for their manager: these tests start it
    // themselves (an output mode chosen while it runs would wait for the next start).
    if (Snd::System::IsInited()) Snd::System::Restore();
    ResetGameSound();
    SNDPLATFORMHOST_setinitresult(0);
    OSSetSoundMode(OS_SOUND_MODE_STEREO);
    g_levelPath = "lvl";
    g_levelIsShell = false;
    SoundLevelHooks hooks;
    hooks.soundDataPath = [] { return g_levelPath; };
    hooks.levelIsShell = [] { return g_levelIsShell; };
    Sound_SetLevelHooks(hooks);
    m_folder = tools::WriteLevelSoundFolder();
  }
  void TearDown() override {
    if (SoundHasBeenInitialized || g_pUbr || g_pMqz) EndLevel();
    SoundDisable(false);
    SoundClose();
    if (Snd::System::IsInited()) Snd::System::Restore();
    m_disc.Remove();
  }
  // The level's sound folder on the disc, without the named files.
  void WriteDisc(const std::vector<std::string>& leaveOut = {}) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& [name, bytes] : m_folder)
      if (std::find(leaveOut.begin(), leaveOut.end(), name) == leaveOut.end())
        files.push_back({std::string("lvl/sound/") + name, bytes});
    MakeDisc(m_disc, files);
  }
  std::vector<uint8_t>& File(const std::string& name) {
    for (auto& [n, bytes] : m_folder)
      if (n == name) return bytes;
    static std::vector<uint8_t> none;
    return none;
  }
  // The level flow's start of a level, up to its banks.
  void StartSound(int mode = 1) {
    SoundInitMem();
    ASSERT_EQ(SoundInit(mode), 0);
    Sound_SetUBRBankPath("lvl/sound/");
    Sound_SetMusicPath("lvl/sound/");
  }
  // The rest of the level's start: banks, control files, streams and objects.
  void LoadLevel() {
    std::vector<uint8_t> bank = File("Scr.abk");  // the level flow frees its copy after the hand-over
    EXPECT_GE(SoundLoadStaticBank(bank.data(), int(bank.size())), 0);
    bank = File("L1.abk");
    LoadAsyncSoundBankMem(1, bank.data(), int(bank.size()));
    Sound_InitUBRControlFiles();
    Sound_InitLevelStreamsAndObjects();
  }
  void StartLevel(int mode = 1) {
    StartSound(mode);
    LoadLevel();
  }
  // One game frame: the sound manager, SoundSync, the core's periodic tasks, 15 ms of audio.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Velmora::SoundMan::Instance().Update(1.0f);
      SoundSync(1.0f);
      SYNCTASK_run(0);
      SNDSYS_service();
      AXHostRunFrames(3);
    }
  }
  // The level flow's end of a level: the master fade, the closes.
  void EndLevel() {
    SoundFadeMasterVolume(0, 2000.0f);
    g_AsyncSoundBankMan.ClearAllPendingBanks();
    for (int f = 0; f < 400 && !(SoundFadeMasterVolumeFinished() &&
                                 g_AsyncSoundBankMan.GetState() != AsyncSoundBankMan::STATE_LOADING);
         ++f)
      Frame();
    Sound_CloseLevelStreamsAndObjects();
    SoundClose();
    Sound_CloseUBRControlFiles();
  }

  std::vector<std::pair<std::string, std::vector<uint8_t>>> m_folder;
  tools::TempDisc m_disc;
};

}  // namespace soundtest
