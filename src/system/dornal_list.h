#pragma once
// The container library's doubly linked list base: a count and a circular chain through a
// sentinel node. Typed lists build on it; a node operator destroys and frees their nodes.

#include <cstdint>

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
}  // namespace dornal_std
