#pragma once
// The game's one interactive music track, driven by numbered game events, an intensity level
// (0-127), latency, volume, fades and pause over the music library. Every call does nothing while
// sound is disabled or the level has no music files; those with an int result answer 1 in the
// first case and -1 in the second.

#include <cstdint>

#include "system/iallocator.h"

// The music library's memory: the program allocator, labelled. Static and never counted.
class PathAllocator : public Qel::Allocator::IAllocator {
 public:
  void* Alloc(uint32_t size, const Qel::TagValuePair& tags) override;
  void Free(void* block, uint32_t size) override;
  int AddRef() override { return 0; }
  int Release() override { return 0; }
};

// The track handle: bit 28 the first loaded instance, bit 24 project 0, bit 0 its track 0.
inline constexpr int kMusicTrackHandle = 0x11000001;
inline constexpr int kNoMusicHandle = -12;

extern PathAllocator pathAllocator;
extern int gMusicHandle;    // kNoMusicHandle while no track exists
extern int gMusicCurEvent;  // the last game event the music took; -1 after a stop
extern int _MusicPaused;
extern float g_musicLevelSustainTime;  // seconds; 0 = no sustain
extern float g_musicBusVol;
extern float g_musicBusPitch;

// The music volume: the target of the last set or fade, and the value last set.
struct MusicVolumeState {
  float target;
  float set;
  float fadeFrom;
  float fadeMs;
};
extern MusicVolumeState g_musicVolume;

// The 25-bit map event id of a game music event (0 and above 50: the default event).
uint32_t MUSIC_EventID(int e);

// Needs the map file image loaded (g_pMqz). `musFile` is the stream track's ".mus" file.
void music_Init(const char* musFile, int unused);
void music_Cleanup();
void MUSIC_Stop();
// False without a track.
bool MUSIC_Pause(bool paused);
bool MUSIC_IsPaused();
int MUSIC_SendEvent(int e);
void SoundGetMusicEventID(int& e);
void MUSIC_SetLevel(int level);
// Holds `level` for `seconds`; a sustain that runs already keeps its level and takes the new time.
void MUSIC_SustainLevel(int level, float seconds);
void MUSIC_SustainLevelUpdate(float frames);
void MUSIC_SetLatency(int ms);
void MUSIC_SetVolume(float v);
// The sound manager's music bus hooks.
void MUSIC_SetBusVolume(float v);
void MUSIC_SetBusPitch(float p);
void MUSIC_Fade(float v, int ms);
