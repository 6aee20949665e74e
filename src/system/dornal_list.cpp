// The container library's doubly linked list base.

#include "system/dornal_list.h"

#include "platform/os/os.h"

namespace dornal_std {
namespace internal {

// An empty list is the sentinel linked to itself, so linking and unlinking need no null checks at
// either end.
list_base::list_base() : m_sentinel{&m_sentinel, &m_sentinel} {}

void list_base::do_insert(list_node_base* position, list_node_base* node) {
  node->next = position;
  node->prev = position->prev;
  // Must come before position->prev changes, as that is still the way to the old neighbour.
  position->prev->next = node;
  position->prev = node;
  ++m_count;
}

void list_base::do_erase(node_operator& op, list_node_base* node) {
  if (node == &m_sentinel || m_count == 0) {
    OSReport("list: erase of the end or of an empty list\n");
    return;
  }
  node->prev->next = node->next;
  node->next->prev = node->prev;
  --m_count;
  // Comes last, because the operator may free the node whose links are read above.
  op.apply(node);
}

void list_base::do_clear(node_operator& op, list_node_base* first, list_node_base* end) {
  for (list_node_base* n = first; n != end;) {
    list_node_base* next = n->next;
    op.apply(n);
    n = next;
  }
}

}  // namespace internal
}  // namespace dornal_std
