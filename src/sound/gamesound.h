#pragma once
// The game's sound entry points around a running level: the per-frame housekeeping, the player's
// volumes, the master volume and its fade, the pauses, output mode changes, the in-place level
// restart and the close. Every entry point does nothing while sound is off.

#include "sound/soundentry.h"

// Once a frame after the sound manager's own update; `frames` is the frame delta.
void SoundSync(float frames);
// The player's effects and music volumes (0-1).
void SoundSetVolumes(float sfx, float music);
void SoundGetVolumes(float& sfx, float& music);
// 0-127; answers 0 while sound is off.
int SoundSetMasterVolume(int volume);
void SoundFadeMasterVolume(int target, float milliseconds);
// True when no fade time remains or sound is off.
bool SoundFadeMasterVolumeFinished();
void SoundQuickRestart();
// 0 closed, -11 sound off (the buffers are freed), -8 never initialised (nothing freed).
int SoundClose();
// 0 mono, 2 surround, anything else stereo; the mode in force already changes nothing.
void SoundSetOutputMode(int soundMode);
void SOUND_PauseAll(bool pause);
void SOUND_SfxPause(bool pause);
void SOUND_StreamPause(bool pause);
bool SOUND_IsSfxPaused();
bool SOUND_IsStreamPaused();
void SoundStopAllStreams();
// Set while sound is off: the entry points above then do nothing.
extern int g_bDisableSound;
// Set when the music files could not be opened: the music calls do nothing until it is cleared.
extern int g_bNoMusicFiles;
// The notify callback of script-started aliases: a start shows the subtitle of the entry's alias.
void NotifyScriptCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code);
