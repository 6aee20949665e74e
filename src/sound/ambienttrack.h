#pragma once
// The level's ambient track: one streamed ambience on the player, switched by the ambience
// triggers with a cross-fade. The track keeps a reserved stream; a change that finds no free
// stream (a dialogue line holds it) waits until one is free and no dialogue stream plays.

#include <cstdint>

#include "corelib/math_vector.h"
#include "sound/qrv3soundevent.h"
#include "system/znk_list.h"

class AmbientStreamSoundEvent : public Qrv3SoundEvent {
 public:
  static constexpr int kMaxActive = 2;
  // Flags of UpdateEvent.
  enum : int { UPDATE_CHANGE_ALIAS = 1, UPDATE_VOLUME = 2 };

  // Plays the requested alias, which must have exactly one entry; the sound id, 0 otherwise.
  uint32_t SendEvent() override;
  // Flag 1: cross-fades to the requested alias; the new sound id, or `*handle` when the alias is
  // refused or the change has to wait. Flag 2: the playing entries take the volume again.
  int UpdateEvent(int* handle, int flags);
  // Stream entries fall silent (volume and pitch 0) or take their volume back.
  void Pause(bool pause);
  // Runs a waiting change once a stream is free and no dialogue stream plays.
  void CheckQueuedAmbientStream();
  void Special1() override { CheckQueuedAmbientStream(); }
  // The track is never stopped through its event: 1.
  int EndEvent(uint32_t /*id*/) override { return 1; }

  static void InitStaticData();

  int16_t m_fadeOutTime = 70;  // frames
  int16_t m_fadeInTime = 70;
  int m_handleWord = -12;
  uint32_t m_requestedAlias = 0;
  uint32_t m_currentAlias = 0;
  // Where the track was placed (null: on the player); the entries play on the player either way.
  bool m_hasLocation = false;
  CVector3 m_location{0.0f, 0.0f, 0.0f};

  static uint32_t s_ActiveAmbiences[kMaxActive];
  static int s_ActiveAmbiencesSize;
  // The handle variable of a waiting change, or null.
  static int* s_pGameAmbientHandle;
  static znk::list<Velmora::SoundEntry*> s_entries;
  static znk::list<Velmora::SoundEntry*> s_oldSoundEntries;

 private:
  // The requested alias's entries into the shared pool; prints why when there is not exactly one.
  bool GetSingleEntry(bool starting);
  // On the player, not distance-updated, on a stream of its own that stays reserved.
  static void PrepareStreamEntry(Velmora::SoundEntry& entry, float volume);
  void FadeOutCurrent(int oldId);
  void List(uint32_t id);
};

extern AmbientStreamSoundEvent gAmbientTrackEvent;

// The ambience triggers' calls; nothing while sound is disabled.
void AmbientTrack_Start();
// A name longer than 63 characters selects nothing (debug print).
void AmbientTrack_Select(const char* name, int fadeIn, int fadeOut);
void AmbientTrack_Select(unsigned crc, int fadeIn, int fadeOut);
void AmbientTrack_Volume(float volume);
void AmbientTrack_SetLocation(const CVector3* position);
