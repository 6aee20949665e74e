// Holds only what the audio binding registers so far: the timer pass's entry.
#include "music/path_local.h"

namespace Path {

void PATHI_servicetimer() {
  if (!PATHI_enter()) return;
  PATHI_leave();
}

}  // namespace Path
