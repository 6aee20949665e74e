// Disc-drive supervision: messages per drive state and language, recovery, safe reads, the
// level probe and the disc swap, over a disc root made by the test.
#include "system/gc/discdrive.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corelib/pad.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os_host.h"
#include "platform/pad/pad_host.h"
#include "testing/tempdisc.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The few Windows-1252 letters the messages use, from their UTF-8 spelling.
std::string To1252(const std::string& utf8) {
  // Each letter becomes one byte, whereas its UTF-8 spelling takes two, or three for the trademark
  // sign. This is why the length is measured for every entry.
  static const std::pair<const char*, char> kMap[] = {{"à", '\xE0'}, {"é", '\xE9'}, {"è", '\xE8'},
                                                      {"ö", '\xF6'}, {"ß", '\xDF'}, {"ä", '\xE4'},
                                                      {"á", '\xE1'}, {"ó", '\xF3'}, {"™", '\x99'}};
  std::string out = utf8;
  for (const auto& [from, to] : kMap) {
    // Repeats until the spelling is gone. Each replacement shortens the text, so the loop ends.
    for (size_t at; (at = out.find(from)) != std::string::npos;) out.replace(at, std::strlen(from), 1, to);
  }
  return out;
}

// What the supervision asked of the game.
struct Recorder {
  // Guards the list of messages, which the supervision may extend from another thread while the
  // test reads it.
  std::mutex mutex;
  std::vector<Lines> shown;
  int lastFrames = 0;
  int redraws = 0;
  int rumbleStops = 0;
  int pauses = 0;
  std::vector<std::array<bool, 3>> restored;
  // The sound states reported to the supervision. Only the stream is already paused, so a restore
  // that mixes up the three or resumes everything shows.
  bool sfx = false, stream = true, music = false;
  bool loading = false;
  // The value -1 stands for no language chosen, in which case the messages follow the console.
  int language = -1;
  int region = 0;
  // Atomic, so that waiting tests can poll it without the lock. It is raised after the message is
  // stored, so whoever sees the new count also finds the lines.
  std::atomic<int> shownCount{0};

  // Returns a copy made under the lock, or no lines when nothing has been shown yet.
  Lines Last() {
    std::lock_guard<std::mutex> lock(mutex);
    return shown.empty() ? Lines{} : shown.back();
  }
};
// The service functions capture nothing and find the recorder through this pointer. It must
// therefore be set before they are installed and stay set until they are removed.
Recorder* g_rec = nullptr;

DiscDriveServices Services() {
  DiscDriveServices s{};
  s.languageWord = [] { return g_rec->language; };
  s.regionWord = [] { return g_rec->region; };
  s.showMessage = [](const char* const lines[DISCDRIVE_LINES]) {
    std::lock_guard<std::mutex> lock(g_rec->mutex);
    // Copies the texts at once, so the recorder does not depend on how long the caller's pointers
    // last. Unused lines must be empty strings, not null.
    g_rec->shown.push_back(Lines(lines, lines + DISCDRIVE_LINES));
    ++g_rec->shownCount;
  };
  s.showLastFrame = [] { ++g_rec->lastFrames; };
  s.stopRumble = [] { ++g_rec->rumbleStops; };
  s.soundPauseStates = [](bool* sfx, bool* stream, bool* music) {
    *sfx = g_rec->sfx;
    *stream = g_rec->stream;
    *music = g_rec->music;
  };
  s.pauseAllSound = [] { ++g_rec->pauses; };
  s.restoreSoundPause = [](bool sfx, bool stream, bool music) { g_rec->restored.push_back({sfx, stream, music}); };
  s.loadingScreenActive = [] { return g_rec->loading; };
  s.redrawLoadingScreen = [] { ++g_rec->redraws; };
  return s;
}

