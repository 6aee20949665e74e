#pragma once
// VyxValueVector: a fixed-capacity list of values. Its one main instance, gpValuesToRelease,
// holds the values waiting for the next release (new values and values whose count reached 0).

#include <cstddef>

class VyxValue;

class VyxValueVector {
 public:
  // The item array comes from callback slot 0.
  explicit VyxValueVector(int capacity);
  ~VyxValueVector();
  VyxValueVector(const VyxValueVector&) = delete;
  VyxValueVector& operator=(const VyxValueVector&) = delete;

  // Appends the value when there is room; otherwise clears its queued bit and leaves it out.
  void PushValue(VyxValue* value) {
    if (m_count < m_capacity) {
      m_items[m_count++] = value;
    } else {
      LeaveOut(value);
    }
  }
  // Empties the vector from its end: a value still referenced only leaves it (queued bit
  // cleared), a value whose count is 0 is deleted with ForceDelete. Values that the deletions
  // queue are handled in the same drain.
  void ReleaseValues();
  bool IsFull() const { return m_count >= m_capacity; }

  int GetCapacity() const { return m_capacity; }
  int GetCount() const { return m_count; }
  VyxValue* GetItem(int index) const { return m_items[index]; }
  // Takes entry `index` out; later entries move down one place.
  void RemoveItem(int index);

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

 private:
  static void LeaveOut(VyxValue* value);

  int m_capacity;
  int m_count;
  VyxValue** m_items;
};

// The release vector; null while the runtime is down (values made then are not queued).
extern VyxValueVector* gpValuesToRelease;
// Holders of loaded movies emptied while scripts still use them; null when the runtime is down or
// was started without one.
extern VyxValueVector* gpZombieVector;
