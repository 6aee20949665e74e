#pragma once
// A speaking soldier's jaw follows the loudness of its voice. Each soldier holds a lip-sync
// handle (0 to 79) and the definition of an audio filter that the sound manager puts into the
// chain of the soldier's dialogue voice. The filter passes the audio through unchanged and raises
// its voice slot's jaw value (one of 32) to the loudest sample of each block; once per frame,
// before the scene update, the main thread hands every slot's value to its soldier's animation
// controller and clears it. The filter runs on the audio thread: the slots are atomics and no
// lock is taken.

#include <cstdint>

#include "audiolib/mixer.h"
#include "audiolib/sfilter.h"

class CSoldierObject;

class HeadLip {
 public:
  static constexpr int kPriority = 181;
  // A sample at full 16-bit scale opens the jaw the whole way.
  static constexpr float kJawPerSample = 1.0f / 32768.0f;

  // The filter's state: the chain's node, then the voice slot the filter took (null when every
  // slot was taken: that voice moves no jaw).
  struct FilterState {
    SFILTERNODE node;
    void* slot;
  };

  // Level start: every handle detached, every slot free.
  static void InitClass();

  HeadLip() = default;
  // Takes the first free handle for the soldier and fills the filter definition with its index.
  // A handle is free once its soldier is gone and no playing voice still holds its index. With
  // none free (debug print) the definition has no functions: the audio library declines it and
  // the soldier's jaw does not move.
  void InitFilterData(CSoldierObject* soldier);
  const SNDFILTERDEF& GetFilterDef() const { return m_filterDef; }
  // The handle index, -1 without one.
  int GetHandle() const { return m_filterDef.filter ? m_filterDef.id : -1; }

  // The filter's functions, as the audio library calls them.
  // Takes the first free voice slot for handle `id`, with jaw 0.
  static void LipSyncFilterCreate(void* state, int id, int channel);
  // The voice ended: its slot is free again.
  static void LipSyncFilterRestore(SFILTERNODE* state);
  // Pulls the chain's source into `in`, copies it to `out` unchanged and raises the slot's jaw to
  // the block's peak / 32768. The source's result when it gives no samples.
  static int LipSyncFilterUpdate(SFILTERNODE* state, int count, float* in, float* out, int requester);

  // Once per frame on the main thread: each slot whose soldier still has its handle delivers its
  // jaw value to the soldier's animation controller and restarts from 0. A slot whose soldier is
  // gone keeps its value.
  static void PropagateJawValues();

 private:
  SNDFILTERDEF m_filterDef{-1, int(sizeof(FilterState)), kPriority, nullptr, nullptr, nullptr};
};
