#pragma once
// The base of every request to play a sound: game code fills an event on the stack (from where,
// with which notify callback and data), sends it, keeps the sound id it answers if it wants to stop
// the sound later, and lets the event go. Assignment copies every member.

#include <cstdint>

#include "sound/soundentry.h"

namespace Velmora {

class SoundEvent {
 public:
  SoundEvent() = default;
  SoundEvent(const SoundEvent&) = default;
  SoundEvent& operator=(const SoundEvent&) = default;
  virtual ~SoundEvent() = default;

  // The sound id of what was scheduled; 0 when nothing plays.
  virtual uint32_t SendEvent() = 0;
  virtual uint32_t UpdateEvent(uint32_t /*id*/) { return 0; }
  virtual int EndEvent(uint32_t /*id*/) { return 0; }
  // The emitter is copied by the manager when the event is sent: it may live on the caller's stack.
  virtual void SetEmitter(SoundEmitter* emitter) { m_pEmitter = emitter; }
  // Run once a frame for the ambient stream module.
  virtual void Special1() {}

  SoundEmitter* m_pEmitter = nullptr;  // null: not positional
  SoundEventCB m_pNotifyCallback = nullptr;
  float m_spare = 0.0f;  // copied with the event, read by nothing
  // Handed to each entry; pointer-wide, since owners keep object pointers in them.
  uintptr_t m_callbackData[3] = {};
  unsigned m_notifyMask = 0;  // SoundCBEventCode bits the callback runs for
};

}  // namespace Velmora