// Polls every millisecond for at most 20 seconds. On a timeout the assertion leaves only this
// helper, so the caller goes on to clear the drive state and join its thread instead of hanging.
void WaitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "timed out";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Gives each test a fresh disc folder, a healthy drive, an English console and an empty recorder.
// Drive state, language and services are global, which is why both ends of a test set them.
class DiscDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DVDInit();
    // The disc is a folder below the temporary one, so that a file can lie outside it.
    ASSERT_TRUE(m_disc.Make("discdrive_test"));
    ASSERT_TRUE(m_disc.Write("disc/data/levels/L01/asyncstr.rez", std::string(100, 'r')));
    ASSERT_TRUE(m_disc.Write("disc/game.bin", std::string(4096, 'g')));
    ASSERT_TRUE(m_disc.Mount("disc"));
    DVDHostSetDriveState(DVD_STATE_END);
    OSHostSetLanguage(OS_LANG_ENGLISH);
    g_rec = &m_rec;
    DiscDriveSetServices(Services());
  }
  void TearDown() override {
    // A test that stopped early may have left the worker paused or the drive in a problem state,
    // so both are undone here.
    DVDHostPauseWorker(false);
    DVDHostSetDriveState(DVD_STATE_END);
    // The services go before the recorder pointer is cleared, because they read through it.
    DiscDriveSetServices(DiscDriveServices{});
    g_rec = nullptr;
    m_disc.Remove();
  }
  // Runs the periodic task on a thread while the drive is in `state`, then clears it.
  void RunTaskThrough(s32 state) {
    DVDHostSetDriveState(state);
    // Read before the thread starts, so the first message of this run is sure to raise the count
    // above it.
    const int before = m_rec.shownCount;
    std::atomic<bool> returned{false};
    // The task does not return while the problem lasts, so it needs a thread of its own while the
    // test changes the drive state.
    std::thread task([&] {
      CheckDiscDriveSyncTask(0, 0);
      returned = true;
    });
    WaitUntil([&] { return m_rec.shownCount > before; });
    EXPECT_FALSE(returned);
    // Taken before the problem is cleared, because during a loading screen recovery shows another
    // text, which would then be the last one.
    m_shown = m_rec.Last();
    DVDHostSetDriveState(DVD_STATE_END);
    task.join();
  }

  tools::TempDisc m_disc;
  Recorder m_rec;
  Lines m_shown;
};

// One language with its expected texts in UTF-8. The settings word is the game's own choice, and
// the console value is what the system reports.
struct LanguageCase {
  const char* name;
  int settingsWord;
  u8 console;
  const char* cover[4];
  const char* insert[4];
  const char* unreadable[4];
  const char* loading;
};

// The rows are also used by index, 0 for English to 5 for Dutch, so their order must stay. The
// console is English in every row, which shows that a chosen word wins over it.
const LanguageCase kLanguages[] = {
    {"English",
     -1,
     OS_LANG_ENGLISH,
     {"The Disc Cover is open.", "If you want to continue the game,", "please close the Disc Cover.", ""},
     {"Please insert the", "Quorvane Skyreach™", "Game Disc.", ""},
     {"The Game Disc could not be read.", "Please read the console's", "Instruction Booklet for more information.", ""},
     "Loading..."},
    {"French",
     5,
     OS_LANG_ENGLISH,
     {"Le couvercle est ouvert.", "Pour continuer à jouer,", "veuillez fermer le couvercle.", ""},
     {"Veuillez insérer le", "disque de", "Quorvane™ Brumeval", ""},
     {"La lecture du disque a échoué.", "Veuillez vous référer au manuel", "d'instructions de la console",
      "pour de plus amples informations."},
     "Chargement"},
    {"German",
     4,
     OS_LANG_ENGLISH,
     {"Der Disc-Deckel ist geöffnet.", "Bitte den Disc-Deckel schließen,", "um mit dem Spiel fortzufahren.", ""},
     {"Bitte die", "Quorvane Skyreach™", "Game Disc einlegen.", ""},
     {"Diese Game Disc kann nicht gelesen werden.", "Bitte Bedienungsanleitung der",
      "Konsole lesen, um weitere Informationen", "zu erhalten."},
     "lädt ..."},
    {"Spanish",
     2,
     OS_LANG_ENGLISH,
     {"La tapa está abierta.", "Si quieres seguir jugando,", "debes cerrar la tapa.", ""},
     {"Coloca", "el disco de", "Quorvane Skyreach™", ""},
     {"No se puede leer el disco.", "Consulta el manual de", "instrucciones de la consola",
      "para obtener más información."},
     "cargando"},
    {"Italian",
     3,
     OS_LANG_ENGLISH,
     {"Il coperchio del disco è aperto.", "Se vuoi continuare a giocare", "chiudi il coperchio del disco.", ""},
     {"Inserisci il", "disco di gioco di", "Quorvane Skyreach™", ""},
     {"Impossibile leggere il disco di gioco.", "Consulta il manuale d'istruzioni", "della console",
      "per ulteriori indicazioni."},
     "Caricamento"},
    {"Dutch",
     6,
     OS_LANG_ENGLISH,
     {"De disc-deksel is open.", "Sluit de disc-deksel", "als je verder wilt spelen.", ""},
     {"Plaats", "spel-disc van", "Quorvane Skyreach™", ""},
     {"De spel-disc kon niet worden gelezen.", "Lees de console-", "handleiding voor meer informatie.", ""},
     "bezig met laden"},
};

