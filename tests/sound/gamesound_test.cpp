// The level's sound life over the written level folder: start-up, banks, control files, streams,
// frames, the level-end fade and the closes, twice and with an in-place restart; the output mode
// rules, the missing-file rules, the master fade and the close before any start.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "corelib/timer.h"
#include "gamesound_fixture.h"
#include "testing/records/subtitles.h"

namespace {

using namespace soundtest;
using Velmora::SoundMan;

// Stops at the first sample whose magnitude is above 200, so low-level noise still counts as
// silence; an empty buffer counts as silence too.
bool Heard(const std::vector<int16_t>& samples) {
  for (int16_t s : samples)
    if (std::abs(int(s)) > 200) return true;
  return false;
}

// Adds a tap on the mixed output to the level fixture, so a test can judge what is really heard as
// well as the sound code's state.
class LevelSound : public GameSoundFixture {
 protected:
  void SetUp() override {
    GameSoundFixture::SetUp();
    AXHostSetCapture(
        [](const int16_t* stereo, uint32_t samples, void* self) {
          // The lambda captures nothing, because it has to convert to a plain function pointer;
          // the fixture reaches it through the last argument of AXHostSetCapture.
          auto& out = static_cast<LevelSound*>(self)->m_output;
          // The count is in stereo pairs, so twice as many values are appended: 160 samples add
          // 320 entries.
          out.insert(out.end(), stereo, stereo + 2 * samples);
        },
        this);
  }
  // The capture goes first, so nothing can write into m_output while the base fixture shuts down
  // or after this object is gone.
  void TearDown() override {
    AXHostSetCapture(nullptr, nullptr);
    GameSoundFixture::TearDown();
  }
  // Left and right values in turn, collected from SetUp on; it only grows until a test clears it.
  std::vector<int16_t> m_output;
};

TEST_F(LevelSound, TwoLevelsAndARestartComeUpAndGoDownInTheLevelFlowsOrder) {
  WriteDisc();
  // The second pass repeats the same start-up checks, so anything the first level's close leaves
  // behind shows up there.
  for (int level = 0; level < 2; ++level) {
    SoundInitMem();
    ASSERT_NE(gSndStreamBuf, nullptr);
    ASSERT_NE(g_MainRamBankMem, nullptr);
    ASSERT_EQ(SoundInit(1), 0);
    EXPECT_TRUE(Snd::System::IsInited());
    EXPECT_EQ(SoundHasBeenInitialized, 1);
    EXPECT_EQ(g_VarietyAsyncHandle, 0);
    EXPECT_STREQ(Sound_GetUBRBankPath(), "lvl/sound/");
    EXPECT_EQ(g_masterVolume, 127);
    Sound_SetMusicPath("lvl/sound/");
    LoadLevel();
    // Equal offsets mean that nothing has been placed in the main-memory buffer beyond the static
    // bank yet.
    EXPECT_GT(g_StaticMainRamBankMemOffset, 0);
    EXPECT_EQ(g_MainRamBankMemOffset, g_StaticMainRamBankMemOffset);
    EXPECT_NE(g_pUbr, nullptr);
    EXPECT_NE(g_pBus, nullptr);
    EXPECT_NE(g_pMqz, nullptr);
    EXPECT_EQ(gMusicHandle, kMusicTrackHandle);
    EXPECT_FALSE(IsSoundDisabled());
    EXPECT_NE(SoundMan::Instance().GetStreamBigFilePointer(), nullptr);
    Frame();  // the variety bank handed over in memory is registered
    EXPECT_TRUE(g_VarietySoundMemoryController.IsbankLoaded(1));
    EXPECT_EQ(g_VarietySoundMemoryController.GetSlot(0).state, SoundMemoryController::SLOT_LOADED);
    // Only the second level restarts in place. An event and a pause are set beforehand, so the
    // checks that follow have something for the restart to undo; -1 stands for no current event.
    if (level == 1) {
      MUSIC_SendEvent(0);
      SOUND_PauseAll(true);
      SoundQuickRestart();
      EXPECT_FALSE(SOUND_IsSfxPaused());
      EXPECT_FALSE(SOUND_IsStreamPaused());
      EXPECT_FALSE(MUSIC_IsPaused());
      EXPECT_EQ(gMusicCurEvent, -1);
      EXPECT_TRUE(DefaultBusIsActive());
    }
    // The static bank's alias is heard.
    Velmora::SoundEntryPool pool;
    ASSERT_EQ(SoundMan::Instance().GetSoundEntries(pool, tools::kLevelSoundStaticAlias), 1);
    SoundMan::Instance().AddSounds(pool);
    // Output from the earlier frames is dropped, so only what is mixed after AddSounds can satisfy
    // the check.
    m_output.clear();
    Frame(10);
    EXPECT_TRUE(Heard(m_output));
    EndLevel();
    // The level-end fade has run down to 0 by now. The next pass expects 127 right after
    // SoundInit, so the start has to bring the volume back.
    EXPECT_EQ(g_masterVolume, 0);
    EXPECT_EQ(SoundHasBeenInitialized, 0);
    EXPECT_FALSE(Snd::System::IsInited());
    EXPECT_EQ(gSndStreamBuf, nullptr);
    EXPECT_EQ(g_pUbr, nullptr);
    EXPECT_EQ(g_pMqz, nullptr);
    EXPECT_EQ(gMusicHandle, kNoMusicHandle);
    EXPECT_EQ(g_AsyncSoundBankMan.ControllerCount(), 0);
  }
}

// The music's task pass runs on the core timer's real time: the frames are paced to it.
TEST_F(LevelSound, TheDefaultMusicEventStartsTheLevelsMusic) {
  TIMER_init(100);
  WriteDisc();
  StartLevel();
  ASSERT_EQ(gMusicHandle, kMusicTrackHandle);
  MUSIC_SendEvent(0);
  // The wait ends as soon as music is heard; the ten seconds only bound a run in which it never
  // starts.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Heard(m_output) && std::chrono::steady_clock::now() < limit) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Checked again, since the loop can also end by running out of time.
  EXPECT_TRUE(Heard(m_output));
  EXPECT_EQ(gMusicCurEvent, 0);
}

TEST_F(LevelSound, TheConsoleAndThePlayerChooseTheOutputMode) {
  WriteDisc();
  // Starts from a value no case expects, so a GetOutputMode that wrote nothing would not pass.
  Snd::OutputMode mode = Snd::OUTPUTMODE_MAX;
  ASSERT_EQ(Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO), Snd::RESULT_OK);
  // A mono console wins over the player's 2. On a stereo console 2 gives Pro Logic II and 1 gives
  // stereo, while 0 leaves whatever the library had.
  const struct {
    uint32_t console;
    int player;
    Snd::OutputMode expected;
  } kCases[] = {{OS_SOUND_MODE_MONO, 2, Snd::OUTPUTMODE_MONO},
                {OS_SOUND_MODE_STEREO, 2, Snd::OUTPUTMODE_PROLOGIC2},
                {OS_SOUND_MODE_STEREO, 1, Snd::OUTPUTMODE_STEREO},
                {OS_SOUND_MODE_STEREO, 0, Snd::OUTPUTMODE_STEREO}};  // the library's mode stays
  for (const auto& c : kCases) {
    OSSetSoundMode(c.console);
    StartSound(c.player);
    Snd::System::GetOutputMode(&mode);
    EXPECT_EQ(mode, c.expected) << c.console << " " << c.player;
    SoundClose();
    // Puts the library back to stereo so one case's mode does not leak into the next; the row with
    // player 0 depends on the mode found at start.
    Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO);
  }
  // During a level, mode 0 is mono; the mode in force already leaves the music playing.
  StartLevel(1);
  MUSIC_SendEvent(0);
  // The level was started with 1, so this asks for the mode already in force and the current event
  // must survive.
  SoundSetOutputMode(1);
  EXPECT_EQ(gMusicCurEvent, 0);
  SoundSetOutputMode(0);
  Frame();
  Snd::System::GetOutputMode(&mode);
  EXPECT_EQ(mode, Snd::OUTPUTMODE_MONO);
  EXPECT_EQ(gMusicCurEvent, 0);  // stopped, then sent again
}

