/*
 * Runs a tree of nested states where the active ones form a chain from the root to a leaf. An
 * event starts at the leaf and climbs until a state has a handler for it; a transition climbs the
 * same way to the nearest state that owns the target. Each m_current links to the next state down,
 * and the leaf's points to itself.
 */
#include "statemachine/esmstate.h"

#include "corelib/sysprint.h"

namespace ESM {

CState::~CState() {
  m_subStates.clear();
  // Init put only a parentless state in the registry; sub-states are reached through their root.
  if (!m_parent) EventReceivers::Remove(*this);
  m_handlers.clear();
}

void CState::Setup(const char* name) {
  m_name = name;
  Init(nullptr);
  Enter();
}

void CState::Init(CState* parent) {
  m_parent = parent;
  if (parent)
    parent->RegisterSubState(this);
  else
    EventReceivers::Add(*this);
  OnInit();
}

void CState::RegisterSubState(CState* sub) {
  if (sub) m_subStates[sub->GetCRC()] = sub;
}

CState* CState::GetState(uint32_t crc) const {
  auto it = m_subStates.find(crc);
  return it == m_subStates.end() ? nullptr : it->second;
}

void CState::RegisterEventHandler(const IEventHandler& handler) { m_handlers[handler.GetEventID()] = &handler; }

void CState::Enter() {
  // Set before OnEnter runs, so a transition requested there starts from this state as the leaf.
  m_current = this;
  RegisterEventHandlers();
  OnEnter();
}

void CState::Exit() {
  OnExit();
  m_current = nullptr;
  UnregisterAllEventHandlers();
}

CState* CState::GetRootState() const {
  const CState* s = this;
  while (s->m_parent) s = s->m_parent;
  return const_cast<CState*>(s);
}

CState* CState::GetMostSpecificCurrentState() const {
  if (m_current) return m_current == this ? const_cast<CState*>(this) : m_current->GetMostSpecificCurrentState();
  // An inactive sub-state asks from the root down; an inactive root ends the search with null.
  return m_parent ? GetRootState()->GetMostSpecificCurrentState() : nullptr;
}

int CState::OnEvent(IEvent* event) {
  auto it = m_handlers.find(event->GetUID());
  if (it == m_handlers.end()) return 1;
  it->second->Call(event, this);
  return 0;
}

void CState::HandleEventOrMessage(IEvent& event) {
  for (CState* s = GetMostSpecificCurrentState(); s; s = s->m_parent)
    if (s->OnEvent(&event) == 0) return;
}

void CState::StateTransition(uint32_t crc) {
  CState* leaf = GetMostSpecificCurrentState();
  if (!leaf) {
    CState* root = GetRootState();
    CState* sub = root->GetState(crc);
    if (!sub) {
      SysPrintMsg("ESM: state %s has no sub-state 0x%08x\n", root->m_name ? root->m_name : "?", crc);
      return;
    }
    root->m_current = sub;
    sub->Enter();
    return;
  }
  // Find the owner first, so a request nobody can answer leaves every state entered.
  CState* owner = leaf;
  while (owner && !owner->GetState(crc)) owner = owner->m_parent;
  if (!owner) {
    SysPrintMsg("ESM: no active state has a sub-state 0x%08x\n", crc);
    return;
  }
  // The owner itself stays entered. With root > B > C active and a target owned by the root, C
  // exits, then B. If the leaf owns the target, nothing exits.
  for (CState* s = leaf; s != owner; s = s->m_parent) s->Exit();
  CState* sub = owner->GetState(crc);
  owner->m_current = sub;
  sub->Enter();
}

}  // namespace ESM