// Messages are passed on in Windows-1252, so the UTF-8 texts of the table are converted before
// comparing.
Lines Expected(const char* const lines[4]) {
  Lines out;
  for (int i = 0; i < 4; ++i) out.push_back(To1252(lines[i]));
  return out;
}

class DiscMessages : public DiscDriveTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(DiscMessages, EachProblemShowsItsLinesAndClears) {
  const LanguageCase& c = GetParam();
  m_rec.language = c.settingsWord;
  OSHostSetLanguage(c.console);
  // A missing disc and a wrong disc share the insert message, so three texts cover four drive
  // states.
  const struct {
    s32 state;
    const char* const* lines;
  } problems[] = {{DVD_STATE_COVER_OPEN, c.cover},
                  {DVD_STATE_NO_DISK, c.insert},
                  {DVD_STATE_WRONG_DISK, c.insert},
                  {DVD_STATE_RETRY, c.unreadable}};
  for (const auto& p : problems) {
    SCOPED_TRACE(p.state);
    const int frames = m_rec.lastFrames;
    RunTaskThrough(p.state);
    EXPECT_EQ(m_shown, Expected(p.lines));
    EXPECT_EQ(m_rec.lastFrames, frames + 1);  // the game's last frame shown again
  }
  // During a loading screen the loading text replaces the message once the problem is over.
  m_rec.loading = true;
  RunTaskThrough(DVD_STATE_COVER_OPEN);
  // Looks at the newest message, not at m_shown, which still holds the cover text from before the
  // recovery.
  EXPECT_EQ(m_rec.Last(), (Lines{To1252(c.loading), "", "", ""}));
  // The four runs above had no loading screen, so this is the first redraw.
  EXPECT_EQ(m_rec.redraws, 1);
  // Nothing is shown while the drive is fine.
  const int shown = m_rec.shownCount;
  EXPECT_EQ(CheckDiscDriveSyncTask(0, 0), 0);
  EXPECT_EQ(m_rec.shownCount, shown);
}

// The language name becomes part of each test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Languages, DiscMessages, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscDriveTest, UnchosenLanguageFollowsTheConsole) {
  // Each case pairs a console language with its row in kLanguages. The recorder's language is
  // still -1, so the console decides.
  const struct {
    u8 console;
    int row;
  } cases[] = {
      {OS_LANG_GERMAN, 2}, {OS_LANG_FRENCH, 1}, {OS_LANG_SPANISH, 3}, {OS_LANG_ITALIAN, 4}, {OS_LANG_DUTCH, 5}};
  for (const auto& c : cases) {
    OSHostSetLanguage(c.console);
    RunTaskThrough(DVD_STATE_COVER_OPEN);
    EXPECT_EQ(m_shown, Expected(kLanguages[c.row].cover)) << int(c.console);
  }
  // A chosen word outside the table is English; the loading text never follows the console.
  m_rec.language = 9;
  RunTaskThrough(DVD_STATE_COVER_OPEN);
  EXPECT_EQ(m_shown, Expected(kLanguages[0].cover));
  m_rec.language = -1;
  m_rec.loading = true;
  RunTaskThrough(DVD_STATE_COVER_OPEN);
  EXPECT_EQ(m_rec.Last()[0], "Loading...");
}

TEST_F(DiscDriveTest, SoundAndMovieArePausedOnceAndRestored) {
  RunTaskThrough(DVD_STATE_COVER_OPEN);
  // The task may draw the message again and again while it waits, but the pause belongs to the
  // problem, not to the drawing.
  EXPECT_EQ(m_rec.pauses, 1);  // however many times the message was drawn
  EXPECT_GE(m_rec.rumbleStops, 1);
  ASSERT_EQ(m_rec.restored.size(), 1u);
  // What comes back is the state from before the pause: sound effects and music running, the
  // stream paused.
  EXPECT_EQ(m_rec.restored[0], (std::array<bool, 3>{false, true, false}));
  RunTaskThrough(DVD_STATE_RETRY);
  // A new problem pauses again, one pause and one restore for each.
  EXPECT_EQ(m_rec.pauses, 2);
  EXPECT_EQ(m_rec.restored.size(), 2u);
}

