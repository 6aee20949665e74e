// Holds only what start-up and the level and frame loops call so far.
#pragma once

// The game's sound entry points used around a level.
void SoundSync(float dt);
void SoundSetVolumes(float effects, float music);
void SoundSetMasterVolume(int volume);
void SoundFadeMasterVolume(int volume, float milliseconds);
// True while a master-volume fade runs.
bool SoundIsMasterVolumeFading();
void SoundQuickRestart();
void SoundClose();
void Sound_CloseLevelStreamsAndObjects();
