/*
 * Polls the DVD drive, turns its status into a DiscDriveState and holds the game behind a
 * localized message while there is a disc problem. The sync task and DVDSafeRead loop around
 * CheckDiscDriveStatus, SwapDiscs around CheckDiscChangeStatus. Showing a message also pauses
 * movie and sound and keeps their earlier state in variables here, so a loop that showed one must
 * finish with DiscErrorCleared, which gives that state back. The game is reached through the
 * services and the wait hook, each checked for null before it is called.
 */
#include "system/gc/discdrive.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "corelib/pad.h"
#include "corelib/sysprint.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "system/gc/discfont.h"

namespace {

DiscDriveServices s_services{};
DiscDriveWaitHook s_waitHook = nullptr;
// The state whose message went to stderr last; ready once a problem is over.
DiscDriveState s_printedState = DISCDRIVE_READY;

// Pause memory across one disc problem.
bool _bMoviePauseStateFlagsSet = false;
// While this is set, the three values below hold the state from before the problem and must not be
// overwritten.
bool _bAudioPauseStateFlagsSet = false;
bool _bSfxPausedStateBeforeDriveOpen = false;
bool _bStreamPausedStateBeforeDriveOpen = false;
bool _bMusicPausedStateBeforeDriveOpen = false;
// The last state CheckDiscDriveStatus took from the drive itself; it lets the insert message
// outlast a busy status.
DiscDriveState laststate = DISCDRIVE_READY;

DVDCommandBlock g_SwapDiskCommandBlock;

constexpr size_t kLevelPathBuffer = 80;
constexpr const char* kLevelProbeFile = "/asyncstr.rez";

using MessageTable = const char* const (*)[DISCDRIVE_LINES];

// By the console's language order: English, German, French, Spanish, Italian, Dutch.
const MessageTable kByConsoleLanguage[] = {DiscErrorMsg_English, DiscErrorMsg_German,  DiscErrorMsg_French,
                                           DiscErrorMsg_Spanish, DiscErrorMsg_Italian, DiscErrorMsg_Dutch};

struct SettingsLanguage {
  int word;
  MessageTable messages;
  const char* const* loading;
};
// A word that isn't listed, such as 1 or 7, gives English; MessagesForLanguage treats -1
// separately.
const SettingsLanguage kBySettingsWord[] = {
    {2, DiscErrorMsg_Spanish, &DiscLoadingMsg_Spanish}, {3, DiscErrorMsg_Italian, &DiscLoadingMsg_Italian},
    {4, DiscErrorMsg_German, &DiscLoadingMsg_German},   {5, DiscErrorMsg_French, &DiscLoadingMsg_French},
    {6, DiscErrorMsg_Dutch, &DiscLoadingMsg_Dutch},
};

// Without the service the result is -1, which makes MessagesForLanguage go by the console's own
// language.
int LanguageWord() { return s_services.languageWord ? s_services.languageWord() : -1; }

MessageTable MessagesForLanguage() {
  const int word = LanguageWord();
  for (const SettingsLanguage& l : kBySettingsWord) {
    if (l.word == word) return l.messages;
  }
  if (word == -1) {
    const u8 console = OSGetLanguage();
    // The check keeps a language number above 5 from reading past the table; it falls through to
    // English.
    if (console < std::size(kByConsoleLanguage)) return kByConsoleLanguage[console];
  }
  return DiscErrorMsg_English;
}

const char* LoadingText() {
  const int word = LanguageWord();
  for (const SettingsLanguage& l : kBySettingsWord) {
    if (l.word == word) return *l.loading;
  }
  return DiscLoadingMsg_English;
}

void PollReset() {
  if (s_services.pollReset) s_services.pollReset();
}

void WaitingOneRetrace(DiscDriveState state) {
  if (s_waitHook) s_waitHook(state);
}

// The ROM font's Windows-1252 as UTF-8: Latin-1 maps one to one; of the rest only the trade
// mark sign is used.
std::string Utf8FromRomFont(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      out += char(c);
    } else if (c == 0x99) {
      out += "\xE2\x84\xA2";
    } else if (c >= 0xA0) {
      // Splits the character into two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
      // 0xA9.
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else {
      out += '?';
    }
  }
  return out;
}