// Atomic, because the hook is called on the task's thread while the test reads the values on its
// own.
std::atomic<int> s_waits{0};
std::atomic<int> s_waitState{-1};
void CountWait(DiscDriveState state) {
  ++s_waits;
  s_waitState = state;
}

// A run nobody watches learns why it waits: each problem's message goes to stderr once, in
// UTF-8, however often it is drawn, and the host hears of every check of the wait.
TEST_F(DiscDriveTest, EachProblemIsToldOnceOnStderrAndEveryWaitIsHeard) {
  // These counters outlive a single test, so they start from zero here.
  s_waits = 0;
  DiscDriveSetWaitHook(CountWait);
  ::testing::internal::CaptureStderr();
  RunTaskThrough(DVD_STATE_COVER_OPEN);
  RunTaskThrough(DVD_STATE_NO_DISK);
  const std::string err = ::testing::internal::GetCapturedStderr();
  DiscDriveSetWaitHook(nullptr);
  // The lines are joined with spaces and the empty fourth one adds nothing. The trademark sign is
  // UTF-8 here, not the single byte used on screen.
  EXPECT_EQ(err,
            "disc drive: The Disc Cover is open. If you want to continue the game, please close the Disc Cover.\n"
            "disc drive: Please insert the Quorvane Skyreach\u2122 Game Disc.\n");
  EXPECT_GE(s_waits, 2);
  // The last wait heard belongs to the second problem, the missing disc.
  EXPECT_EQ(s_waitState, DISCDRIVE_INSERT_DISC);
}

TEST_F(DiscDriveTest, InsertMessageStaysWhileTheNewDiscSpinsUp) {
  DVDHostSetDriveState(DVD_STATE_NO_DISK);
  EXPECT_EQ(CheckDiscDriveStatus(), DISCDRIVE_INSERT_DISC);
  DVDHostSetDriveState(DVD_STATE_MOTOR_STOPPED);
  // A stopped motor right after a missing disc still counts as waiting for the disc. Below, the
  // same drive state after a healthy one is merely busy, so the answer depends on the state
  // before.
  EXPECT_EQ(CheckDiscDriveStatus(), DISCDRIVE_INSERT_DISC);
  EXPECT_EQ(m_rec.Last(), Expected(kLanguages[0].insert));
  DVDHostSetDriveState(DVD_STATE_END);
  EXPECT_EQ(CheckDiscDriveStatus(), DISCDRIVE_READY);
  DVDHostSetDriveState(DVD_STATE_MOTOR_STOPPED);
  EXPECT_EQ(CheckDiscDriveStatus(), DISCDRIVE_BUSY);
  DVDHostSetDriveState(DVD_STATE_END);
  // The status was polled directly, without the task around it, so the test has to end the problem
  // itself.
  DiscErrorCleared();
}

TEST_F(DiscDriveTest, FatalErrorShowsNoMessageAndHoldsTheTask) {
  DVDHostSetDriveState(DVD_STATE_FATAL_ERROR);
  std::atomic<bool> returned{false};
  std::thread task([&] {
    CheckDiscDriveSyncTask(0, 0);
    returned = true;
  });
  // No message is going to appear that could be waited for, so a fixed pause gives the task time
  // to return wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned);
  EXPECT_EQ(m_rec.shownCount, 0);
  DVDHostSetDriveState(DVD_STATE_END);
  task.join();
  EXPECT_EQ(m_rec.shownCount, 0);
}

TEST_F(DiscDriveTest, SafeReadStartsAgainAfterAProblem) {
  DVDFileInfo file{};
  ASSERT_TRUE(DVDOpen("game.bin", &file));
  // Disc reads need a buffer aligned to 32 bytes.
  alignas(32) static char buffer[4096];
  std::memset(buffer, 0, sizeof(buffer));
  DVDHostPauseWorker(true);  // the read stays queued until the problem has come
  std::atomic<int> result{0};
  std::thread reader([&] { result = DVDSafeRead(&file, buffer, 4096, 0); });
  // The read must be queued before the drive state changes, otherwise the problem would come
  // before the read and not during it.
  WaitUntil([] { return DVDGetDriveStatus() == DVD_STATE_BUSY; });
  DVDHostSetDriveState(DVD_STATE_RETRY);
  WaitUntil([&] { return m_rec.shownCount > 0; });
  EXPECT_EQ(m_rec.Last(), Expected(kLanguages[0].unreadable));
  // The reader has not returned: the problem is handled inside the call and not reported as a
  // failed read.
  EXPECT_EQ(result, 0);
  // The drive recovers before the worker is let go, so the repeated read meets a healthy drive.
  DVDHostSetDriveState(DVD_STATE_END);
  DVDHostPauseWorker(false);
  reader.join();
  EXPECT_EQ(result, 4096);
  EXPECT_EQ(std::string(buffer, 4096), std::string(4096, 'g'));
  // One problem shows the game's last frame once, and the plain read below leaves this count
  // alone.
  EXPECT_EQ(m_rec.lastFrames, 1);
  DVDClose(&file);

  // Without a problem it reads at once.
  ASSERT_TRUE(DVDOpen("game.bin", &file));
  EXPECT_EQ(DVDSafeRead(&file, buffer, 64, 32), 64);
  DVDClose(&file);
  EXPECT_EQ(m_rec.lastFrames, 1);
}

