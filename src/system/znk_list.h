#pragma once
// znk::list: the engine's doubly linked list with a node pool. reserve(n) takes n nodes at once
// from the allocation API (alignment 16, label "ZNK_TL"); erased and cleared nodes go back to the
// pool, so a list never allocates while it has free reserved nodes. Iteration is in insertion
// order. A node needed when the pool is empty is allocated alone; every node block is freed with
// the list.

#include <cstddef>
#include <new>
#include <utility>

#include "system/alloc.h"
#include "system/dornal_list.h"

namespace znk {

template <typename T>
class list {
  struct node : dornal_std::internal::list_node_base {
    alignas(T) unsigned char storage[sizeof(T)];
    T& value() { return *std::launder(reinterpret_cast<T*>(storage)); }
  };

  // Each allocation keeps its link so the list can free all of them.
  struct block {
    block* next;
  };
  static constexpr size_t kHeader = (sizeof(block) + 15) & ~size_t(15);
  static constexpr size_t kNodeSize = (sizeof(node) + 15) & ~size_t(15);

  // Destroys the value and returns the node to the free pool.
  class recycle : public dornal_std::internal::list_base::node_operator {
   public:
    explicit recycle(list& owner) : m_owner(owner) {}
    void apply(dornal_std::internal::list_node_base* n) override {
      node* nd = static_cast<node*>(n);
      nd->value().~T();
      m_owner.push_free(nd);
    }

   private:
    list& m_owner;
  };

 public:
  class iterator {
   public:
    iterator() = default;
    explicit iterator(dornal_std::internal::list_node_base* n) : m_node(n) {}
    T& operator*() const { return static_cast<node*>(m_node)->value(); }
    T* operator->() const { return &**this; }
    iterator& operator++() {
      m_node = m_node->next;
      return *this;
    }
    iterator& operator--() {
      m_node = m_node->prev;
      return *this;
    }
    bool operator==(const iterator& other) const { return m_node == other.m_node; }
    dornal_std::internal::list_node_base* raw() const { return m_node; }

   private:
    dornal_std::internal::list_node_base* m_node = nullptr;
  };

  list() = default;
  list(const list&) = delete;
  list& operator=(const list&) = delete;
  ~list() { release(); }

  // Empties the list and gives every node block back: the pool starts again with no nodes.
  void release() {
    clear();
    while (m_blocks) {
      block* next = m_blocks->next;
      ZNK_free(m_blocks);
      m_blocks = next;
    }
    m_free = nullptr;
    m_freeCount = 0;
  }

  // Takes n more nodes into the pool in one allocation; false when the memory cannot be had.
  bool reserve(size_t n) {
    if (n == 0) return true;
    unsigned char* memory = allocate_block(n);
    if (!memory) return false;
    for (size_t i = n; i-- > 0;) push_free(reinterpret_cast<node*>(memory + kHeader + i * kNodeSize));
    return true;
  }

  // False when no node is free and none can be allocated.
  bool push_back(const T& value) { return emplace_back(value); }
  template <typename... Args>
  bool emplace_back(Args&&... args) {
    node* n = take_node();
    if (!n) return false;
    ::new (n->storage) T(std::forward<Args>(args)...);
    m_base.do_insert(m_base.sentinel(), n);
    return true;
  }

  // Erases the element and answers the iterator after it.
  iterator erase(iterator it) {
    iterator next(it.raw()->next);
    recycle op(*this);
    m_base.do_erase(op, it.raw());
    return next;
  }

  void clear() {
    recycle op(*this);
    dornal_std::internal::list_node_base* s = m_base.sentinel();
    if (size() != 0) dornal_std::internal::list_base::do_clear(op, s->next, s);
    m_base.reset();
  }

  iterator begin() { return iterator(m_base.sentinel()->next); }
  iterator end() { return iterator(m_base.sentinel()); }
  T& front() { return *begin(); }
  T& back() { return *iterator(m_base.sentinel()->prev); }
  size_t size() const { return m_base.size(); }
  bool empty() const { return size() == 0; }
  // Nodes in the pool that are not in use.
  size_t free_nodes() const { return m_freeCount; }

 private:
  struct free_link {
    free_link* next;
  };

  unsigned char* allocate_block(size_t nodes) {
    const char* previous = ZNK_getallocid();
    ZNK_setallocid("ZNK_TL");
    auto* memory =
        static_cast<unsigned char*>(ZNK_allocalign("ZNK_TL", kHeader + nodes * kNodeSize, 16, ZNK_ALLOC_STD));
    ZNK_setallocid(previous);
    if (!memory) return nullptr;
    auto* b = reinterpret_cast<block*>(memory);
    b->next = m_blocks;
    m_blocks = b;
    return memory;
  }

  void push_free(node* n) {
    auto* link = reinterpret_cast<free_link*>(n);
    link->next = m_free;
    m_free = link;
    ++m_freeCount;
  }

  node* take_node() {
    if (!m_free) {
      unsigned char* memory = allocate_block(1);
      if (!memory) return nullptr;
      return ::new (memory + kHeader) node();
    }
    free_link* link = m_free;
    m_free = link->next;
    --m_freeCount;
    return ::new (static_cast<void*>(link)) node();
  }

  struct chain : dornal_std::internal::list_base {
    void reset() {
      m_sentinel.prev = m_sentinel.next = &m_sentinel;
      m_count = 0;
    }
  };

  chain m_base;
  free_link* m_free = nullptr;
  size_t m_freeCount = 0;
  block* m_blocks = nullptr;
};

}  // namespace znk