void PrintMessageOnce(DiscDriveState state, const char* const* lines) {
  // Messages are shown again on each poll, but stderr gets a line only when the state changes.
  if (state == s_printedState) return;
  s_printedState = state;
  std::string text = "disc drive:";
  for (int i = 0; i < DISCDRIVE_LINES; ++i) {
    if (lines[i] && *lines[i]) text.append(" ").append(Utf8FromRomFont(lines[i]));
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

bool LoadingScreenActive() { return s_services.loadingScreenActive && s_services.loadingScreenActive(); }

// The console shows its own screen after a fatal drive error; nothing goes on while it lasts.
void WaitOutFatalError() {
  while (DVDGetDriveStatus() == DVD_STATE_FATAL_ERROR) {
    VIWaitForRetrace();
    OSYieldThread();
  }
}

// Callers take a state above DISCDRIVE_BUSY as a problem that needs a message. A waiting drive or
// a stopped motor is merely busy here, while CheckDiscChangeStatus reads both as a request for a
// disc.
DiscDriveState MapDriveStatus(s32 status) {
  switch (status) {
    case DVD_STATE_BUSY:
    case DVD_STATE_WAITING:
    case DVD_STATE_MOTOR_STOPPED:
    case DVD_STATE_PAUSING:
      return DISCDRIVE_BUSY;
    case DVD_STATE_COVER_OPEN:
      return DISCDRIVE_COVER_OPEN;
    case DVD_STATE_NO_DISK:
    case DVD_STATE_WRONG_DISK:
      return DISCDRIVE_INSERT_DISC;
    case DVD_STATE_RETRY:
      return DISCDRIVE_UNREADABLE;
    default:
      return DISCDRIVE_READY;
  }
}

s32 DriveStatus() {
  s32 status = DVDGetDriveStatus();
  if (status == DVD_STATE_FATAL_ERROR) {
    WaitOutFatalError();
    // Read again, because the fatal status is out of date once the wait ends.
    status = DVDGetDriveStatus();
  }
  return status;
}

bool PadHoldsB() {
  PAD_update();
  for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port) {
    if (PAD_state(port) & PAD_BUTTON_B) return true;
  }
  return false;
}

}  // namespace

void DiscDriveSetServices(const DiscDriveServices& services) { s_services = services; }
void DiscDriveSetWaitHook(DiscDriveWaitHook hook) { s_waitHook = hook; }

DiscDriveState CheckDiscDriveStatus() {
  DiscDriveState state = MapDriveStatus(DriveStatus());
  // While a new disc spins up the insert message stays.
  if (state == DISCDRIVE_BUSY && (laststate == DISCDRIVE_INSERT_DISC || laststate == DISCDRIVE_INSERT_OTHER_DISC)) {
    // laststate stays as it is, so the message lasts through repeated busy polls: no disc, busy,
    // busy, ready gives insert, insert, insert, ready.
    state = laststate;
  } else {
    laststate = state;
  }
  if (state > DISCDRIVE_BUSY) DisplayMessage(state);
  return state;
}

DiscDriveState CheckDiscChangeStatus() {
  DiscDriveState state = DISCDRIVE_READY;
  switch (DriveStatus()) {
    case DVD_STATE_BUSY:
    case DVD_STATE_PAUSING:
      state = DISCDRIVE_BUSY;
      break;
    case DVD_STATE_WAITING:
    case DVD_STATE_NO_DISK:
    case DVD_STATE_WRONG_DISK:
    case DVD_STATE_MOTOR_STOPPED: {
      const DVDDiskID* id = DVDGetCurrentDiskID();
      // With disc number 0, or no ID at all, the other disc is asked for; a different number gives
      // the plain insert message.
      state = id && id->diskNumber != 0 ? DISCDRIVE_INSERT_DISC : DISCDRIVE_INSERT_OTHER_DISC;
      break;
    }
    case DVD_STATE_COVER_OPEN:
      state = DISCDRIVE_COVER_OPEN;
      break;
    case DVD_STATE_RETRY:
      state = DISCDRIVE_UNREADABLE;
      break;
    default:
      break;
  }
  if (state > DISCDRIVE_BUSY) DisplayMessage(state);
  return state;
}

