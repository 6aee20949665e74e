/*
 * Runs the sound layer around a level: volumes, pauses, output mode, restart and close. SoundSync
 * drives the work that takes time, which is the async bank loads, the countdown that gives back a
 * held music volume, and the master volume fade. The other functions mostly set module state that
 * it reads on later frames, or pass requests on to the sound manager and the music calls. A stored
 * music volume of -1 means that nothing is held back, and the code tests for it before restoring.
 */
#include "sound/gamesound.h"

#include <algorithm>

#include "audiolib/sndsys.h"
#include "audiolib/sndvoice.h"
#include "sound/ambienttrack.h"
#include "sound/asyncsoundbankman.h"
#include "sound/busslots.h"
#include "sound/gamesound_local.h"
#include "sound/musiccontrol.h"
#include "sound/qrv3soundevent.h"
#include "sound/soundman.h"
#include "system/alloc.h"
#include "system/znk_list.h"
#include "userinterface/subtitlehandler.h"

float g_UserSfxVolume = 1.0f;
float g_UserMusicVolume = 1.0f;
float g_UserMusicVolumeStore = -1.0f;
int TimerEndMusicAmbience = 0;
int MusicAmbienceTimer = 0;
int g_masterVolume = 0;
int g_masterVolumeTarget = 0;
float g_masterVolumeDelta = 0.0f;
float g_masterVolumeFadeTimeTarget = 0.0f;
float g_masterVolumeFadeTime = 0.0f;
bool g_masterVolumeFadePending = false;
int _SfxPaused = 0;
int _StreamPaused = 0;

namespace {

constexpr float kMsPerFrame = kSecondsPerFrame * 1000.0f;

Snd::OutputMode OutputModeOf(int soundMode) {
  if (soundMode == 0) return Snd::OUTPUTMODE_MONO;
  if (soundMode == 2) return Snd::OUTPUTMODE_PROLOGIC2;
  return Snd::OUTPUTMODE_STEREO;
}

void StopMusicVolumeCountdown() {
  TimerEndMusicAmbience = 0;
  MusicAmbienceTimer = 0;
}

void UpdateMusicVol() {
  if (!TimerEndMusicAmbience) return;
  // Counts calls, not time: a timer set to 15 lets the volume return on the fifteenth call.
  if (--MusicAmbienceTimer > 0) return;
  StopMusicVolumeCountdown();
  if (g_UserMusicVolumeStore == -1.0f) return;
  SoundRestoreStoredMusicVolume();
  MUSIC_SetVolume(g_musicVolume.set);
}

void SoundFadeMasterVolumeUpdate(float frames) {
  if (!g_masterVolumeFadePending) return;
  // The frame delta becomes milliseconds, about 16.68 for one frame. A fade of no time is already
  // at 0 here, so it takes the target at once and ends.
  g_masterVolumeFadeTime = std::max(0.0f, g_masterVolumeFadeTime - frames * kMsPerFrame);
  int volume = g_masterVolumeTarget;
  if (g_masterVolumeFadeTime > 0.0f) {
    const float left =
        g_masterVolumeFadeTimeTarget > 0.0f ? g_masterVolumeFadeTime / g_masterVolumeFadeTimeTarget : 1.0f;
    // The delta is target minus start, so the part still to go is taken off the target. From 100
    // to 40 the delta is -60; with half the time left the volume is 40 + 30 = 70.
    volume = g_masterVolumeTarget - int(g_masterVolumeDelta * left);
  } else {
    g_masterVolumeFadePending = false;
  }
  SoundSetMasterVolume(volume);
}

void SoundFreeMem() {
  Qrv3SoundEvent::InitStaticSoundEntries();
  // The manager goes before the buffers, because its streams were set up on gSndStreamBuf.
  Velmora::SoundMan::ReleaseInstance();
  ZNK_free(gSndStreamBuf);
  ZNK_free(g_AsyncBankStreamBuf);
  ZNK_free(g_MainRamBankMem);
  gSndStreamBuf = nullptr;
  g_AsyncBankStreamBuf = nullptr;
  g_MainRamBankMem = nullptr;
  // The bank manager must also drop its pointer to the buffer just freed.
  g_AsyncSoundBankMan.SetStreamBuff(nullptr, 0);
}

void ForgetStoredMusicVolume() {
  StopMusicVolumeCountdown();
  // Without this test the -1 marker would be copied into the player's volume.
  if (g_UserMusicVolumeStore != -1.0f) SoundRestoreStoredMusicVolume();
}

}  // namespace

// Call only while a volume is held back; there is no check here.
void SoundRestoreStoredMusicVolume() {
  g_UserMusicVolume = g_UserMusicVolumeStore;
  g_UserMusicVolumeStore = -1.0f;
}

void SoundSync(float frames) {
  if (g_bDisableSound) return;
  g_AsyncSoundBankMan.Update();
  UpdateMusicVol();
  MUSIC_SustainLevelUpdate(frames);
  SoundFadeMasterVolumeUpdate(frames);
}

void SoundSetVolumes(float sfx, float music) {
  if (g_bDisableSound) return;
  g_UserSfxVolume = sfx;
  if (g_UserMusicVolumeStore != -1.0f) {
    // While a volume is held back the player's new choice goes into the store, so the temporary
    // level stays and the later restore brings back the latest choice.
    g_UserMusicVolumeStore = music;
  } else {
    g_UserMusicVolume = music;
  }
  Velmora::SoundMan::Instance().SetSfxVol(sfx);
  MUSIC_SetVolume(g_musicVolume.target);
}

