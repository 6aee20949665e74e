// Message queues: a ring over caller-owned slots; senders wait for room, receivers for a
// message, unless they ask not to block.

#include "platform/os/os_local.h"

namespace {

// Waits until `ready()` or gives up at once for a non-blocking call. Interrupt lock held.
template <typename Ready>
bool WaitFor(const OSMessageQueue* mq, s32 flags, Ready ready) {
  while (!ready()) {
    if (flags != OS_MESSAGE_BLOCK) {
      return false;
    }
    OSThread* t = OSGetCurrentThread();
    t->state = OS_THREAD_STATE_WAITING;
    osi::WaitOn(mq);
    t->state = osi::kThreadRunning;
  }
  return true;
}

bool Usable(const OSMessageQueue* mq) { return mq != nullptr && mq->msgArray != nullptr && mq->msgCount > 0; }

}  // namespace

void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount) {
  if (mq == nullptr) {
    return;
  }
  mq->msgArray = msgArray;
  mq->msgCount = msgArray != nullptr && msgCount > 0 ? msgCount : 0;
  mq->firstIndex = 0;
  mq->usedCount = 0;
}

BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags) {
  if (!Usable(mq)) {
    return FALSE;
  }
  osi::IrqGuard irq;
  if (!WaitFor(mq, flags, [mq] { return mq->usedCount < mq->msgCount; })) {
    return FALSE;
  }
  mq->msgArray[(mq->firstIndex + mq->usedCount) % mq->msgCount] = msg;
  ++mq->usedCount;
  osi::Notify(mq);
  return TRUE;
}

BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags) {
  if (!Usable(mq)) {
    return FALSE;
  }
  osi::IrqGuard irq;
  if (!WaitFor(mq, flags, [mq] { return mq->usedCount > 0; })) {
    return FALSE;
  }
  if (msg != nullptr) {
    *msg = mq->msgArray[mq->firstIndex];
  }
  mq->firstIndex = (mq->firstIndex + 1) % mq->msgCount;
  --mq->usedCount;
  osi::Notify(mq);
  return TRUE;
}
