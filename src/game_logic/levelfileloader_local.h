#pragma once
// The level's asynchronous files before its resource stream: a small state machine, stepped
// once per call on the main thread behind the loading screen, that points the sound manager at
// the level's sound folder, loads the level's sound banks one after the other through the
// asynchronous file layer, hands each to the sound manager and opens the level's sound
// modules. A level without a sound folder, or a bank that cannot be read, switches sound off
// for the level; a bank that is not on the disc is skipped.

#include <cstdint>

// The loader object (one instance, g_toilet).
struct Toilet {
  int32_t m_loadState = 0;  // index into the state table, 0 to 6 (6: finished)
  int32_t m_bankIndex = 0;  // 0 the static bank, 1 the auxiliary bank, 2 the level bank
  int m_asyncFile = 0;      // the pending asynchronous load, 0 when none
  char m_filename[256] = {};
};

extern Toilet g_toilet;
// Set when the current bank is not on the disc, so that the wait state moves on at once.
extern int32_t g_skipWaitSoundBank;

void TLT_Init();
void TLT_Async_Start();
// Steps the state machine once: 1 while loading, 0 when finished.
int TLT_Async_Load();
// The full path of the file being loaded (the loading screen's section name).
const char* TLT_Async_CurrentFilename();
void TLT_LoadFile_Async_Start(const char* path, int flags);
// True while the pending load is busy (data null, size 0); false once it has ended, with the
// data (the caller frees it with ZNK_free) and its size, or null and 0 when it failed.
bool TLT_LoadFile_Async_Load(char** data, int* size);
// The level's sound folder ending in "/sound/", or an empty text (sound then off) when the
// level has no path.
void TLT_Sound_GetCurrentUBRBankPath(char* out, unsigned len);
void TLT_Sound_GetCurrentMusicPath(char* out, unsigned len);
// The current bank's file name when the bank is on the disc, else an empty text.
void TLT_Sound_GetCurrentAbk(char* out, unsigned len);
// The auxiliary bank's type (28) for bank index 1, else -1.
int TLT_Sound_GetCurrentAbkID();
void TLT_Shutdown();