void SoundGetVolumes(float& sfx, float& music) {
  sfx = g_UserSfxVolume;
  music = g_UserMusicVolumeStore != -1.0f ? g_UserMusicVolumeStore : g_UserMusicVolume;
}

// Does not cancel a pending fade, so the next SoundSync writes the fade's own value over this one.
int SoundSetMasterVolume(int volume) {
  if (g_bDisableSound) return 0;
  g_masterVolume = std::clamp(volume, 0, 127);
  SNDmastervol(g_masterVolume);
  return g_masterVolume;
}

void SoundFadeMasterVolume(int target, float milliseconds) {
  if (g_bDisableSound) return;
  g_masterVolumeTarget = target;
  g_masterVolumeFadeTimeTarget = milliseconds;
  g_masterVolumeFadeTime = milliseconds;
  // Measured from the volume in force now, so a new fade asked for during another carries on from
  // the level reached.
  g_masterVolumeDelta = float(target - g_masterVolume);
  g_masterVolumeFadePending = true;
}

bool SoundFadeMasterVolumeFinished() { return g_bDisableSound || !g_masterVolumeFadePending; }

void SoundQuickRestart() {
  if (g_bDisableSound) return;
  MUSIC_Stop();
  g_hAmbientTrack = kNoSoundHandle;
  Qrv3SoundEvent::InitStaticData();
  Velmora::SoundMan& man = Velmora::SoundMan::Instance();
  man.ShutDownSoundScheduler();
  man.ShutDownStreams();
  // The stream buffer is kept over a restart and only handed over again; SoundFreeMem is what
  // frees it.
  man.InitializeStreams(gSndStreamBuf, kSndStreamBufBytes, 2);
  man.InitializeScheduler();
  _SfxPaused = 0;
  _StreamPaused = 0;
  if (_MusicPaused) MUSIC_Pause(false);
  ResetBusses();
  GetSoundOcclusionVol().active = 0;
  man.SetOcclusionVol(1.0f, 2.0f);
  ForgetStoredMusicVolume();
}

int SoundClose() {
  if (g_bDisableSound) {
    SoundFreeMem();
    return -11;
  }
  // A successful close clears this flag, so closing again with sound on answers -8 and frees
  // nothing twice.
  if (!SoundHasBeenInitialized) return -8;
  music_Cleanup();
  Velmora::SoundMan::Instance().ShutDownStreams();
  g_AsyncSoundBankMan.Shutdown();
  // The streams, the bank loader and the audio library are all shut down before SoundFreeMem takes
  // away their memory.
  Snd::System::Restore();
  SoundHasBeenInitialized = 0;
  SoundFreeMem();
  ForgetStoredMusicVolume();
  return 0;
}

void SoundSetOutputMode(int soundMode) {
  if (g_bDisableSound) return;
  const Snd::OutputMode mode = OutputModeOf(soundMode);
  Snd::OutputMode current = Snd::OUTPUTMODE_STEREO;
  Snd::System::GetOutputMode(&current);
  if (mode == current) return;
  int event = -1;
  // The music event is read before the music stops, so it can be sent again once the library has
  // restarted in the new mode; -1 means there is none to resend.
  SoundGetMusicEventID(event);
  MUSIC_Stop();
  Velmora::SoundMan::Instance().StopAllSounds();
  Snd::System::SetOutputMode(mode);
  Snd::System::ReInit();
  if (event != -1) MUSIC_SendEvent(event);
}

void SOUND_PauseAll(bool pause) {
  if (g_bDisableSound || !SoundHasBeenInitialized) return;
  if (pause) {
    // The current bus setup is saved before the default replaces it, so that unpausing can bring
    // it back.
    SaveCurrentBuss();
    ActivateDefaultBusImmediate();
  } else {
    RestoreLastBuss();
  }
  SOUND_SfxPause(pause);
  SOUND_StreamPause(pause);
  MUSIC_Pause(pause);
}

void SOUND_SfxPause(bool pause) {
  if (g_bDisableSound) return;
  Velmora::SoundMan::Instance().PauseBankSounds(pause);
  Qrv3SoundEvent::Pause(pause);
  _SfxPaused = pause ? 1 : 0;
}

void SOUND_StreamPause(bool pause) {
  if (g_bDisableSound) return;
  gAmbientTrackEvent.Pause(pause);
  Velmora::SoundMan::Instance().PauseStreams(pause);
  _StreamPaused = pause ? 1 : 0;
}

bool SOUND_IsSfxPaused() { return _SfxPaused != 0; }

bool SOUND_IsStreamPaused() { return _StreamPaused != 0; }

void SoundStopAllStreams() {
  if (g_bDisableSound) return;
  Velmora::SoundMan& man = Velmora::SoundMan::Instance();
  znk::list<Velmora::SoundEntry*> streams;
  // The streams are gathered into a separate list first, so the removals do not walk the manager's
  // own.
  man.GetAllStreams(streams);
  SNDSYS_entercritical();
  for (Velmora::SoundEntry* entry : streams) man.RemoveSound(uint32_t(entry->GetSoundID()));
  SNDSYS_leavecritical();
}

void NotifyScriptCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  // Tests the start bit, so a code that carries other bits as well still shows the subtitle.
  if (entry && (code & Velmora::SOUND_CB_START)) SubtitleHandler::DisplaySubtitle(entry->GetAliasCRC());
}
