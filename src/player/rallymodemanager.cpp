#include "player/rallymodemanager.h"

#include "userinterface/headsupdisplay.h"
#include "userinterface/rallymeter.h"

namespace {

// The award slot of each kind of rally event that has one: a head shot, the nemesis
// eliminated, a secondary objective succeeded and a melee kill.
struct EventAward {
  int event;
  int slot;
};
constexpr EventAward kEventAwards[] = {{1, 8}, {3, 9}, {4, 1}, {6, 7}};

int AwardSlotOf(int event) {
  for (const EventAward& e : kEventAwards)
    if (e.event == event) return e.slot;
  return -1;
}

}  // namespace

void RallyModeManager::ProcessQueue() const {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  hud::RallyMeter* meter = hud ? hud->GetRallyMeter() : nullptr;
  if (!meter) return;
  for (int i = 0; i < m_queued; ++i) {
    const int slot = AwardSlotOf(m_queue[i]);
    if (slot >= 0) meter->TriggerRallyAwardIndicator(slot);
  }
}
