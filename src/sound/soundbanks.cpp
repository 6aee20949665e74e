/*
 * Brings the sound system up and down around a level: memory, library start, control files,
 * streams and banks. SoundInitMem comes first, since SoundInit hands its buffers to the manager;
 * the control files are loaded next, and Sound_InitLevelStreamsAndObjects then passes their images
 * on. Static banks fill one main RAM block from the front and the variety banks share what is
 * left. A missing essential file or an overlong path switches sound off through SoundDisable, and
 * many of the later calls then return early.
 */
#include "sound/soundbanks.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "audiolib/mixer.h"
#include "audiolib/sndbankload.h"
#include "corelib/sysprint.h"
#include "music/path.h"
#include "platform/os/os.h"
#include "sound/asyncsoundbankman.h"
#include "sound/busslots.h"
#include "sound/gamesound.h"
#include "sound/gamesound_local.h"
#include "sound/musiccontrol.h"
#include "sound/qrv3soundevent.h"
#include "sound/soundman.h"
#include "system/alloc.h"
#include "system/dornalfilesystem.h"

int g_bDisableSound = 0;
int SoundHasBeenInitialized = 0;
unsigned char* gSndStreamBuf = nullptr;
char* g_AsyncBankStreamBuf = nullptr;
unsigned char* g_MainRamBankMem = nullptr;
char UBRBankPath[kSoundPathChars] = {};
char g_SoundDataPath[kSoundPathChars] = {};
char g_SoundMusicPath[kSoundPathChars] = {};
void* g_pMqz = nullptr;
void* g_pUbr = nullptr;
void* g_pBus = nullptr;
void* g_pFx0 = nullptr;
int g_mqzBytes = 0;
int g_ubrBytes = 0;
int g_busBytes = 0;
int g_fx0Bytes = 0;
Snd::GlobalFxProcessor* pFxProcessor0 = nullptr;
int g_bNoMusicFiles = 0;
int g_hAmbientTrack = kNoSoundHandle;
int g_MainRamBankMemOffset = 0;
// The end of the static banks in the main RAM block. The next auxiliary bank starts here, and
// level setup moves the running offset back to it.
int g_StaticMainRamBankMemOffset = 0;
// Negative until SoundInit registers the variety controller; VarietyBanksReady refuses loads until
// then.
int g_VarietyAsyncHandle = -1;

