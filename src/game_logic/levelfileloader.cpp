/*
 * Runs a level's sound loading as a table of step functions whose return values are added to the
 * state index: 1 goes on, 0 repeats the step on the next call, -1 goes back one. TLT_Async_Start
 * rewinds the index, and TLT_Async_Load then runs one step per call until the index reaches 6. The
 * start and wait steps form a loop over the banks, sharing the bank index, the pending request and
 * the skip flag. Once sound is disabled the remaining steps just return 1, so the load still
 * finishes.
 */
#include "game_logic/levelfileloader_local.h"

#include <cstdio>
#include <cstring>

#include "corelib/asyncfile.h"
#include "corelib/filesys_sync.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "gamerecords/level.h"
#include "sound/soundbanks.h"
#include "system/alloc.h"

Toilet g_toilet;
int32_t g_skipWaitSoundBank = 0;

namespace {

constexpr int kAuxBankType = 28;
constexpr int kLastBank = 2;
constexpr int kFinishedState = 6;
constexpr int kAsyncFlags = 128;

const Level* CurrentLevel() { return Game::s_Game.GetLevelInfo().GetCurrentLevel(); }
// False when no level is current, so a true result also lets callers use CurrentLevel() without a
// null check.
bool MultiplayerLevel() {
  const Level* level = CurrentLevel();
  return level && level->GetType() == Level::MULTIPLAYER;
}

// Copies at most len - 1 characters; always terminated (len > 0).
void CopyText(char* out, unsigned len, const char* text) {
  if (len == 0) return;
  std::snprintf(out, len, "%.*s", int(len - 1), text ? text : "");
}

const char* BankName(int index) {
  switch (index) {
    case 0:
      return "Scr.abk";
    case 1:
      return "a.abk";
    case 2:
      if (MultiplayerLevel()) return CurrentLevel()->GetMPAsyncFile();
      return "l1.abk";
    default:
      return nullptr;
  }
}

void SoundFolder(char* out, unsigned len) {
  if (len == 0) return;
  out[0] = '\0';
  const Level* level = CurrentLevel();
  const char* path = !level ? nullptr : MultiplayerLevel() ? level->GetMPAudioPath() : level->GetDataPath();
  if (!path || !*path) {
    SysPrintMsg("\nERROR:\nERROR: Path info for loading sound banks missing! Disabling sound.\nERROR:\n\n");
    SoundDisable(true);
    return;
  }
  // Room for "/sound/" and the terminator.
  const unsigned keep = len > 8 ? len - 8 : 0;
  // With len 256 the path is cut to 248 characters, which leaves 7 for "/sound/" and 1 for the
  // terminator, so a long path loses its own end and not the suffix.
  std::snprintf(out, len, "%.*s/sound/", static_cast<int>(keep), path);
}

int TLT_Load_Begin() { return 1; }

int TLT_Load_StartSound() {
  char folder[512];
  char music[512];
  TLT_Sound_GetCurrentUBRBankPath(folder, sizeof folder);
  // Tested after the folder lookup, because that lookup itself disables sound when the level has
  // no path.
  if (!IsSoundDisabled()) {
    TLT_Sound_GetCurrentMusicPath(music, sizeof music);
    Sound_SetUBRBankPath(folder);
    Sound_SetMusicPath(music);
    g_toilet.m_bankIndex = 0;
  }
  return 1;
}

int TLT_Load_StartSoundBank() {
  if (IsSoundDisabled()) return 1;
  char folder[256];
  char name[256];
  char path[512];
  TLT_Sound_GetCurrentUBRBankPath(folder, sizeof folder);
  TLT_Sound_GetCurrentAbk(name, sizeof name);
  if (name[0]) {
    std::snprintf(path, sizeof path, "%s%s", folder, name);
    TLT_LoadFile_Async_Start(path, kAsyncFlags);
  } else {
    // No request is made here; without the flag the wait step would take the missing request for a
    // failed load and switch sound off.
    g_skipWaitSoundBank = 1;
  }
  return 1;
}

// Moves to the next bank: advances after the last one, else goes back to start it.
int NextBank() {
  ++g_toilet.m_bankIndex;
  // A multiplayer level skips the auxiliary bank and goes 0, 2, 3; other levels go 0, 1, 2, 3.
  // Reaching 3 returns 1 and leaves the loop, while 1 or 2 returns -1, which takes state 3 back to
  // state 2.
  if (g_toilet.m_bankIndex == 1 && MultiplayerLevel()) g_toilet.m_bankIndex = 2;
  return g_toilet.m_bankIndex > kLastBank ? 1 : -1;
}

void HandOver(char* data, int size) {
  char name[128];
  TLT_Sound_GetCurrentAbk(name, sizeof name);
  const int id = TLT_Sound_GetCurrentAbkID();
  if (!name[0]) return;
  auto* bank = reinterpret_cast<unsigned char*>(data);
  switch (g_toilet.m_bankIndex) {
    case 0:
      SoundLoadStaticBank(bank, size);
      break;
    case 1:
      SoundLoadAuxStaticBank(bank, size, id);
      break;
    default:
      if (MultiplayerLevel()) {
        LoadAsyncSoundBankMem(CurrentLevel()->GetMPAsyncFile(), bank, size);
      } else {
        LoadAsyncSoundBankMem(1, bank, size);
      }
      break;
  }
}

int TLT_Load_WaitSoundBank() {
  if (IsSoundDisabled()) return 1;
  if (g_skipWaitSoundBank) {
    // Cleared at once, so that the next bank is waited for again.
    g_skipWaitSoundBank = 0;
    return NextBank();
  }
  char* data = nullptr;
  int size = 0;
  if (TLT_LoadFile_Async_Load(&data, &size)) return 0;
  if (!data || size <= 0) {
    SysPrintMsg("\nERROR:\nERROR: Unable to load level sound bank! Disabling sound.\nERROR:\n\n");
    SoundDisable(true);
    if (data) ZNK_free(data);
    // This leads back to the start step, but with sound now off that step and this one both return
    // 1, so no further bank is tried.
    return -1;
  }
  // Must come before NextBank, since the bank index still has to name the bank that was loaded.
  HandOver(data, size);
  // The buffer is this step's to free, even when HandOver returned early without using it.
  ZNK_free(data);
  return NextBank();
}

int TLT_Load_SoundModules() {
  if (!IsSoundDisabled()) {
    Sound_InitUBRControlFiles();
    Sound_InitLevelStreamsAndObjects();
  }
  return 1;
}

int TLT_Load_End() { return 1; }

using LoadStateFunction = int (*)();
const LoadStateFunction g_ToiletLoadStates[] = {
    TLT_Load_Begin,         TLT_Load_StartSound,   TLT_Load_StartSoundBank,
    TLT_Load_WaitSoundBank, TLT_Load_SoundModules, TLT_Load_End,
};
// TLT_Async_Load indexes the table with any state below kFinishedState, so the two have to change
// together.
static_assert(sizeof g_ToiletLoadStates / sizeof g_ToiletLoadStates[0] == kFinishedState);

}  // namespace

