#pragma once
// Small utilities the whole audio library shares: its random generator, an intrusive doubly
// linked list, a growable buffer on the library heap, the byte copy, and the sine and cosine
// used to build tables.

#include <cstdint>

// The generator: six words seeded from fixed constants plus the seed (wrapping).
void SNDI_randomseed(uint32_t seed);
uint32_t iSNDrandom();
// An integer in [-range, range); range is clamped to 0..65,536.
int randrange(int range);

// Nodes are embedded at the start of the records they link.
struct SNDLINKNODE {
  SNDLINKNODE* pnext;
  SNDLINKNODE* pprev;
};

struct SNDLINKLIST {
  SNDLINKNODE* phead;
  SNDLINKNODE* ptail;
  int32_t items;
};

void SNDLINKI_init(SNDLINKLIST* list);
void SNDLINKI_push(SNDLINKLIST* list, SNDLINKNODE* node);      // at the head
void SNDLINKI_pushtail(SNDLINKLIST* list, SNDLINKNODE* node);  // at the tail
SNDLINKNODE* SNDLINKI_pop(SNDLINKLIST* list);                  // the head, null when empty
// Unlinks a node that is in the list.
void SNDLINKI_remove(SNDLINKLIST* list, SNDLINKNODE* node);

float SNDI_sin(float x);
float SNDI_cos(float x);

namespace Snd::Util {
// Grows *pbuf (from the library heap) to hold `needed` elements: the capacity becomes `needed`
// from 0, else doubles until it reaches it; the old contents move over. When the heap has no
// room the buffer and capacity stay as they were.
void ReallocBuf(void** pbuf, int* pcapacity, int needed, int elementsize);
// Copies count bytes; the ranges must not overlap.
void MemCpy(void* dst, const void* src, int count);
}  // namespace Snd::Util

// Whether the gap [start, end) holds `size` units.
inline bool GapFits(uint32_t start, uint32_t end, uint32_t size) { return end > start && end - start >= size; }
