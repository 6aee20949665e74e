#pragma once
// Disc-drive supervision: a periodic task and every game disc read watch the drive; while the
// cover is open, the disc is missing or wrong, or it cannot be read, the console maker's
// message is shown in the player's language and the game waits; once the drive is ready the
// picture, sound and movie are restored. Also: whether a level's files are on the inserted
// disc, and the request for the other disc of the set.

#include <string_view>

#include "platform/dvd/dvd.h"

enum DiscDriveState {
  DISCDRIVE_READY = 0,
  DISCDRIVE_BUSY = 1,
  DISCDRIVE_COVER_OPEN = 2,
  DISCDRIVE_INSERT_DISC = 3,
  DISCDRIVE_INSERT_OTHER_DISC = 4,  // the disc swap only
  DISCDRIVE_UNREADABLE = 5,
  DISCDRIVE_STATES = 6,
};

enum GcSwapDiscsMode {
  GCSWAP_WAIT = 0,         // waits until the other disc is in
  GCSWAP_CANCELLABLE = 1,  // B on any pad cancels
};

constexpr int DISCDRIVE_LANGUAGES = 6;
constexpr int DISCDRIVE_LINES = 4;

// What the supervision needs of the game around it. The game program installs these at
// start-up; any left null does nothing (or, for the queries, answers "not chosen", "no",
// region 0). showMessage draws one full screen of four lines (default: the ROM font over the
// graphics layer); showLastFrame shows the last game frame again.
struct DiscDriveServices {
  int (*languageWord)();  // the settings' language word: 2 es, 3 it, 4 de, 5 fr, 6 nl, -1 not chosen
  int (*regionWord)();    // the settings' region word: 1 P, 2 F, 3 D, 4 S, other E
  void (*pollReset)();    // the reset handling's poll (resets when asked to)
  void (*showMessage)(const char* const lines[DISCDRIVE_LINES]);
  void (*showLastFrame)();
  void (*stopRumble)();  // rumble off on every port, input updated
  bool (*pauseMovie)();  // pauses a playing movie; true when it did
  void (*resumeMovie)();
  void (*soundPauseStates)(bool* sfx, bool* stream, bool* music);
  void (*pauseAllSound)();
  void (*restoreSoundPause)(bool sfx, bool stream, bool music);
  bool (*loadingScreenActive)();
  void (*redrawLoadingScreen)();
};
void DiscDriveSetServices(const DiscDriveServices& services);

// Host seam: called at every check of the drive (a retrace apart where the console waits one)
// while a drive problem or a disc swap keeps the game waiting, with the state shown. Nobody
// can open the cover or change the disc of the host program, so it counts its frames there
// and ends a wait that cannot end. None by default.
using DiscDriveWaitHook = void (*)(DiscDriveState state);
void DiscDriveSetWaitHook(DiscDriveWaitHook hook);

// The message tables: per language (English, French, German, Spanish, Italian, Dutch), one
// row of four lines per drive state (rows 0 and 1 empty), in the ROM font's Windows-1252.
extern const char* const DiscErrorMsg_English[DISCDRIVE_STATES][DISCDRIVE_LINES];
extern const char* const DiscErrorMsg_French[DISCDRIVE_STATES][DISCDRIVE_LINES];
extern const char* const DiscErrorMsg_German[DISCDRIVE_STATES][DISCDRIVE_LINES];
extern const char* const DiscErrorMsg_Spanish[DISCDRIVE_STATES][DISCDRIVE_LINES];
extern const char* const DiscErrorMsg_Italian[DISCDRIVE_STATES][DISCDRIVE_LINES];
extern const char* const DiscErrorMsg_Dutch[DISCDRIVE_STATES][DISCDRIVE_LINES];
extern const char* const DiscLoadingMsg_English;
extern const char* const DiscLoadingMsg_French;
extern const char* const DiscLoadingMsg_German;
extern const char* const DiscLoadingMsg_Spanish;
extern const char* const DiscLoadingMsg_Italian;
extern const char* const DiscLoadingMsg_Dutch;

// The periodic task: while the drive has a problem, shows it and waits a retrace per check;
// restores the game once it is over. 0.
int CheckDiscDriveSyncTask(int arg, int lateness);
// The drive's state now (a busy drive keeps an insert-disc state); a problem is shown. While
// the drive reports a fatal error this waits (the console shows its own error screen).
DiscDriveState CheckDiscDriveStatus();
// The same for the disc swap, without memory.
DiscDriveState CheckDiscChangeStatus();
// Shows the state's message; it is also written once to stderr (UTF-8) each time the state
// shown changes, so that a run nobody watches says why it waits.
void DisplayMessage(DiscDriveState state);
void TEMP_DisplayMessage(const char* line1, const char* line2, const char* line3, const char* line4);
void DiscErrorCleared();

// A disc read that survives drive problems: started again after each. Returns length, or
// DVD_RESULT_FATAL_ERROR (debug print) when the drive refuses the read itself (closed file,
// range outside the file).
int DVDSafeRead(DVDFileInfo* file, void* buffer, int length, int offset);

// Whether "<data path>/asyncstr.rez" is on the inserted disc. A path that does not fit the
// 80-character buffer, or that leaves the disc root, is not there.
bool LevelPathExistsOnCurrentDisc(std::string_view dataPath);
bool LevelPathExistsOnCurrentDisc(const char* dataPath);  // false for null
// The level form: false for no level.
template <class LevelT>
bool LevelExistsOnCurrentDisc(LevelT* level) {
  return level && LevelPathExistsOnCurrentDisc(level->GetDataPath());
}

// Asks for the other disc of the set and waits for it; true when the player cancelled.
bool SwapDiscs(GcSwapDiscsMode mode);
