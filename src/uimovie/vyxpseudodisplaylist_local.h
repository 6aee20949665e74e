#pragma once
// The pseudo display list of a frame jump: one light entry per depth, naming the frame item
// (a place or a remove control) that defines the depth at the target frame. A jump replays the
// frames onto it and then merges it into the live display list, so instances that stay on stage
// keep their state.

#include <cstddef>
#include <cstdint>

class VyxCIH;
struct VyxCharacter;
struct VyxImageMatrix;

// What a place control gives its depth.
struct VyxPseudoData_t {
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  VyxCharacter* character = nullptr;       // null when the record names none
  const VyxImageMatrix* matrix = nullptr;  // the record's matrix when it has one
  const uint8_t* cxform = nullptr;         // the record's compact colour transform when it has one
  const void* clipActions = nullptr;       // the record's clip-action set when it has one
  float ratio = 0;                         // the record's ratio when it has one
  uint32_t flags = 0;                      // the record's flags, and those of later moves
  uint16_t frame = 0;                      // the frame that placed the entry
  int16_t clipDepth = -1;
};

struct VyxPseudoCIH_t {
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // Frees the data.
  ~VyxPseudoCIH_t();

  const unsigned char* item = nullptr;  // the place or remove item; null for the head
  VyxPseudoData_t* data = nullptr;      // for a place item only
  VyxPseudoCIH_t* next = nullptr;
  VyxPseudoCIH_t* prev = nullptr;
  int depth = 0;
};

class VyxPseudoDisplayList {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  explicit VyxPseudoDisplayList(VyxCIH* holder) : m_holder(holder) {}
  ~VyxPseudoDisplayList() { ClearList(); }
  VyxPseudoDisplayList(const VyxPseudoDisplayList&) = delete;
  VyxPseudoDisplayList& operator=(const VyxPseudoDisplayList&) = delete;

  VyxCIH* Holder() const { return m_holder; }
  VyxPseudoCIH_t* First() const { return m_head.next; }
  // The entry at exactly `depth` (or null) and the entry after which `depth` belongs.
  void FindInst(int depth, VyxPseudoCIH_t** previous, VyxPseudoCIH_t** found) const;
  // Links `entry` in order (owning it), freeing an entry already at its depth.
  void Insert(VyxPseudoCIH_t* entry);
  void Insert(VyxPseudoCIH_t* after, VyxPseudoCIH_t* entry);
  // Unlinks and frees `entry`.
  void Remove(VyxPseudoCIH_t* entry);
  // Frees every entry.
  void ClearList();

 private:
  VyxPseudoCIH_t m_head;
  VyxCIH* m_holder;
};
