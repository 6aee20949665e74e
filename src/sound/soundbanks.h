// Holds only what the level file loader calls so far: sound can be switched off for a level,
// and the banks and folders handed over are accepted and dropped (no mixer plays them yet).
#pragma once

// Switches the level's sound off (true) or on again.
void SoundDisable(bool disable);
bool IsSoundDisabled();
void SoundInitMem();
void SoundInit(int soundMode);
void Sound_SetUBRBankPath(const char* folder);
void Sound_SetMusicPath(const char* folder);
// The bank data stays the caller's; it is freed once handed over.
void SoundLoadStaticBank(const char* data);
void SoundLoadAuxStaticBank(const char* data, int type);
void LoadAsyncSoundBankMem(int bank, const char* data);
void LoadAsyncSoundBankMem(const char* bankFile, const char* data);
void Sound_InitUBRControlFiles();
void Sound_InitLevelStreamsAndObjects();
void Sound_CloseUBRControlFiles();
