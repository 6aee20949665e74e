// Holds only what the level file loader calls so far.
#include "sound/soundbanks.h"

namespace {
bool s_disabled = false;
}

void SoundDisable(bool disable) { s_disabled = disable; }
bool IsSoundDisabled() { return s_disabled; }
void SoundInitMem() {}
void SoundInit(int /*soundMode*/) {}
void Sound_SetUBRBankPath(const char* /*folder*/) {}
void Sound_SetMusicPath(const char* /*folder*/) {}
void SoundLoadStaticBank(const char* /*data*/) {}
void SoundLoadAuxStaticBank(const char* /*data*/, int /*type*/) {}
void LoadAsyncSoundBankMem(int /*bank*/, const char* /*data*/) {}
void LoadAsyncSoundBankMem(const char* /*bankFile*/, const char* /*data*/) {}
void Sound_InitUBRControlFiles() {}
void Sound_InitLevelStreamsAndObjects() {}
void Sound_CloseUBRControlFiles() {}
