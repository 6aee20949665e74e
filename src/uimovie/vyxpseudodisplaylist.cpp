/*
 * Keeps a doubly linked list in ascending depth order behind a head entry embedded in the list
 * object. Inserting by depth finds the neighbour through the search, drops an entry already there
 * and links the new one. Entries own their data, so freeing an entry frees both blocks.
 */
#include "uimovie/vyxpseudodisplaylist_local.h"

#include "uimovie/vyx.h"

void* VyxPseudoData_t::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxPseudoData_t::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }
void* VyxPseudoCIH_t::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxPseudoCIH_t::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }
void* VyxPseudoDisplayList::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxPseudoDisplayList::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

VyxPseudoCIH_t::~VyxPseudoCIH_t() { delete data; }

void VyxPseudoDisplayList::FindInst(int depth, VyxPseudoCIH_t** previous, VyxPseudoCIH_t** found) const {
  const VyxPseudoCIH_t* after = &m_head;
  *found = nullptr;
  // The ascending order lets the search stop early: with depths 1, 3 and 7, asking for 5 yields
  // previous 3 and no match.
  for (VyxPseudoCIH_t* entry = m_head.next; entry && entry->depth <= depth; entry = entry->next) {
    if (entry->depth == depth) {
      *found = entry;
      break;
    }
    after = entry;
  }
  *previous = const_cast<VyxPseudoCIH_t*>(after);
}

void VyxPseudoDisplayList::Insert(VyxPseudoCIH_t* entry) {
  VyxPseudoCIH_t* previous = nullptr;
  VyxPseudoCIH_t* found = nullptr;
  FindInst(entry->depth, &previous, &found);
  // The previous entry lies before the removed one, so it stays valid for the link below.
  if (found) Remove(found);
  Insert(previous, entry);
}

void VyxPseudoDisplayList::Insert(VyxPseudoCIH_t* after, VyxPseudoCIH_t* entry) {
  entry->prev = after;
  entry->next = after->next;
  if (after->next) after->next->prev = entry;
  after->next = entry;
}

void VyxPseudoDisplayList::Remove(VyxPseudoCIH_t* entry) {
  if (entry->prev) entry->prev->next = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  delete entry;
}

void VyxPseudoDisplayList::ClearList() {
  while (m_head.next) Remove(m_head.next);
}
