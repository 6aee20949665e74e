// Entry of the game program on the host: reads the host options, hands them to the platform
// layers, then runs the program as the console does: start-up, then the level loop. The
// console program never exits; the host one stops after --frames N frames, when its window is
// closed, when a reset is asked for, or when the game waits for something nobody can give it
// (another disc). The last line names where and why it stopped; the status is not 0 when the
// run failed (the level it asked for was never entered or was loaded with errors, the
// configuration was refused, an output was not written).
// The console program's own standard output is its debug line: on the host it joins the debug
// print (the error output with --verbose, nowhere otherwise), and the standard output carries
// only the host's report lines.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "corelib/sysprint.h"
#include "corelib/sysprint_host.h"
#include "display/screenqelgl.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "game_logic/gameloop_host.h"
#include "game_logic/startup.h"
#include "game_logic/statetrace.h"
#include "loader/hostoptions.h"
#include "loader/loader_host.h"
#include "platform/ax/ax_host.h"
#include "platform/card/card_host.h"
#include "platform/dvd/dvd_host.h"
#include "platform/gx/output/png.h"
#include "platform/gx/output/window.h"
#include "platform/hostlink/hostlink_host.h"
#include "platform/os/os_host.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/vi_host.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "shell/movieplayer.h"
#include "system/alloc.h"
#include "system/gc/discdrive.h"
#include "weapons/weapon.h"

// The game program's memory start-up routes the graphics library's allocations to the labelled
// allocator before the device exists.
void ZNKI_renderermeminit() { CScreenQelGL::MemInit(); }