namespace {

constexpr int kSndHeaderVersion = 0x90400;
constexpr int kMaxBanks = 8;
constexpr int kMainVoices = 12;
constexpr int kStreamCount = 2;
constexpr int kStaticBankType = Velmora::BANK_SLOT_STATIC;
constexpr int kVarietyBankTag = 3;
// The console's fast RAM: the library refuses it on this console, as the game expects.
void* const kFastRamHeap = reinterpret_cast<void*>(uintptr_t{0x70000000});
constexpr int kFastRamHeapBytes = 0x4000;

// The audio library's records live in this region for the whole run.
alignas(32) unsigned char SoundBankHeapStart[kSoundBankHeapBytes];

SoundLevelHooks s_levelHooks;

// Formats into a sound path buffer; false (with a debug print and sound switched off) when the
// result does not fit.
bool FormatSoundPath(char (&out)[kSoundPathChars], const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FormatSoundPath(char (&out)[kSoundPathChars], const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(out, sizeof out, format, args);
  va_end(args);
  // vsnprintf returns the full length without the terminator, so a result of exactly
  // kSoundPathChars characters is already too long. A failed path is emptied instead of being left
  // cut short, so no wrong file gets opened.
  if (n >= 0 && n < kSoundPathChars) return true;
  out[0] = '\0';
  SysPrintMsg("\nERROR:\nERROR: Sound path too long! Disabling sound.\nERROR:\n\n");
  SoundDisable(true);
  return false;
}

void* AllocOnce(void* block, int bytes) { return block ? block : ZNK_alloc(ZNK_LABEL, size_t(bytes), 0); }

// Takes the pointer by reference so that the global itself becomes null and later tests such as
// the one on g_pFx0 see that the image is gone.
void UnloadFile(void*& image) {
  DornalFileSystem::File_Unload(image);
  image = nullptr;
}

void* LoadWholeFile(const char* name, int& bytes) {
  // Cleared first, so a load that writes no size leaves 0 and not the size of an earlier file.
  bytes = 0;
  return DornalFileSystem::File_Load(name, &bytes, 0);
}

// A stereo console plays what the player chose (mode 0 keeps the library's default); a mono
// console plays mono whatever the choice.
void SelectStartOutputMode(int soundMode) {
  if (OSGetSoundMode() == OS_SOUND_MODE_MONO) {
    Snd::System::SetOutputMode(Snd::OUTPUTMODE_MONO);
  } else if (soundMode == 2) {
    Snd::System::SetOutputMode(Snd::OUTPUTMODE_PROLOGIC2);
  } else if (soundMode == 1) {
    Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO);
  }
}

void StartSoundManagerOnce() {
  // SoundInit may run again, but the emitter size, scheduler and busses are set up on the first
  // pass only.
  if (SoundHasBeenInitialized) return;
  Velmora::SoundMan& man = Velmora::SoundMan::Instance();
  man.SetSoundEmitterSize(Velmora::kGameEmitterSize);
  man.InitializeStreams(gSndStreamBuf, kSndStreamBufBytes, kStreamCount);
  man.InitializeScheduler();
  SoundHasBeenInitialized = 1;
  Qrv3SoundEvent::InitStaticData();
  SNDBANK_asyncpriority(kAsyncBankLoadPriority);
  ResetBusses();
}

// The static bank and the banks after it fill the block from `start`; the variety banks get the rest.
int AddStaticBank(unsigned char* data, int size, int start, int type) {
  if (g_bDisableSound) return -11;
  // Has to be set before the call below, since MainRamBankMalloc is passed without any start
  // position and the offset is read back afterwards as the new end.
  g_MainRamBankMemOffset = start;
  const int result =
      Velmora::SoundMan::Instance().AddStaticSoundBank(data, size, MainRamBankMalloc, Velmora::EUberBankTypes(type));
  g_StaticMainRamBankMemOffset = g_MainRamBankMemOffset;
  // Without the block the controller gets null and 0 bytes, which avoids arithmetic on a null
  // pointer.
  g_VarietySoundMemoryController.SetMemory(g_MainRamBankMem ? g_MainRamBankMem + g_MainRamBankMemOffset : nullptr,
                                           g_MainRamBankMem ? kMainRamBankMemBytes - g_MainRamBankMemOffset : 0);
  g_VarietySoundMemoryController.InitBankMemory(1, 4);
  return result;
}

// Sound is on and the variety controller is registered (with a debug print when it is not).
bool VarietyBanksReady() {
  if (g_bDisableSound) return false;
  if (g_VarietyAsyncHandle >= 0) return true;
  SysPrintMsg("No VarietySoundBanks are defined\n");
  return false;
}

// "L12.abk" gives 12 and "music.abk" gives -1. sscanf counts only the number it converts, so the
// ending is not checked and "L12" gives 12 as well.
int VarietyKey(const char* name) {
  int key = -1;
  if (!name || std::sscanf(name, "L%d.abk", &key) != 1) return -1;
  return key;
}

void LoadMusicControlFiles() {
  char name[kSoundPathChars];
  UnloadFile(g_pMqz);
  if (FormatSoundPath(name, "%smus_ctrl.mqz", g_SoundMusicPath)) g_pMqz = LoadWholeFile(name, g_mqzBytes);
  // The music bank is only checked for here; music_Init receives its path at level start. If it is
  // missing, the map image stays loaded but g_bNoMusicFiles keeps music from being started.
  if (g_pMqz && FormatSoundPath(name, "%smus_str.mus", g_SoundMusicPath) && DornalFileSystem::File_Exists(name)) {
    g_bNoMusicFiles = 0;
    PATH_setallocator(&pathAllocator, Qel::TagValuePair{});
    return;
  }
  g_bNoMusicFiles = 1;
  SysPrintMsg("Sound: the music map file or the music bank failed to load\n");
}

}  // namespace

bool SoundLevelIsShell() { return s_levelHooks.levelIsShell && s_levelHooks.levelIsShell(); }

void Sound_SetLevelHooks(const SoundLevelHooks& hooks) { s_levelHooks = hooks; }

// Keeps the global flag and the manager's own in step; writing g_bDisableSound directly would let
// them disagree.
void SoundDisable(bool disable) {
  g_bDisableSound = disable ? 1 : 0;
  Velmora::SoundMan::Instance().SetSoundDisabled(disable);
}

bool IsSoundDisabled() { return g_bDisableSound != 0; }

