#pragma once
// A small library of menus walked by direction: transition items hold a fixed number of slots,
// each a child item and its label; data items are the leaves and hold one value; a manager keeps
// the root and the menu currently shown.

#include <cstddef>

namespace MenuSys {

template <class T>
class MenuItem {
 public:
  virtual ~MenuItem() = default;
  // The child of the slot, or null (a leaf has none, nor has a slot out of range).
  virtual MenuItem* GetMenuItem(int /*slot*/) const { return nullptr; }
  // The slot's label, or null.
  virtual const char* GetTransitionName(int /*slot*/) const { return nullptr; }
  // The value of a leaf; null for a menu.
  virtual const T* GetData() const { return nullptr; }
};

template <class T, int N>
class TransitionMenuItem : public MenuItem<T> {
 public:
  static constexpr int kNumSlots = N;

  // A slot out of range is ignored. The item does not own its children.
  void AddMenuItem(int slot, MenuItem<T>* item, const char* label) {
    if (slot < 0 || slot >= N) return;
    m_items[slot] = item;
    m_labels[slot] = label;
  }
  MenuItem<T>* GetMenuItem(int slot) const override { return slot >= 0 && slot < N ? m_items[slot] : nullptr; }
  const char* GetTransitionName(int slot) const override { return slot >= 0 && slot < N ? m_labels[slot] : nullptr; }

 private:
  MenuItem<T>* m_items[N] = {};
  const char* m_labels[N] = {};
};

template <class T>
class DataMenuItem : public MenuItem<T> {
 public:
  explicit DataMenuItem(const T& data) : m_data(data) {}
  const T* GetData() const override { return &m_data; }

 private:
  T m_data;
};

template <class T>
class MenuManager {
 public:
  explicit MenuManager(MenuItem<T>* root) : m_root(root), m_current(root) {}
  MenuItem<T>* GetRoot() const { return m_root; }
  MenuItem<T>* GetCurrent() const { return m_current; }
  void SetCurrent(MenuItem<T>* item) { m_current = item; }
  // Back to the root menu.
  void Reset() { m_current = m_root; }

 private:
  MenuItem<T>* m_root;
  MenuItem<T>* m_current;
};

}  // namespace MenuSys