namespace {

// The file every disc of the game holds; a folder without it is no disc of the game.
constexpr const char* kDiscOwnFile = "data/game.xml";

bool HoldsTheDiscsOwnFiles(const char* dir) {
  struct stat st {};
  const std::string path = std::string(dir) + "/" + kDiscOwnFile;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Any fixed value would do; this is where the generator starts before anything seeds it.
constexpr uint32_t kHeadlessRandomSeed = 1;

long s_frameLimit = -1;
long s_frames = 0;
const char* s_screenshot = nullptr;
long s_screenshotAt = -1;
long s_screenshotAtMovieFrame = -1;
bool s_screenshotFailed = false;
bool s_window = false;
// Nobody watches or paces the run: it must play the same every time (see below).
bool s_headless = false;
bool s_wav = false;
// The host's report lines; the process's standard output once the console program's is moved.
FILE* s_report = stdout;

// --frame-times: the wall time each frame of play took, from the end of the frame before (the
// level's start for its first frame) to its own end, the run's own outputs (trace, window,
// pictures) left out.
FILE* s_frameTimes = nullptr;
const char* s_frameTimesPath = nullptr;
bool s_frameTimesFailed = false;
std::chrono::steady_clock::time_point s_frameStart;

void StartFrameClock() { s_frameStart = std::chrono::steady_clock::now(); }

void FailFrameTimes() {
  if (!s_frameTimesFailed)
    std::fprintf(stderr, "qrv4rdvd: the frame times %s cannot be written on: %s\n", s_frameTimesPath,
                 std::strerror(errno));
  s_frameTimesFailed = true;
}

void WriteFrameTime(long frame) {
  if (!s_frameTimes || s_frameTimesFailed) return;
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - s_frameStart;
  if (std::fprintf(s_frameTimes, "%ld %.3f\n", frame, took.count()) < 0) FailFrameTimes();
}

// False when a write or the close failed.
bool CloseFrameTimes() {
  if (!s_frameTimes) return true;
  if (std::fclose(s_frameTimes) != 0) FailFrameTimes();
  s_frameTimes = nullptr;
  return !s_frameTimesFailed;
}

// From here on what the console program writes to its standard output goes where the debug
// print goes; the report lines keep the original standard output.
void MoveTheProgramsOutputToTheDebugLine(bool verbose) {
  std::fflush(stdout);
  const int report = dup(STDOUT_FILENO);
  const int debug = verbose ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (report < 0 || debug < 0) {
    if (report >= 0) close(report);
    if (debug >= 0) close(debug);
    return;  // the report and the program's output stay together
  }
  FILE* reportFile = fdopen(report, "w");
  if (!reportFile) {
    close(report);
    close(debug);
    return;
  }
  if (dup2(debug, STDOUT_FILENO) < 0) {
    std::fclose(reportFile);
    close(debug);
    return;
  }
  close(debug);
  // Line by line: each report line is out as soon as it is written, and the program's lines
  // keep their places among the debug print's.
  std::setvbuf(reportFile, nullptr, _IOLBF, 0);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  s_report = reportFile;
}

// Writes the frame the video interface shows now, named in the report as the run's frame or as
// `movieFrame` of a movie; false (message given) when none is shown yet.
bool WriteScreenshot(const char* path, long movieFrame = -1) {
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  if (!VIHostReadShownYuv422(&rgba, &width, &height)) {
    std::fprintf(stderr, "qrv4rdvd: no frame has been shown yet; %s not written\n", path);
    return false;
  }
  if (!GXPngWrite(path, rgba.data(), width, height)) {
    std::fprintf(stderr, "qrv4rdvd: cannot write %s\n", path);
    return false;
  }
  if (movieFrame >= 0)
    std::fprintf(s_report, "qrv4rdvd: movie frame %ld written to %s\n", movieFrame, path);
  else
    std::fprintf(s_report, "qrv4rdvd: frame %ld written to %s\n", s_frames, path);
  return true;
}

// The errors of the run, by when they came: start-up (up to the level loop), the first level's
// load (up to its first frame), or play.
enum class RunPhase { StartUp, LevelLoad, Play };

// Files read at start-up that the game replaces by a fallback when it refuses them: a run
// goes on without them and says so once.
struct OptionalFile {
  const char* name;  // as the errors about it name it
  const char* fallback;
};
constexpr OptionalFile kOptionalFiles[] = {
    {"game.cfg", "the configuration's defaults"},
    {"version.xml", "version 0.0"},
};

std::mutex s_errorsLock;
RunPhase s_phase = RunPhase::StartUp;
std::string s_configRefused;   // the first start-up error about a file without a fallback
std::string s_levelLoadError;  // the first load error of the first level
bool s_optionalRefused[std::size(kOptionalFiles)] = {};

// Called under the error print's lock, on whichever thread reported it.
void SortError(const char* text) {
  std::lock_guard<std::mutex> lock(s_errorsLock);
  if (s_phase == RunPhase::StartUp) {
    for (size_t i = 0; i < std::size(kOptionalFiles); ++i) {
      if (std::strstr(text, kOptionalFiles[i].name)) {
        s_optionalRefused[i] = true;
        return;
      }
    }
    if (s_configRefused.empty()) s_configRefused = text;
  } else if (s_phase == RunPhase::LevelLoad && s_levelLoadError.empty() && !std::strncmp(text, "LoadLevel: ", 11)) {
    s_levelLoadError = text;
  }
}

// The level loop begins: each optional file refused at start-up is named once with its fallback.
void EndStartUp() {
  std::lock_guard<std::mutex> lock(s_errorsLock);
  s_phase = RunPhase::LevelLoad;
  for (size_t i = 0; i < std::size(kOptionalFiles); ++i) {
    if (s_optionalRefused[i]) {
      std::fprintf(stderr, "qrv4rdvd: %s was refused; the run goes on with %s\n", kOptionalFiles[i].name,
                   kOptionalFiles[i].fallback);
    }
  }
}

// Why a run whose level was entered still failed: its configuration or its level's data was
// refused. Empty when neither was.
std::string RefusedData() {
  std::lock_guard<std::mutex> lock(s_errorsLock);
  if (!s_configRefused.empty()) return "the configuration was refused (" + s_configRefused + ")";
  if (!s_levelLoadError.empty()) return "the level was loaded with errors (" + s_levelLoadError + ")";
  return {};
}

const char* LevelNow() {
  const Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  return level && level->m_name ? level->m_name : "(none)";
}

// Where the run left the first player, what he holds and the action he is offered, for the debug print.
void ReportWhereThePlayerStands() {
  const SceneNode* avatar = CScene::GetNumAvatars() > 0 ? CScene::GetAvatarNode(0) : nullptr;
  if (!avatar) return;
  const CMatrix& m = avatar->GetTMLocalToWorld();
  SysPrintMsg("qrv4rdvd: the player stands at (%.2f, %.2f, %.2f)\n", m.m[3][0], m.m[3][1], m.m[3][2]);
  const Player* player = avatar->AsPlayer();
  const PlayerWeaponObject* held = player ? player->GetCurrentPlayerWeapon() : nullptr;
  const CWeapon* weapon = held ? held->GetWeapon() : nullptr;
  if (weapon)
    SysPrintMsg("qrv4rdvd: the player holds weapon %08x (%d in the clip, %d in reserve)\n", held->GetWeaponCRC(),
                int(weapon->m_roundsInClip), int(weapon->m_reserveAmmo));
  // The action the use button would take, as its prompt reads on the HUD.
  if (const CSAEntry* offered = player ? player->GetCSA() : nullptr)
    SysPrintMsg("qrv4rdvd: the player is offered \"%.*s\"\n", CSAEntry::kPromptCapacity - 1, offered->m_promptText);
}

// Brings the output files to their end: false when a write, flush or close of one failed.
bool CloseTheOutputs() {
  bool written = !s_wav || AXHostCloseWav();
  written = StateTrace_Close() && written;
  written = CloseFrameTimes() && written;
  written = OSHostSyncPersistent() && written;
  return !CARDHostWritesFailed() && written;
}

// The last line and the status: a run fails when the level it asked for was never entered
// (a run of 0 frames asks for none), when a screenshot it asked for was not written, or when
// the caller says so. The line names the last error reported when the level was not entered.
// Returns the status.
int FinishRun(const char* why, bool failed) {
  if (s_screenshot && s_screenshotAt >= 0) {
    std::fprintf(stderr, "qrv4rdvd: the run ended before frame %ld; %s not written\n", s_screenshotAt, s_screenshot);
    s_screenshotFailed = true;
  } else if (s_screenshot && s_screenshotAtMovieFrame >= 0) {
    std::fprintf(stderr, "qrv4rdvd: no movie showed its frame %ld; %s not written\n", s_screenshotAtMovieFrame,
                 s_screenshot);
    s_screenshotFailed = true;
  } else if (s_screenshot && !WriteScreenshot(s_screenshot)) {
    s_screenshotFailed = true;
  }
  const char* asked = GameLoop_HostAskedLevel();
  const bool entered = s_frameLimit == 0 || GameLoop_HostAskedLevelEntered();
  std::string line = "qrv4rdvd: stopped ";
  const char* now = LevelNow();
  line += !entered && asked && !std::strcmp(asked, now) ? "before entering level " : "in level ";
  line += now;
  line += " after " + std::to_string(s_frames) + " frames";
  if (why) line += std::string(": ") + why;
  const std::string refused = entered ? RefusedData() : std::string();
  if (!entered) {
    std::string error = *GameLoop_HostAskedLevelError() ? GameLoop_HostAskedLevelError() : SysPrintLastError();
    std::replace(error.begin(), error.end(), '\n', ' ');
    line += std::string("; level ") + (asked ? asked : "(none)") + " was never entered";
    if (!error.empty()) line += " (" + error + ")";
  } else if (!refused.empty()) {
    line += "; " + refused;
  }
  // Each output that failed has said so on stderr as it failed.
  const bool outputsFailed = !CloseTheOutputs();
  if (outputsFailed) line += "; an output file was not written in full";
  std::fprintf(s_report, "%s\n", line.c_str());
  ReportWhereThePlayerStands();
  std::fflush(nullptr);
  return failed || !entered || !refused.empty() || s_screenshotFailed || outputsFailed ? 1 : 0;
}

[[noreturn]] void EndRun(const char* why, bool failed = false) {
  const int status = FinishRun(why, failed);
  // Service threads are still running, as on the console: leave without unwinding them.
  _exit(status);
}

void ShowInWindow() {
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  if (GXWindowIsOpen() && VIHostReadShownYuv422(&rgba, &width, &height)) GXWindowPresent(rgba.data(), width, height);
}

// Runs at the end of every frame; true stops the program.
bool CountFrame() {
  ++s_frames;
  WriteFrameTime(s_frames);
  StateTrace_WriteFrame(s_frames);
  ShowInWindow();
  const bool last = s_frameLimit >= 0 && s_frames >= s_frameLimit;
  const bool atTheLastFrame = s_screenshotAt < 0 && s_screenshotAtMovieFrame < 0 && last;
  if (s_screenshot && (s_frames == s_screenshotAt || atTheLastFrame)) {
    if (!WriteScreenshot(s_screenshot)) s_screenshotFailed = true;
    s_screenshot = nullptr;
  }
  if (GXWindowIsOpen() && GXWindowCloseRequested()) EndRun("the window was closed");
  StartFrameClock();
  return last;
}

// The movies run on their own clock, apart from the run's frames: a picture asked for by its
// number in the movie is taken from the first screen that shows it or a later picture.
void CountMovieFrame(uint32_t frame) {
  if (!s_screenshot || s_screenshotAtMovieFrame < 0 || long(frame) < s_screenshotAtMovieFrame) return;
  if (!WriteScreenshot(s_screenshot, long(frame))) s_screenshotFailed = true;
  s_screenshot = nullptr;
}

// A level's load takes as many retraces as the machine needs. Headless, the input script's clock
// stands still from the level's set-up to its first frame, so that the script's frames meet the
// same moments of the level in every run, however loaded the machine is.
void HoldTheScriptWhileALevelLoads(const char* step) {
  if (!s_headless) return;
  if (!std::strcmp(step, "GameLoop_InitLevel")) PADHostHoldScript(true);
  if (!std::strcmp(step, "Play")) PADHostHoldScript(false);
}

// Follows the run's phases; --frames 0 stops as the level is about to play its first frame.
void ObserveStep(const char* step) {
  HoldTheScriptWhileALevelLoads(step);
  if (s_phase == RunPhase::StartUp && !std::strcmp(step, "GameLoop_InitLevel")) EndStartUp();
  if (!std::strcmp(step, "Play")) {
    StartFrameClock();
    {
      std::lock_guard<std::mutex> lock(s_errorsLock);
      s_phase = RunPhase::Play;
    }
    if (s_frameLimit == 0) EndRun(nullptr);
  }
}

// A wait for the drive or another disc. In a window the person watching sees the message and
// may close the window. Headless, nobody can change the disc: every frame left would show the
// same message, so the frames asked for are counted as spent in the wait at once (a screenshot
// due in them shows the message) and the run ends; without a count it ends at once.
void WaitingForTheDisc(DiscDriveState) {
  if (s_window) {
    ShowInWindow();
    if (GXWindowCloseRequested()) EndRun("the window was closed while the game waited for the disc");
    return;
  }
  if (s_frameLimit > s_frames) {
    if (s_screenshot && s_screenshotAt > s_frames && s_screenshotAt <= s_frameLimit) s_screenshotAt = -1;
    s_frames = s_frameLimit;
  }
  std::fprintf(stderr, "qrv4rdvd: the game waits for a disc change, which a run without a window cannot make\n");
  EndRun("waiting for a disc change", true);
}

// A reset asked for by the reset button or the pads restarts the console: the host run ends
// with the platform's restart status after its last line.
void OnReset(s32 reset, u32 resetCode, BOOL forceMenu) {
  if (reset == OS_RESET_SHUTDOWN) {
    // The hand-over to the next program of the start chain: the default shutdown, which returns.
    OSHostSetResetHook(nullptr);
    OSResetSystem(reset, resetCode, forceMenu);
    OSHostSetResetHook(OnReset);
    return;
  }
  std::fprintf(s_report, "qrv4rdvd: a reset was requested (reset button or B+X+Start held)\n");
  FinishRun("reset requested", false);
  OSHostSetResetHook(nullptr);
  OSResetSystem(reset, resetCode, forceMenu);
}

// The scripted pads step once per retrace. They step before the retrace's callback: the
// graphics library takes the callback after the retrace for itself once the display is up,
// and nothing in the program uses the one before it.
void StepPads(u32 /*retraceCount*/) { PADHostNextFrame(); }

}  // namespace

int main(int argc, char** argv) {
  HostOptions o;
  bool help = false;
  if (!ParseOptions("qrv4rdvd", argc, argv, o, help)) {
    PrintUsage("qrv4rdvd", stderr);
    return 2;
  }
  if (help) {
    PrintUsage("qrv4rdvd", stdout);
    return 0;
  }
  if (!o.disc) {
    std::fprintf(stderr, "qrv4rdvd: --disc DIR is required\n");
    return 2;
  }
  if (!UseDiscRoot("qrv4rdvd", o.disc)) return 2;
  if (!HoldsTheDiscsOwnFiles(o.disc)) {
    std::fprintf(stderr, "qrv4rdvd: %s is not a disc of the game: it has no %s\n", o.disc, kDiscOwnFile);
    return 2;
  }
  if (!CheckHostFiles("qrv4rdvd", o)) return 2;
  OSHostSetVerbose(o.verbose);
  if (!OSHostMapPersistent(o.persist)) {
    std::fprintf(stderr, "qrv4rdvd: cannot use the persistent block file %s\n", o.persist);
    return 2;
  }
  if (o.input && !PADHostLoadInput(o.input)) return 2;
  if (o.hostdir && !PCHostSetDirectory(o.hostdir)) {
    std::fprintf(stderr, "qrv4rdvd: host directory %s cannot be opened\n", o.hostdir);
    return 2;
  }
  // A slot without a card file stays empty; a card file that does not exist yet becomes a new card.
  const char* cards[CARD_NUM_SLOTS] = {o.cardA, o.cardB};
  for (s32 chan = 0; chan < s32(CARD_NUM_SLOTS); ++chan) {
    if (cards[chan] && !CARDHostInsertFile(chan, cards[chan])) {
      std::fprintf(stderr, "qrv4rdvd: cannot use %s as the card in slot %c\n", cards[chan], 'A' + chan);
      return 2;
    }
  }
  // A window is watched by a person: it runs at the console's pace and reads the keyboard and controllers.
  if (o.window) {
    if (!GXWindowOpen("qrv4rdvd", 640, 480)) {
      std::fprintf(stderr, "qrv4rdvd: cannot open a window\n");
      return 2;
    }
    PADHostUseSDL(true);
    s_window = true;
  }
  VIHostSetRealtime(o.realtime || o.window);
  // Headless runs repeat exactly: the random numbers start from a fixed seed instead of the clock.
  s_headless = !o.realtime && !o.window;
  if (s_headless) GameMain_HostSetRandomSeed(kHeadlessRandomSeed);
  VIHostSetTvFormat(o.tvFormat);
  if (o.wav && !AXHostOpenWav(o.wav)) return 2;
  if (o.stateTrace && !StateTrace_Open(o.stateTrace)) return 2;
  if (o.frameTimes && !(s_frameTimes = std::fopen(o.frameTimes, "w"))) {
    std::fprintf(stderr, "qrv4rdvd: cannot use %s for the frame times: %s\n", o.frameTimes, std::strerror(errno));
    return 2;
  }
  s_frameTimesPath = o.frameTimes;
  s_wav = o.wav != nullptr;
  // Heard live, the audio device plays the sound and paces it; otherwise the retraces do.
  if (!((o.window || o.realtime) && AXHostOpenDevice())) AXHostClockFromRetraces();
  QrvLoaderHostSetHandOverArgs(HandOverArgs(o));
  MoveTheProgramsOutputToTheDebugLine(o.verbose);

  OSInit();
  DVDInit();
  VISetPreRetraceCallback(StepPads);
  s_frameLimit = o.frames;
  s_screenshot = o.screenshot;
  s_screenshotAt = o.screenshotAt;
  s_screenshotAtMovieFrame = o.screenshotAtMovieFrame;
  CMoviePlayer::SetFrameObserver(CountMovieFrame);
  GameLoop_SetFrameHook(CountFrame);
  GameLoop_SetStepObserver(ObserveStep);
  SysPrintSetErrorObserver(SortError);
  DiscDriveSetWaitHook(WaitingForTheDisc);
  OSHostSetResetHook(OnReset);

  GameMain_Startup();
  GameLoop_Run();
  EndRun(nullptr);
}
