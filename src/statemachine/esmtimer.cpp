#include "statemachine/esmtimer.h"

#include <cmath>
#include <vector>

namespace ESM {

Timer* g_pTimer = nullptr;
Timer* g_pLast = nullptr;

Timer::Timer(const Timer& other) : m_time(other.m_time), m_id(other.m_id), m_receiver(other.m_receiver) {}

void Timer::Reset(float frames, uint32_t id, IEventReceiver* receiver) {
  m_time = frames;
  m_id = id;
  if (receiver) m_receiver = receiver;
  if (!(frames > 0.0f)) {  // also catches NaN
    Remove();
    Send();
    return;
  }
  if (m_linked) return;
  m_prev = g_pLast;
  m_next = nullptr;
  if (g_pLast)
    g_pLast->m_next = this;
  else
    g_pTimer = this;
  g_pLast = this;
  m_linked = 1;
}

void Timer::Remove() {
  if (!m_linked) return;
  if (m_prev)
    m_prev->m_next = m_next;
  else
    g_pTimer = m_next;
  if (m_next)
    m_next->m_prev = m_prev;
  else
    g_pLast = m_prev;
  m_next = m_prev = nullptr;
  m_linked = 0;
}

void Timer::Send() {
  if (!m_receiver) return;
  SimpleEvent event(m_id);
  m_receiver->HandleEventOrMessage(event);
}

void Timer::UnlinkAll() {
  for (Timer* t = g_pTimer; t;) {
    Timer* next = t->m_next;
    t->m_next = t->m_prev = nullptr;
    t->m_linked = 0;
    t = next;
  }
  g_pTimer = g_pLast = nullptr;
}

void Timer::Init() { UnlinkAll(); }
void Timer::Shutdown() { UnlinkAll(); }

namespace {

// A timer that ran out in this update, kept as a copy so handlers may re-arm, cancel or destroy
// any timer meanwhile. A timer destroyed before its copy is sent drops the copy: its owner (as
// a rule its receiver) is going away.
struct Fired {
  const Timer* origin;
  Timer copy;
};
std::vector<Fired>* s_pFiring = nullptr;

}  // namespace

Timer::~Timer() {
  Remove();
  if (s_pFiring)
    for (Fired& f : *s_pFiring)
      if (f.origin == this) f.origin = nullptr;
}

void Timer::UpdateTimers(float frames) {
  std::vector<Fired> fired;
  for (Timer* t = g_pTimer; t;) {
    Timer* next = t->m_next;
    t->m_time -= frames;
    if (!(t->m_time > 0.0f)) {
      t->Remove();
      if (fired.empty()) fired.reserve(7);
      fired.push_back({t, *t});
    }
    t = next;
  }
  if (fired.empty()) return;
  std::vector<Fired>* outer = s_pFiring;
  s_pFiring = &fired;
  for (Fired& f : fired)
    if (f.origin) f.copy.Send();
  s_pFiring = outer;
}

}  // namespace ESM
