/*
 * Supplies the arithmetic, list and memory helpers the audio code builds on. The random state is
 * one file-wide array that seeding overwrites and each draw advances, so all callers share one
 * sequence. List operations relink caller-owned nodes and allocate nothing, while buffer growth
 * allocates, copies and then frees.
 */
#include "audiolib/sndutil_local.h"

#include <cstring>

#include "audiolib/sndmem.h"

namespace {

constexpr uint32_t SNDIrandseedorig[6] = {4063039062u, 2284922601u, 3324304687u, 117621916u, 2654289789u, 1876900708u};
uint32_t SNDIrandseed[6] = {4063039062u, 2284922601u, 3324304687u, 117621916u, 2654289789u, 1876900708u};

// Adds `b` and `carry` into `a`; the carry out is 1 when the new word is smaller than the old
// one (a sum that wraps exactly back to the old word carries nothing, as the generator defines).
uint32_t AddWithCarry(uint32_t& a, uint32_t b, uint32_t carry) {
  const uint32_t old = a;
  a = a + b + carry;
  return a < old ? 1u : 0u;
}

constexpr float kTwoPi = 6.283185307179586f;

// Only lowers: a value at or below one turn, negatives included, passes through unchanged.
float ReduceTurns(float x) {
  while (x > kTwoPi) x -= kTwoPi;
  return x;
}

}  // namespace

void SNDI_randomseed(uint32_t seed) {
  for (int i = 0; i < 6; ++i) SNDIrandseed[i] = seed + SNDIrandseedorig[i];
}

uint32_t iSNDrandom() {
  uint32_t* w = SNDIrandseed;
  // The six words act as one wide number with w[5] lowest; each sum uses the neighbour just
  // updated, so the order from w[4] to w[0] matters.
  uint32_t carry = AddWithCarry(w[4], w[5], 0);
  carry = AddWithCarry(w[3], w[4], carry);
  carry = AddWithCarry(w[2], w[3], carry);
  carry = AddWithCarry(w[1], w[2], carry);
  AddWithCarry(w[0], w[1], carry);
  for (int i = 5; i >= 0; --i) {
    // Adds 1 to the wide number, going on to the next word only when this one wraps to 0.
    if (++w[i] != 0) break;
  }
  return w[0];
}

int randrange(int range) {
  if (range < 0) range = 0;
  if (range > 65536) range = 65536;
  // r runs from -16384 to 16383, so a range of 100 gives -100 to 99; the clamp to 65536 keeps the
  // product within 32 bits.
  const int32_t r = int32_t(iSNDrandom() & 0x7FFF) - 0x4000;
  return (range * r) >> 14;
}

void SNDLINKI_init(SNDLINKLIST* list) { *list = SNDLINKLIST{nullptr, nullptr, 0}; }

void SNDLINKI_push(SNDLINKLIST* list, SNDLINKNODE* node) {
  node->pprev = nullptr;
  node->pnext = list->phead;
  if (list->phead)
    list->phead->pprev = node;
  else
    list->ptail = node;
  list->phead = node;
  ++list->items;
}

void SNDLINKI_pushtail(SNDLINKLIST* list, SNDLINKNODE* node) {
  node->pnext = nullptr;
  node->pprev = list->ptail;
  if (list->ptail)
    list->ptail->pnext = node;
  else
    list->phead = node;
  list->ptail = node;
  ++list->items;
}

SNDLINKNODE* SNDLINKI_pop(SNDLINKLIST* list) {
  SNDLINKNODE* node = list->phead;
  if (node) SNDLINKI_remove(list, node);
  return node;
}

void SNDLINKI_remove(SNDLINKLIST* list, SNDLINKNODE* node) {
  if (node->pprev)
    node->pprev->pnext = node->pnext;
  else
    list->phead = node->pnext;
  if (node->pnext)
    node->pnext->pprev = node->pprev;
  else
    list->ptail = node->pprev;
  // Cleared last, since the relinking above reads both pointers.
  node->pnext = node->pprev = nullptr;
  --list->items;
}

float SNDI_sin(float x) {
  x = ReduceTurns(x);
  const float x2 = x * x;
  // Horner form of x - x^3/6 + x^5/120 - x^7/5040 + x^9/362880 - c11 x^11 + c13 x^13.
  return x * (1.0f + x2 * (-1.0f / 6 +
                           x2 * (1.0f / 120 + x2 * (-1.0f / 5040 +
                                                    x2 * (1.0f / 362880 + x2 * (-2.5052108e-8f + x2 * 1.6059e-10f))))));
}

float SNDI_cos(float x) {
  x = ReduceTurns(x);
  const float x2 = x * x;
  return 1.0f +
         x2 * (-0.5f +
               x2 * (1.0f / 24 + x2 * (-1.0f / 720 + x2 * (1.0f / 40320 + x2 * (-2.755732e-7f + x2 * 2.0876758e-9f)))));
}

namespace Snd::Util {

void ReallocBuf(void** pbuf, int* pcapacity, int needed, int elementsize) {
  const int old = *pcapacity;
  if (old >= needed) return;
  // Held in 64 bits so doubling cannot overflow: 8 elements grown for 20 go to 16, then 32.
  int64_t capacity = old;
  if (capacity <= 0) {
    capacity = needed;
  } else {
    while (capacity < needed) capacity *= 2;
  }
  const int64_t bytes = capacity * int64_t(elementsize);
  if (elementsize <= 0 || bytes > INT32_MAX) return;
  void* grown = SNDMEMI_allocz(int(bytes));
  if (!grown) return;
  // The old buffer must be copied before it is freed.
  if (*pbuf && old > 0) MemCpy(grown, *pbuf, old * elementsize);
  SNDMEMI_free(*pbuf);
  *pbuf = grown;
  *pcapacity = int(capacity);
}

void MemCpy(void* dst, const void* src, int count) {
  // A negative count would turn into a huge size_t, so it copies nothing.
  if (count > 0) std::memcpy(dst, src, size_t(count));
}

}  // namespace Snd::Util
