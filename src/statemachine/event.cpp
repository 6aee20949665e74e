/*
 * Holds a message's target groups, inline or on the heap, and hands the message to the registry
 * for immediate delivery.
 */
#include "statemachine/event.h"

#include <new>

#include "corelib/sysprint.h"
#include "statemachine/eventreceiver.h"

MessageEvent::MessageEvent(uint32_t id, int count) : SimpleEvent(id), m_groups(m_inline) {
  if (count <= 0) {
    // Everyone: the single target group 0.
    m_numGroups = 1;
    m_capacity = 1;
    m_inline[0] = 0;
    return;
  }
  // The limit is the requested count, even inline: a count of 3 takes three groups although eight
  // slots exist.
  m_capacity = count;
  if (count > kInlineGroups) {
    m_groups = new (std::nothrow) uint32_t[count];
    if (!m_groups) {
      SysPrintMsg("MessageEvent: no memory for %d target groups\n", count);
      m_groups = m_inline;
      m_capacity = 0;
    }
  }
}

MessageEvent::~MessageEvent() {
  if (m_groups != m_inline) delete[] m_groups;
  m_groups = nullptr;
  m_numGroups = 0;
}

uint32_t MessageEvent::GetTargetBroadcastGroup(int index) const {
  if (index < 0 || index >= m_numGroups) return 0;
  return m_groups[index];
}

void MessageEvent::AddTargetBroadcastGroup(uint32_t group) {
  // Duplicates are dropped before the room check, so repeating a group in a full message prints
  // nothing.
  for (int i = 0; i < m_numGroups; ++i)
    if (m_groups[i] == group) return;
  if (m_numGroups >= m_capacity) {
    SysPrintMsg("MessageEvent 0x%08x: no room for target group 0x%08x\n", GetUID(), group);
    return;
  }
  m_groups[m_numGroups++] = group;
}

void MessageEvent::Send() { EventReceivers::PostMessage(*this); }