TEST_F(DiscDriveTest, LevelFilesAreLookedUpOnTheDisc) {
  // The folder name is 72 characters long and its file really exists, so the refusal below can
  // only come from the length.
  const std::string longFolder = "data/levels/" + std::string(60, 'x');
  ASSERT_TRUE(m_disc.Write("disc/" + longFolder + "/asyncstr.rez", "r"));
  // This file lies beside the disc folder, where a lookup of \"..\" would find it if paths could
  // climb out of the root.
  ASSERT_TRUE(m_disc.Write("asyncstr.rez", "outside"));
  // Mounted again after the long folder was added, so that the new file belongs to the mounted
  // disc.
  ASSERT_TRUE(m_disc.Mount("disc"));
  EXPECT_TRUE(LevelPathExistsOnCurrentDisc("data/levels/L01"));
  EXPECT_TRUE(LevelPathExistsOnCurrentDisc("DATA\\Levels\\l01"));
  EXPECT_FALSE(LevelPathExistsOnCurrentDisc("data/levels/L02"));
  EXPECT_FALSE(LevelPathExistsOnCurrentDisc(longFolder));  // does not fit the path buffer
  EXPECT_FALSE(LevelPathExistsOnCurrentDisc(".."));
  EXPECT_FALSE(LevelPathExistsOnCurrentDisc(static_cast<const char*>(nullptr)));
  struct FakeLevel {
    const char* GetDataPath() const { return "data/levels/L01"; }
  } level;
  EXPECT_TRUE(LevelExistsOnCurrentDisc(&level));
  EXPECT_FALSE(LevelExistsOnCurrentDisc(static_cast<FakeLevel*>(nullptr)));
}

TEST_F(DiscDriveTest, SwapAsksForTheOtherDiscOfTheRegionAndRestoresTheSoundOnceItIsIn) {
  m_rec.region = 3;
  // Starts as true, so the false expected later has to come from SwapDiscs.
  std::atomic<bool> cancelled{true};
  // The waiting swap returns only once the other disc is in, so it runs on its own thread while
  // the test changes the disc.
  std::thread swap([&] { cancelled = SwapDiscs(GCSWAP_WAIT); });
  WaitUntil([&] { return m_rec.shownCount > 0; });
  EXPECT_EQ(m_rec.Last(), Expected(kLanguages[0].insert));
  DVDDiskID other{};
  // The other disc differs from the first in the last letter of its game code and in its disc
  // number, 1 instead of 0.
  DVDGenerateDiskID(&other, "JQXD", "K4", 1, 0);
  DVDHostSetDiskID(&other);
  swap.join();
  EXPECT_FALSE(cancelled);
  ASSERT_EQ(m_rec.pauses, 1);
  EXPECT_EQ(m_rec.restored.size(), 1u) << "the sound paused by the message comes back with the new disc";
  // The disc identity is global and TearDown does not reset it, so the first disc is put back for
  // later tests.
  DVDDiskID first{};
  DVDGenerateDiskID(&first, "JQXE", "K4", 0, 0);
  DVDHostSetDiskID(&first);
}

TEST_F(DiscDriveTest, BCancelsACancellableSwap) {
  PADHostReset();
  ASSERT_TRUE(PADHostLoadInputText("0 0 B\n", nullptr));
  PAD_init();
  PADHostNextFrame();
  // The scripted frame is advanced and then read, in this order, so the B press is already known
  // when the swap begins.
  PAD_update();
  // True means cancelled. The call can run on the test's own thread because the press ends it
  // without a new disc.
  EXPECT_TRUE(SwapDiscs(GCSWAP_CANCELLABLE));
  EXPECT_EQ(m_rec.lastFrames, 1);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_END);
  PAD_restore();
  PADHostReset();
}

}  // namespace