// Can be called again: blocks already allocated are kept, and only the ones still null are
// requested.
void SoundInitMem() {
  gSndStreamBuf = static_cast<unsigned char*>(AllocOnce(gSndStreamBuf, kSndStreamBufBytes));
  g_AsyncBankStreamBuf = static_cast<char*>(AllocOnce(g_AsyncBankStreamBuf, kAsyncBankStreamBufBytes));
  g_MainRamBankMem = static_cast<unsigned char*>(AllocOnce(g_MainRamBankMem, kMainRamBankMemBytes));
  g_AsyncSoundBankMan.SetStreamBuff(g_AsyncBankStreamBuf, g_AsyncBankStreamBuf ? kAsyncBankStreamBufBytes : 0);
  Velmora::SoundMan::Instance();
}

// Returns 0 on success, -11 when sound was already disabled and -1 when the data path is missing
// or too long.
int SoundInit(int soundMode) {
  if (g_bDisableSound) return -11;
  const char* path = s_levelHooks.soundDataPath ? s_levelHooks.soundDataPath() : nullptr;
  if (!path) {
    SysPrintMsg("\nERROR:\nERROR: Path info for loading sound banks missing! Disabling sound.\nERROR:\n\n");
    SoundDisable(true);
    return -1;
  }
  if (!FormatSoundPath(UBRBankPath, "%s/sound/", path)) return -1;
  Sound_SetUBRBankPath(UBRBankPath);
  // Sound_SetUBRBankPath returns nothing, so a path that did not fit shows only in the flag
  // FormatSoundPath has set.
  if (g_bDisableSound) return -1;
  Snd::System::VectorToVant5();
  Snd::System::SetMaxBanks(kMaxBanks);
  Snd::Memory::SetHeapFastRam(kFastRamHeap, kFastRamHeapBytes);
  Snd::System::SetSndLoadsIopModules(false);
  Snd::System::SetVoices(Snd::DEVICE_MAIN, kMainVoices);
  SelectStartOutputMode(soundMode);
  Snd::Memory::SetHeap(Snd::DEVICE_MAIN, SoundBankHeapStart, kSoundBankHeapBytes);
  SNDSYS_linkqellayer3();
  // The bank limit, voices, output mode and heap are set before this call, and the sound manager
  // starts after it; keep new settings on the right side.
  Snd::System::Init(kSndHeaderVersion);
  StartSoundManagerOnce();
  g_VarietyAsyncHandle = g_AsyncSoundBankMan.RegisterMemoryController(&g_VarietySoundMemoryController);
  GetSoundOcclusionVol().active = 0;
  SoundSetMasterVolume(127);
  return 0;
}

// The folder must not be g_SoundDataPath itself, as returned by Sound_GetUBRBankPath, because the
// buffer is written while the folder is read. When the path does not fit, the manager and the
// async loader keep their earlier one.
void Sound_SetUBRBankPath(const char* folder) {
  if (!FormatSoundPath(g_SoundDataPath, "%s", folder ? folder : "")) return;
  Velmora::SoundMan::Instance().SetDataPath(g_SoundDataPath);
  g_AsyncSoundBankMan.SetSoundDataPath(g_SoundDataPath);
}

void Sound_SetMusicPath(const char* folder) { FormatSoundPath(g_SoundMusicPath, "%s", folder ? folder : ""); }

const char* Sound_GetUBRBankPath() { return g_SoundDataPath; }

const char* Sound_GetMusicPath() { return g_SoundMusicPath; }

// Starts again at offset 0, so it has to come before the auxiliary banks, whose space it would
// otherwise hand out a second time.
int SoundLoadStaticBank(unsigned char* data, int size) { return AddStaticBank(data, size, 0, kStaticBankType); }

int SoundLoadAuxStaticBank(unsigned char* data, int size, int type) {
  return AddStaticBank(data, size, g_StaticMainRamBankMemOffset, type);
}

void LoadAsyncSoundBank(int n) {
  if (!VarietyBanksReady()) return;
  char name[32];
  std::snprintf(name, sizeof name, "L%d.abk", n);
  g_AsyncSoundBankMan.LoadAsyncSoundBank(name, g_VarietyAsyncHandle, kVarietyBankTag, n);
}

void LoadAsyncSoundBankMem(int n, unsigned char* data, int size) {
  char name[32];
  std::snprintf(name, sizeof name, "L%d.abk", n);
  LoadAsyncSoundBankMem(name, data, size);
}

void LoadAsyncSoundBankMem(const char* name, unsigned char* data, int size) {
  if (!VarietyBanksReady()) return;
  // The key comes from the number in the name, matching the n that LoadAsyncSoundBank passes; a
  // name of another form gets -1.
  g_AsyncSoundBankMan.LoadAsyncSoundBankMem(name, data, size, g_VarietyAsyncHandle, kVarietyBankTag, VarietyKey(name));
}

