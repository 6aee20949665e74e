/*
 * Measures how loud each playing dialogue voice is and moves the speaking soldier's jaw to match.
 * A soldier's handle index travels in its filter definition to the create call, which claims a
 * voice slot under that index. Updates raise the slot's jaw value, and PropagateJawValues follows
 * the index back to the soldier.
 */
#include "object/headlip.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "corelib/sysprint.h"
#include "object/objectsetup.h"
#include "object/soldierobject.h"

namespace {

// No playing voice holds the handle's index: a new soldier could otherwise get the jaw of the
// last words of the one before.
bool HandleHeldByAVoice(int handle) {
  for (const LipSyncSoldier& slot : g_setOfLipSyncSoldiers) {
    if (slot.handle.load() == handle) return true;
  }
  return false;
}

LipSyncSoldier* SlotOf(SFILTERNODE* node) {
  if (!node) return nullptr;
  return static_cast<LipSyncSoldier*>(reinterpret_cast<HeadLip::FilterState*>(node)->slot);
}

// The slot's value becomes at least `jaw`; a value the main thread took meanwhile is not lost.
void Raise(std::atomic<float>& value, float jaw) {
  float current = value.load();
  while (jaw > current && !value.compare_exchange_weak(current, jaw)) {
  }
}

}  // namespace

void HeadLip::InitClass() {
  for (auto& handle : g_SoldierLipsyncHandles) handle.Reset();
  for (LipSyncSoldier& slot : g_setOfLipSyncSoldiers) {
    slot.handle.store(-1);
    slot.jawValue.store(0.0f);
  }
}

void HeadLip::InitFilterData(CSoldierObject* soldier) {
  for (int i = 0; i < kNumSoldierLipsyncHandles; ++i) {
    if (g_SoldierLipsyncHandles[i].Get() || HandleHeldByAVoice(i)) continue;
    g_SoldierLipsyncHandles[i].Set(soldier);
    m_filterDef = {
        i, int(sizeof(FilterState)), kPriority, &LipSyncFilterCreate, &LipSyncFilterUpdate, &LipSyncFilterRestore};
    return;
  }
  SysPrintMsg("HeadLip: all %d lip-sync handles in use; this soldier's jaw stays still\n", kNumSoldierLipsyncHandles);
}

void HeadLip::LipSyncFilterCreate(void* state, int id, int /*channel*/) {
  auto* filter = static_cast<FilterState*>(state);
  filter->slot = nullptr;
  for (LipSyncSoldier& slot : g_setOfLipSyncSoldiers) {
    int32_t free = -1;
    // Swaps -1 for id in one step, so two voices starting together cannot claim one slot. A failed
    // swap overwrites free, which is why it is set anew each time round.
    if (!slot.handle.compare_exchange_strong(free, id)) continue;
    slot.jawValue.store(0.0f);
    filter->slot = &slot;
    return;
  }
  SysPrintMsg("HeadLip: all %d lip-sync voices in use; this voice moves no jaw\n", kNumLipSyncSoldiers);
}

void HeadLip::LipSyncFilterRestore(SFILTERNODE* state) {
  LipSyncSoldier* slot = SlotOf(state);
  if (!slot) return;
  slot->jawValue.store(0.0f);
  // Released last: once the handle is -1 another voice may claim the slot, and a later clear would
  // wipe its jaw.
  slot->handle.store(-1);
  reinterpret_cast<FilterState*>(state)->slot = nullptr;
}

int HeadLip::LipSyncFilterUpdate(SFILTERNODE* state, int count, float* in, float* out, int /*requester*/) {
  if (SFILTERNODE* source = state->pfnnext) {
    // The buffers are swapped so that the source writes its result into in, where the peak is then
    // read.
    const int got = source->filterfn(source, count, out, in, state->requester);
    if (got <= 0) return got;
    count = got;
  }
  float peak = 0.0f;
  // Samples of 8000 and -16384 give a peak of 16384, a jaw of 0.5. fmax passes over a sample that
  // is not a number.
  for (int i = 0; i < count; ++i) peak = std::fmax(peak, std::fabs(in[i]));
  std::memmove(out, in, size_t(count) * sizeof(float));
  if (LipSyncSoldier* slot = SlotOf(state)) Raise(slot->jawValue, peak * kJawPerSample);
  return count;
}

void HeadLip::PropagateJawValues() {
  for (LipSyncSoldier& slot : g_setOfLipSyncSoldiers) {
    const int handle = slot.handle.load();
    if (handle < 0 || handle >= kNumSoldierLipsyncHandles) continue;
    CSoldierObject* soldier = g_SoldierLipsyncHandles[handle].Get();
    if (!soldier) continue;
    // Reading and clearing in one step keeps a peak raised just afterwards for the next frame.
    soldier->GetAnimationController().SetJawValue(slot.jawValue.exchange(0.0f));
  }
}
