#pragma once
// Host-side controls of the ARAM DMA queue, for tests. The game code never calls these.

#include "platform/ar/arq.h"

// Hold on: the queue starts no request, so posted requests stay pending (and removable).
// Hold off: it serves them again, in priority order.
void ARQHostSetHold(bool hold);
// Blocks until no request is pending or being copied (at once while the queue is held and
// nothing is being copied).
void ARQHostWaitIdle();