// One row of the suite: the files left off the written disc and what should still be on. The name
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct MissingCase {
  const char* name;
  std::vector<std::string> missing;
  bool soundOn;
  bool musicOn;
};

class MissingFiles : public LevelSound, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingFiles, FollowTheirRule) {
  const MissingCase& c = GetParam();
  WriteDisc(c.missing);
  StartLevel();
  EXPECT_EQ(!IsSoundDisabled(), c.soundOn);
  // This reads only the music flag. It stays 0 when the alias table or stream file is missing, so
  // musicOn is true there even though sound as a whole is off.
  EXPECT_EQ(g_bNoMusicFiles == 0, c.musicOn);
  // Nothing is checked after these frames; they show that the frame code copes with what the start
  // left behind.
  Frame(2);
}

INSTANTIATE_TEST_SUITE_P(Level, MissingFiles,
                         ::testing::Values(MissingCase{"AliasTable", {"audio.ubr"}, false, true},
                                           MissingCase{"StreamFile", {"Str.ast"}, false, true},
                                           MissingCase{"MusicMap", {"mus_ctrl.mqz"}, true, false},
                                           MissingCase{"MusicBank", {"mus_str.mus"}, true, false},
                                           MissingCase{"BusTable", {"audio.bus"}, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelSound, APathThatIsMissingOrTooLongSwitchesSoundOff) {
  g_levelPath = nullptr;
  EXPECT_EQ(SoundInit(1), -1);
  EXPECT_TRUE(IsSoundDisabled());
  // The first failure returned -1 and switched sound off; from then on the same call is turned
  // away with -11.
  EXPECT_EQ(SoundInit(1), -11);
  // Clears the disabled state; without it the long path would get -11 and never be looked at.
  ResetGameSound();
  // Static, because g_levelPath keeps only the pointer and may be read after this test's body
  // ends.
  static const std::string longPath(600, 'p');
  g_levelPath = longPath.c_str();
  EXPECT_EQ(SoundInit(1), -1);
  EXPECT_TRUE(IsSoundDisabled());
  EXPECT_STREQ(UBRBankPath, "");
  // Off, every entry point returns at once.
  EXPECT_EQ(SoundLoadStaticBank(nullptr, 0), -11);
  EXPECT_EQ(SoundSetMasterVolume(100), 0);
  EXPECT_TRUE(SoundFadeMasterVolumeFinished());
}

TEST_F(LevelSound, MasterFadesRunOverTheFramesAndOneOfNoTimeJumpsAtTheNextSync) {
  WriteDisc();
  StartSound();
  SoundFadeMasterVolume(27, 1000.0f);
  // The fade of 1000 ms is about 60 ticks, so 30 ticks take 127 halfway to 27, which is 77.
  SoundSync(30.0f);  // about half the time
  EXPECT_NEAR(g_masterVolume, 77, 2);
  EXPECT_FALSE(SoundFadeMasterVolumeFinished());
  // 70 ticks in total run past the end of the fade; the volume must stop at 27 and not overshoot.
  SoundSync(40.0f);
  EXPECT_EQ(g_masterVolume, 27);
  EXPECT_TRUE(SoundFadeMasterVolumeFinished());
  SoundFadeMasterVolume(90, 0.0f);
  // A fade of no time does not touch the volume in the call itself; the next sync applies it.
  EXPECT_EQ(g_masterVolume, 27);
  SoundSync(1.0f);
  EXPECT_EQ(g_masterVolume, 90);
  EXPECT_TRUE(SoundFadeMasterVolumeFinished());
  EXPECT_EQ(SoundSetMasterVolume(300), 127);
}

TEST_F(LevelSound, CloseBeforeAnyStartFreesNothing) {
  SoundInitMem();
  unsigned char* buffer = gSndStreamBuf;
  // Closing before a start reports -8 and leaves the buffer from SoundInitMem in place. Once sound
  // is disabled, the close reports -11 but does release the buffer.
  EXPECT_EQ(SoundClose(), -8);
  EXPECT_EQ(gSndStreamBuf, buffer);
  SoundDisable(true);
  EXPECT_EQ(SoundClose(), -11);
  EXPECT_EQ(gSndStreamBuf, nullptr);
}

TEST_F(LevelSound, ScriptAliasesShowTheirSubtitleAsTheyStart) {
  WriteDisc();
  StartLevel();
  Velmora::SoundEntryPool pool;
  ASSERT_EQ(SoundMan::Instance().GetSoundEntries(pool, tools::kLevelSoundStaticAlias), 1);
  ASSERT_TRUE(records::subtitles::GiveText(tools::kLevelSoundStaticAlias));
  SubtitleHandler::KillCurrentSubtitles();
  // The callback is called by hand on an entry that was never added, so only the code passed in
  // decides: an end shows nothing, a start shows the text.
  NotifyScriptCallback(pool.At(0), Velmora::SOUND_CB_END);
  EXPECT_EQ(records::subtitles::Waiting(), "");
  NotifyScriptCallback(pool.At(0), Velmora::SOUND_CB_START);
  EXPECT_EQ(records::subtitles::Waiting(), records::subtitles::TextOf(tools::kLevelSoundStaticAlias));
}

}  // namespace
