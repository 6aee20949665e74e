#pragma once
// The container library's doubly linked list base: a count and a circular chain through a
// sentinel node. Typed lists build on it; a node operator destroys and frees their nodes.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "system/dornal_alloc.h"

namespace dornal_std {
namespace internal {

struct list_node_base {
  list_node_base* prev;
  list_node_base* next;
};

class list_base {
 public:
  // What is done with a node taken out of the list (destroy and free it).
  class node_operator {
   public:
    virtual void apply(list_node_base* node) = 0;
    virtual ~node_operator() = default;
  };

  list_base();
  list_base(const list_base&) = delete;
  list_base& operator=(const list_base&) = delete;

  // Links `node` in front of `position` (the sentinel for the end).
  void do_insert(list_node_base* position, list_node_base* node);
  // Unlinks `node` and hands it to the operator. The sentinel is refused (debug print).
  void do_erase(node_operator& op, list_node_base* node);
  // Hands every node from `first` up to (not including) `end` to the operator, reading each
  // next link before the call. The caller resets the sentinel and the count.
  static void do_clear(node_operator& op, list_node_base* first, list_node_base* end);

  uint32_t size() const { return m_count; }
  list_node_base* sentinel() { return &m_sentinel; }

 protected:
  uint32_t m_count = 0;
  list_node_base m_sentinel;
};

}  // namespace internal
// A list of T whose nodes come from an allocator of list<T>::node: a static_allocator where the
// list holds at most a fixed number, a growing_allocator otherwise. The allocator outlives the list.
template <class T>
class list {
 public:
  struct node {
    internal::list_node_base link;  // first, so a link is its node
    alignas(T) unsigned char storage[sizeof(T)];
    T* value() { return std::launder(reinterpret_cast<T*>(storage)); }
  };

  explicit list(internal::allocator_base& nodes) : m_nodes(nodes) {}
  ~list() { clear(); }
  list(const list&) = delete;
  list& operator=(const list&) = delete;

  // Builds the element in a node linked at the end; null when the allocator has no node left.
  template <class... Args>
  T* emplace_back(Args&&... args) {
    void* memory = m_nodes.allocate();
    if (!memory) return nullptr;
    node* n = ::new (memory) node;
    T* value = ::new (n->storage) T(std::forward<Args>(args)...);
    m_base.do_insert(m_base.sentinel(), &n->link);
    return value;
  }
  // Unlinks the element, destroys it and gives its node back; it must be one of this list's
  // (contains tells).
  void erase(T& value) {
    release op(m_nodes);
    m_base.do_erase(op, &node_of(value)->link);
  }
  void clear() {
    while (size() != 0) erase(*front());
  }
  bool contains(const T& value) {
    for (internal::list_node_base* n = first(); n != m_base.sentinel(); n = n->next)
      if (to_node(n)->value() == &value) return true;
    return false;
  }

  uint32_t size() const { return m_base.size(); }
  // Null when empty.
  T* front() { return size() != 0 ? to_node(first())->value() : nullptr; }
  // Calls fn(T&) on each element in order; fn may erase the element it is given.
  template <class Fn>
  void for_each(Fn fn) {
    for (internal::list_node_base* n = first(); n != m_base.sentinel();) {
      internal::list_node_base* next = n->next;
      fn(*to_node(n)->value());
      n = next;
    }
  }

 private:
  class release : public internal::list_base::node_operator {
   public:
    explicit release(internal::allocator_base& nodes) : m_nodes(nodes) {}
    void apply(internal::list_node_base* n) override {
      to_node(n)->value()->~T();
      m_nodes.deallocate(to_node(n));
    }

   private:
    internal::allocator_base& m_nodes;
  };

  static node* node_of(T& value) {
    return reinterpret_cast<node*>(reinterpret_cast<unsigned char*>(&value) - offsetof(node, storage));
  }
  static node* to_node(internal::list_node_base* link) { return reinterpret_cast<node*>(link); }
  internal::list_node_base* first() { return m_base.sentinel()->next; }

  internal::list_base m_base;
  internal::allocator_base& m_nodes;
};

}  // namespace dornal_std
