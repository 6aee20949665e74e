#pragma once
// The level's sound life: the fixed buffers, the audio library and sound manager brought up for
// the level, its sound and music folders, its static and variety banks, its control files
// ("audio.ubr", "audio.bus", the music map), its stream file, and the closes. Once switched off,
// sound stays off for the rest of the run and every entry point returns at once.

// Switches game sound off (the system only ever switches it off).
void SoundDisable(bool disable);
bool IsSoundDisabled();
// Allocates the stream, bank-read and bank buffers (each once) and creates the sound manager.
void SoundInitMem();
// 0 done, -11 sound off, -1 no usable sound path for the level (sound is then switched off).
// `soundMode`: 0 mono, 1 stereo, 2 surround.
int SoundInit(int soundMode);
// Folders end with their separator. One that does not fit 511 characters switches sound off.
void Sound_SetUBRBankPath(const char* folder);
void Sound_SetMusicPath(const char* folder);
const char* Sound_GetUBRBankPath();
const char* Sound_GetMusicPath();
// Bank images of `size` bytes; they stay the caller's. -11 while sound is off, else the sound
// manager's result (negative when the bank does not fit the bank block).
int SoundLoadStaticBank(unsigned char* data, int size);
int SoundLoadAuxStaticBank(unsigned char* data, int size, int type);
// Variety bank n ("L%d.abk") from the level's sound folder, in the background.
void LoadAsyncSoundBank(int n);
// The same bank read already by the level flow; the name form reads n from "L%d.abk" (-1 when
// it does not scan).
void LoadAsyncSoundBankMem(int n, unsigned char* data, int size);
void LoadAsyncSoundBankMem(const char* name, unsigned char* data, int size);
void Sound_InitUBRControlFiles();
void Sound_InitLevelStreamsAndObjects();
void Sound_CloseLevelStreamsAndObjects();
void Sound_CloseUBRControlFiles();

// How this layer learns about the current level (the game installs the answers).
struct SoundLevelHooks {
  // The folder the level's "sound/" folder lies in (the multiplayer audio folder for a multiplayer
  // level); null when the level has none.
  const char* (*soundDataPath)() = nullptr;
  // True while the front-end shell level is the current one.
  bool (*levelIsShell)() = nullptr;
};
void Sound_SetLevelHooks(const SoundLevelHooks& hooks);
