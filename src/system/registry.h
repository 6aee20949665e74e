#pragma once
// A small keyed store: sections of entries addressed by a 32-bit key (as a rule a CRC-32
// name) in an open-addressing table. An entry may hold a child section. One global section
// is the root of the tree; owners size their sections up front, since growing re-inserts
// every entry.

#include <cstdint>

namespace System::Registry {

// A value word; wide enough to hold a pointer on the host.
using Value = uintptr_t;

// Marks an entry (in its first value word) that holds a child section in its second.
inline constexpr Value kChildSectionMark = 0xB112F7F8;

struct Entry {
  uint32_t key;    // 0: a slot never used
  Value value[3];  // value[0] == 0: the slot is free (never used or removed)
};

class Section;

class ICallback {
 public:
  virtual ~ICallback() = default;
  virtual void OnEntry(Section& section, Entry& entry) = 0;
};

class Section {
 public:
  // A capacity below 2 is raised to 2 (the hash needs capacity - 1 home slots).
  Section(uint32_t id, uint32_t capacity);
  ~Section();
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

  // The live entry with that key, or null (always null for key 0).
  Entry* Find(uint32_t key);
  // Stores a copy; null when a live entry with the same key comes first in the probe (nothing
  // changes). A full table grows by half first. An entry whose value[0] is 0 is not stored.
  Entry* Add(const Entry& entry);
  // Clears the value words (the key stays); the entry, or null when not found.
  Entry* Remove(uint32_t key);
  // Null when the key is taken or memory is short.
  Section* CreateChildSection(uint32_t key, uint32_t capacity);
  Section* FindChildSection(uint32_t key);
  void DestroyChildSection(uint32_t key);
  // Every live entry, in slot order.
  void ForEachEntry(ICallback& callback);
  void GrowBy(uint32_t n);
  // False (and the section unchanged) when memory for the new table is short.
  bool Resize(uint32_t capacity);

  uint32_t Capacity() const { return m_capacity; }
  uint32_t Count() const { return m_count; }
  uint32_t Id() const { return m_id; }
  // The slot of an entry of this section (for tests and diagnostics).
  uint32_t SlotOf(const Entry* e) const { return uint32_t(e - m_table); }

 private:
  // Probe order: home slot key % (capacity - 1), then downward with wrap-around.
  uint32_t Home(uint32_t key) const { return key % (m_capacity - 1); }
  uint32_t Next(uint32_t slot) const { return slot == 0 ? m_capacity - 1 : slot - 1; }
  Entry* Place(const Entry& entry, bool& duplicate);

  Entry* m_table = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
  uint32_t m_id;
};

class Manager {
 public:
  static constexpr uint32_t kGlobalSectionId = 0x2EEA5EF0;
  static constexpr uint32_t kGlobalCapacity = 17;

  // Creates the manager and the global section once; true.
  static bool InitClass();
  static bool Startup() { return true; }
  static bool Reset() { return true; }
  static bool Shutdown() { return true; }
  static Manager* GetSingleton();
  Section* GetGlobalSection() { return m_global; }

  static Section* CreateSection(uint32_t id, uint32_t capacity);
  // Null is ignored.
  static void DestroySection(Section* section);
  // n + n / 2.
  static uint32_t RecommendedSize(uint32_t n) { return n + n / 2; }

 private:
  Section* m_global = nullptr;
};

}  // namespace System::Registry