void TLT_Init() {}

void TLT_Async_Start() { g_toilet.m_loadState = 0; }

int TLT_Async_Load() {
  const int state = g_toilet.m_loadState;
  if (state >= kFinishedState) return 0;
  // A negative state runs the first step; from -1 that gives -1 + 1 = 0.
  g_toilet.m_loadState = state + g_ToiletLoadStates[state < 0 ? 0 : state]();
  return 1;
}

const char* TLT_Async_CurrentFilename() { return g_toilet.m_filename; }

void TLT_LoadFile_Async_Start(const char* path, int flags) {
  // Copied because the caller builds the path in a local buffer, while the name is still read on
  // later steps.
  CopyText(g_toilet.m_filename, sizeof g_toilet.m_filename, path);
  g_toilet.m_asyncFile = ASYNCFILE_load(path, static_cast<uint32_t>(flags) | 0x400);
}

bool TLT_LoadFile_Async_Load(char** data, int* size) {
  *data = nullptr;
  *size = 0;
  // Only status 0 counts as busy; any other goes on to the release, whose result decides between
  // data and failure.
  if (g_toilet.m_asyncFile != 0 && ASYNCFILE_getstatus(g_toilet.m_asyncFile) == 0) return true;
  void* buffer = nullptr;
  int bytes = 0;
  // No request (none could be queued) ends as a failed load.
  if (g_toilet.m_asyncFile != 0 && ASYNCFILE_release(g_toilet.m_asyncFile, &bytes, &buffer) == 1) {
    *data = static_cast<char*>(buffer);
    *size = bytes;
  }
  // Cleared after success and failure alike, so that a finished request is not released a second
  // time.
  g_toilet.m_asyncFile = 0;
  return false;
}

void TLT_Sound_GetCurrentUBRBankPath(char* out, unsigned len) { SoundFolder(out, len); }

void TLT_Sound_GetCurrentMusicPath(char* out, unsigned len) { SoundFolder(out, len); }

void TLT_Sound_GetCurrentAbk(char* out, unsigned len) {
  if (len == 0) return;
  out[0] = '\0';
  const char* name = BankName(g_toilet.m_bankIndex);
  if (!name || !*name) return;
  char folder[256];
  SoundFolder(folder, sizeof folder);
  char path[512];
  std::snprintf(path, sizeof path, "%s%s", folder, name);
  // The test needs the full path, but only the bare name goes out; TLT_Load_StartSoundBank puts
  // the folder in front again.
  if (FILE_exists(path)) CopyText(out, len, name);
}

int TLT_Sound_GetCurrentAbkID() { return g_toilet.m_bankIndex == 1 ? kAuxBankType : -1; }

void TLT_Shutdown() {
  Sound_CloseUBRControlFiles();
  g_toilet.m_filename[0] = '\0';
  g_toilet = Toilet{};
}