int CheckDiscDriveSyncTask(int /*arg*/, int /*lateness*/) {
  bool problem = false;
  for (;;) {
    const DiscDriveState state = CheckDiscDriveStatus();
    PollReset();
    // Busy lets the caller go on too; only states with a message hold it here.
    if (state <= DISCDRIVE_BUSY) break;
    problem = true;
    VIWaitForRetrace();
    WaitingOneRetrace(state);
    OSYieldThread();
  }
  if (problem) DiscErrorCleared();
  return 0;
}

void DisplayMessage(DiscDriveState state) {
  if (state < 0 || state >= DISCDRIVE_STATES) return;
  const char* const* lines = MessagesForLanguage()[state];
  PrintMessageOnce(state, lines);
  TEMP_DisplayMessage(lines[0], lines[1], lines[2], lines[3]);
}

void TEMP_DisplayMessage(const char* line1, const char* line2, const char* line3, const char* line4) {
  const char* const lines[DISCDRIVE_LINES] = {line1, line2, line3, line4};
  if (s_services.showMessage) {
    s_services.showMessage(lines);
  } else {
    DiscFontShowScreen(lines);
  }
  if (s_services.stopRumble) s_services.stopRumble();
  // The first message of a problem pauses movie and sound, remembering how they were.
  if (!_bMoviePauseStateFlagsSet && s_services.pauseMovie) _bMoviePauseStateFlagsSet = s_services.pauseMovie();
  if (!_bAudioPauseStateFlagsSet) {
    // The states must be read before pauseAllSound, or the pause made here would be remembered as
    // the earlier state.
    if (s_services.soundPauseStates) {
      s_services.soundPauseStates(&_bSfxPausedStateBeforeDriveOpen, &_bStreamPausedStateBeforeDriveOpen,
                                  &_bMusicPausedStateBeforeDriveOpen);
    }
    if (s_services.pauseAllSound) s_services.pauseAllSound();
    _bAudioPauseStateFlagsSet = true;
  }
}

void DiscErrorCleared() {
  // Lets the same message print again when the next problem comes.
  s_printedState = DISCDRIVE_READY;
  const bool loading = LoadingScreenActive();
  if (loading) {
    // This call may itself pause movie and sound, so it has to come before the restoring steps
    // below, which undo that.
    TEMP_DisplayMessage(LoadingText(), "", "", "");
  } else if (s_services.showLastFrame) {
    s_services.showLastFrame();
  }
  if (_bAudioPauseStateFlagsSet && s_services.restoreSoundPause) {
    s_services.restoreSoundPause(_bSfxPausedStateBeforeDriveOpen, _bStreamPausedStateBeforeDriveOpen,
                                 _bMusicPausedStateBeforeDriveOpen);
  }
  // Cleared even without a restore service, so the next problem records fresh states.
  _bAudioPauseStateFlagsSet = false;
  if (_bMoviePauseStateFlagsSet && s_services.resumeMovie) s_services.resumeMovie();
  _bMoviePauseStateFlagsSet = false;
  if (loading && s_services.redrawLoadingScreen) s_services.redrawLoadingScreen();
}