// Music files are handled first and do not depend on audio.ubr. If audio.ubr is missing, sound
// goes off before the old ubr and bus images are released, so they stay loaded.
void Sound_InitUBRControlFiles() {
  LoadMusicControlFiles();
  char name[kSoundPathChars];
  if (!FormatSoundPath(name, "%saudio.ubr", g_SoundDataPath)) return;
  if (!DornalFileSystem::File_Exists(name)) {
    SoundDisable(true);
    return;
  }
  UnloadFile(g_pUbr);
  UnloadFile(g_pBus);
  // Must load before the next line reuses the name buffer for the bus path.
  g_pUbr = LoadWholeFile(name, g_ubrBytes);
  if (FormatSoundPath(name, "%saudio.bus", g_SoundDataPath)) g_pBus = LoadWholeFile(name, g_busBytes);
  if (FormatSoundPath(name, "%saudiofx0.fx", g_SoundDataPath) && DornalFileSystem::File_Exists(name)) {
    UnloadFile(g_pFx0);
    g_pFx0 = LoadWholeFile(name, g_fx0Bytes);
  }
}

// Needs Sound_InitUBRControlFiles to have run, because InitLevel receives the ubr and bus images
// with their sizes. The stream file is checked before anything is started, so a missing one leaves
// no half-built level.
void Sound_InitLevelStreamsAndObjects() {
  if (g_bDisableSound) return;
  char stream[kSoundPathChars];
  if (!FormatSoundPath(stream, "%sStr.ast", g_SoundDataPath)) return;
  if (!DornalFileSystem::File_Exists(stream)) {
    SoundDisable(true);
    return;
  }
  if (!g_bNoMusicFiles) {
    char mus[kSoundPathChars];
    if (!FormatSoundPath(mus, "%smus_str.mus", g_SoundMusicPath)) return;
    music_Init(mus, 0);
  }
  Velmora::SoundMan& man = Velmora::SoundMan::Instance();
  man.InitLevel(static_cast<unsigned char*>(g_pUbr), size_t(g_ubrBytes), static_cast<unsigned char*>(g_pBus),
                size_t(g_busBytes));
  man.SetMusicVolumeBusFnPtr(MUSIC_SetBusVolume);
  man.SetMusicPitchBusFnPtr(MUSIC_SetBusPitch);
  // Repeated for each level, since closing a level shuts the streams down.
  man.InitializeStreams(gSndStreamBuf, kSndStreamBufBytes, kStreamCount);
  // The effect file is optional: without its image no processor is created and pFxProcessor0 is
  // left alone.
  if (g_pFx0 && Snd::GlobalFxProcessor::CreateInstance(Snd::DEVICE_MAIN, 0, &pFxProcessor0) == Snd::RESULT_OK)
    pFxProcessor0->SetCustom(g_pFx0, g_fx0Bytes);
  man.LoadLevelStreamFile(stream);
  // Gives back whatever was taken from the block after the static banks.
  g_MainRamBankMemOffset = g_StaticMainRamBankMemOffset;
  Qrv3SoundEvent::InitStaticData();
  g_hAmbientTrack = kNoSoundHandle;
  _MusicPaused = 0;
}

// The scheduler and the streams stop before the stream file and banks they play from are removed.
// The static end returns to 0, so the banks of the next level fill the block from its start.
void Sound_CloseLevelStreamsAndObjects() {
  Velmora::SoundMan& man = Velmora::SoundMan::Instance();
  man.ShutDownSoundScheduler();
  man.ShutDownStreams();
  man.RemoveLevelStreamFile();
  man.RemoveSoundBanks();
  music_Cleanup();
  g_StaticMainRamBankMemOffset = 0;
  g_VarietySoundMemoryController.Reset();
  g_AsyncSoundBankMan.Reset();
}

// Call this after Sound_CloseLevelStreamsAndObjects, because the manager was handed the ubr and
// bus images at level start.
void Sound_CloseUBRControlFiles() {
  UnloadFile(g_pUbr);
  UnloadFile(g_pBus);
  UnloadFile(g_pMqz);
  g_ubrBytes = g_busBytes = g_mqzBytes = g_fx0Bytes = 0;
  if (g_pFx0) {
    // The processor was given the image through SetCustom, so it is released before the image is
    // unloaded.
    if (pFxProcessor0) pFxProcessor0->Release();
    pFxProcessor0 = nullptr;
    UnloadFile(g_pFx0);
  }
}
