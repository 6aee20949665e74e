#pragma once
// The game sound layer's module state, shared by its start-up, volumes, music control and bank
// loading (no other module includes this).

#include <cstddef>

#include "audiolib/sndsys.h"
#include "sound/gamesound.h"

inline constexpr int kSoundPathChars = 512;
inline constexpr int kSndStreamBufBytes = 0x28000;
inline constexpr int kAsyncBankStreamBufBytes = 51200;
inline constexpr int kMainRamBankMemBytes = 419840;
inline constexpr int kSoundBankHeapBytes = 0x28C00;  // the audio library's heap region
inline constexpr int kNoSoundHandle = -12;

extern int SoundHasBeenInitialized;
extern unsigned char* gSndStreamBuf;
extern char* g_AsyncBankStreamBuf;
extern unsigned char* g_MainRamBankMem;
extern char UBRBankPath[kSoundPathChars];
extern char g_SoundDataPath[kSoundPathChars];
extern char g_SoundMusicPath[kSoundPathChars];
// Whole-file images of the music map, alias table, bus table and global effects file.
extern void* g_pMqz;
extern void* g_pUbr;
extern void* g_pBus;
extern void* g_pFx0;
extern int g_mqzBytes;
extern int g_ubrBytes;
extern int g_busBytes;
extern int g_fx0Bytes;
extern Snd::GlobalFxProcessor* pFxProcessor0;
extern float g_UserSfxVolume;
extern float g_UserMusicVolume;
extern float g_UserMusicVolumeStore;  // -1: nothing held back
extern int TimerEndMusicAmbience;     // the countdown below runs
extern int MusicAmbienceTimer;        // SoundSync calls until the held-back volume returns
extern int g_masterVolume;
extern int g_masterVolumeTarget;
extern float g_masterVolumeDelta;
extern float g_masterVolumeFadeTimeTarget;
extern float g_masterVolumeFadeTime;
// A fade asked for and not at its target yet: a fade of no time reaches it at the next SoundSync.
extern bool g_masterVolumeFadePending;
extern int _SfxPaused;
extern int _StreamPaused;
extern int g_hAmbientTrack;
extern int g_MainRamBankMemOffset;
extern int g_StaticMainRamBankMemOffset;
extern int g_VarietyAsyncHandle;

// SoundSync calls after the end of shell shock or rally mode until the music volume returns.
inline constexpr int kMusicAmbienceCalls = 15;
// Seconds in one game frame (1/59.94 s).
inline constexpr float kSecondsPerFrame = 0.016683351f;

// Gives the held-back music volume back to the player's music volume.
void SoundRestoreStoredMusicVolume();
// True while the front-end shell level is the current one.
bool SoundLevelIsShell();
