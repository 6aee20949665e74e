#pragma once
// The codecs' frame pools: a doubly linked list of frame records that carry their own links
// (m_Next, m_Prev), so a frame moves between the free and the used list without allocating.

namespace ZMVP {

template <class Frame>
struct FrameList {
  Frame* first = nullptr;
  Frame* last = nullptr;

  void PushFront(Frame* f) {
    f->m_Prev = nullptr;
    f->m_Next = first;
    (first ? first->m_Prev : last) = f;
    first = f;
  }
  void PushBack(Frame* f) {
    f->m_Next = nullptr;
    f->m_Prev = last;
    (last ? last->m_Next : first) = f;
    last = f;
  }
  void Remove(Frame* f) {
    (f->m_Prev ? f->m_Prev->m_Next : first) = f->m_Next;
    (f->m_Next ? f->m_Next->m_Prev : last) = f->m_Prev;
    f->m_Next = f->m_Prev = nullptr;
  }
  bool Contains(const Frame* f) const {
    for (const Frame* i = first; i; i = i->m_Next) {
      if (i == f) return true;
    }
    return false;
  }
  // Empties the list, handing each frame to `destroy`.
  template <class Destroy>
  void Clear(Destroy destroy) {
    while (Frame* f = first) {
      Remove(f);
      destroy(f);
    }
  }
};

}  // namespace ZMVP
