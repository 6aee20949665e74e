#pragma once
// One-shot timers of level logic. An armed timer sits in one global list (arming order) that
// the per-frame script update advances; when it runs out its receiver gets a SimpleEvent with
// the timer's id.

#include <cstdint>

#include "statemachine/eventreceiver.h"

namespace ESM {

class Timer {
 public:
  // Frames per second of the countdown: callers multiply seconds by this.
  static constexpr float kFramesPerSecond = 59.94f;

  Timer() = default;
  // Copies time, id and receiver; the copy is not armed.
  Timer(const Timer& other);
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  // Arms the timer for `frames`. A null receiver keeps the previous one. A time of 0 or less
  // (or not a number) disarms it and fires it now, inside this call. An armed timer keeps its
  // place in the list and takes the new time and id.
  void Reset(float frames, uint32_t id, IEventReceiver* receiver);
  void Cancel() { Remove(); }
  void Remove();
  // Hands a SimpleEvent with the id straight to the receiver (no broadcast groups).
  void Send();

  float GetTime() const { return m_time; }
  uint32_t GetID() const { return m_id; }
  IEventReceiver* GetReceiver() const { return m_receiver; }
  bool IsLinked() const { return m_linked != 0; }

  // Unlink every timer and empty the list (scripting set-up and tear-down).
  static void Init();
  static void Shutdown();
  // Counts every armed timer down by `frames`; those that run out fire after the walk, in
  // arming order, so handlers may re-arm, cancel or destroy any timer. One destroyed before
  // its turn does not fire.
  static void UpdateTimers(float frames);

 private:
  static void UnlinkAll();

  float m_time = 0.0f;
  uint32_t m_id = 0;
  IEventReceiver* m_receiver = nullptr;
  Timer* m_next = nullptr;
  Timer* m_prev = nullptr;
  int32_t m_linked = 0;
};

extern Timer* g_pTimer;
extern Timer* g_pLast;

}  // namespace ESM
