#pragma once
// Host-side controls of the ARAM DMA queue, for tests and the hosted voice engine. The game
// code never calls these.

#include "platform/ar/arq.h"
#include "platform/os/types.h"

// The ARAM buffer (AR_SIZE bytes) for the hosted voice engine, which reads samples from it
// as the audio DSP does.
const u8* ARHostGetMemory();

// Hold on: the queue starts no request, so posted requests stay pending (and removable).
// Hold off: it serves them again, in priority order.
void ARQHostSetHold(bool hold);
// Blocks until no request is pending or being copied (at once while the queue is held and
// nothing is being copied). The voice engine waits so before every frame it mixes.
void ARQHostWaitIdle();