// Waits for a ready drive, starts the read and polls it, then waits for ready again. A problem
// noticed after the start cancels the read and repeats it, with no limit on tries. The result is
// the requested length, not a count from the drive, or DVD_RESULT_FATAL_ERROR when the read can't
// be started.
int DVDSafeRead(DVDFileInfo* file, void* buffer, int length, int offset) {
  bool problem = false;
  for (;;) {
    const DiscDriveState state = CheckDiscDriveStatus();
    if (state > DISCDRIVE_BUSY) {
      problem = true;
      WaitingOneRetrace(state);
    }
    PollReset();
    // Unlike the sync task, this loop doesn't let busy pass: the read starts only on a ready
    // drive.
    if (state == DISCDRIVE_READY) break;
    OSYieldThread();
  }
  for (;;) {
    // On a repeat this runs once the drive is ready again, so movie and sound are given back
    // before the new attempt.
    if (problem) DiscErrorCleared();
    problem = false;
    // No callback is passed, so the end of the read is found by polling the command block below.
    if (!DVDReadAsyncPrio(file, buffer, length, offset, nullptr, DVD_PRIO_MEDIUM)) {
      SysPrintMsg("DVDSafeRead: read of %d bytes at %d refused\n", length, offset);
      return DVD_RESULT_FATAL_ERROR;
    }
    for (;;) {
      const s32 block = DVDGetCommandBlockStatus(&file->cb);
      if (block != DVD_STATE_BUSY && block != DVD_STATE_WAITING) break;
      PollReset();
      if (CheckDiscDriveStatus() > DISCDRIVE_BUSY) {
        // The command may still be pending here; the next loop waits for the drive and the cancel
        // after it ends the command.
        problem = true;
        break;
      }
      OSYieldThread();
    }
    for (;;) {
      const DiscDriveState state = CheckDiscDriveStatus();
      if (state > DISCDRIVE_BUSY) {
        problem = true;
        WaitingOneRetrace(state);
      }
      PollReset();
      if (state == DISCDRIVE_READY) break;
      OSYieldThread();
    }
    if (!problem) return length;
    // The read met a problem: whatever it brought is not trusted; read again.
    DVDCancelAsync(&file->cb, nullptr);
  }
}

bool LevelPathExistsOnCurrentDisc(std::string_view dataPath) {
  std::string path(dataPath);
  path += kLevelProbeFile;
  // The limit counts the NUL, so 79 characters pass and 80 don't. The probe name takes 13, which
  // leaves 66 for the data path.
  if (path.size() >= kLevelPathBuffer) return false;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return DVDConvertPathToEntrynum(path.c_str()) != -1;
}

bool LevelPathExistsOnCurrentDisc(const char* dataPath) {
  return dataPath && LevelPathExistsOnCurrentDisc(std::string_view(dataPath));
}

// Returns true when the swap was cancelled with B and false when it went through.
bool SwapDiscs(GcSwapDiscsMode mode) {
  static const char kRegions[] = {'E', 'P', 'F', 'D', 'S'};
  const int region = s_services.regionWord ? s_services.regionWord() : 0;
  // Region 1 gives "JQXP"; 0 and numbers outside 1 to 4 give "JQXE".
  const char game[5] = {'J', 'Q', 'X', region >= 1 && region <= 4 ? kRegions[region] : 'E', 0};
  const DVDDiskID* current = DVDGetCurrentDiskID();
  DVDDiskID wanted{};
  // With discs numbered 0 and 1, 1 minus the current number names the other one. Without an ID the
  // current disc counts as 0, so disc 1 is requested.
  DVDGenerateDiskID(&wanted, game, "K4", u8(1 - (current ? current->diskNumber : 0)), 0);
  while (!DVDChangeDiskAsync(&g_SwapDiskCommandBlock, &wanted, nullptr)) {
    PollReset();
    OSYieldThread();
  }
  bool messageShown = false;
  for (DiscDriveState state; (state = CheckDiscChangeStatus()) != DISCDRIVE_READY;) {
    PollReset();
    VIWaitForRetrace();
    if (state > DISCDRIVE_BUSY) {
      WaitingOneRetrace(state);
      messageShown = true;
    }
    // Tested on busy rounds as well, so B can cancel before any message has appeared.
    if (mode == GCSWAP_CANCELLABLE && PadHoldsB()) {
      while (!DVDCancelAsync(&g_SwapDiskCommandBlock, nullptr)) OSYieldThread();
      DiscErrorCleared();
      return true;
    }
    OSYieldThread();
  }
  // The message paused sound and movie; a swap that completes gives them back as a cancelled
  // one does, or they would stay paused for the rest of the game.
  if (messageShown) DiscErrorCleared();
  return false;
}
