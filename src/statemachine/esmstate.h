#pragma once
// Object-oriented state machines: each state is an object of its own class, states nest in a
// tree keyed by the CRC-32 of their class names, and an active state registers handlers that
// map event ids to its member functions. The root of a tree is the registered receiver.

#include <cstdint>
#include <map>

#include "corelib/crc32.h"
#include "statemachine/eventreceiver.h"

namespace ESM {

class CState;

// Handlers are static data (no virtual destructor).
class IEventHandler {
 public:
  virtual void Call(IEvent* event, CState* state) const = 0;
  virtual uint32_t GetEventID() const = 0;

 protected:
  ~IEventHandler() = default;
};

template <class T>
class EventHandlerTemplate : public IEventHandler {
 public:
  using Method = void (T::*)(IEvent*);

  constexpr EventHandlerTemplate(uint32_t id, Method method) : m_id(id), m_method(method) {}
  void Call(IEvent* event, CState* state) const override { (static_cast<T*>(state)->*m_method)(event); }
  uint32_t GetEventID() const override { return m_id; }
  Method GetHandlerMethod() const { return m_method; }

 private:
  uint32_t m_id;
  Method m_method;
};

class CState : public IEventReceiver {
 public:
  CState() = default;
  ~CState() override;

  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return nullptr; }
  virtual void OnInit() {}
  virtual void OnEnter() {}
  virtual void OnExit() {}
  // CRC-32 of the state class's own name.
  virtual uint32_t GetCRC() const = 0;
  virtual void RegisterEventHandlers() = 0;

  // For a root: names it, initialises it and enters it.
  void Setup(const char* name);
  // With a parent: files this state under it. Without: registers this root with EventReceivers.
  void Init(CState* parent);
  // A later sub-state with the same CRC replaces the earlier.
  void RegisterSubState(CState* sub);
  CState* GetState(uint32_t crc) const;
  // A later handler for the same id replaces the earlier.
  void RegisterEventHandler(const IEventHandler& handler);
  void UnregisterAllEventHandlers() { m_handlers.clear(); }

  void Enter();
  void Exit();

  CState* GetParent() const { return m_parent; }
  CState* GetCurrentSubState() const { return m_current; }
  const char* GetName() const { return m_name; }
  CState* GetRootState() const;
  // The active leaf of the tree this state belongs to, or null when none is active.
  CState* GetMostSpecificCurrentState() const;

  // 0 when a handler of this state took the event, 1 when it has none for the id.
  int OnEvent(IEvent* event);
  // Moves to the sub-state with that CRC of the active leaf or its nearest ancestor that has
  // one. A CRC that no state on the way owns leaves the machine as it was (debug print).
  void StateTransition(uint32_t crc);

  // Registers every entry of a handler array up to its terminator (a null method).
  template <class T>
  void RegisterEventHandlerArray(const EventHandlerTemplate<T>* handlers) {
    for (; handlers->GetHandlerMethod(); ++handlers) RegisterEventHandler(*handlers);
  }

 private:
  CState* m_parent = nullptr;
  CState* m_current = nullptr;  // itself when it is the active leaf; null when inactive
  const char* m_name = nullptr;
  std::map<uint32_t, CState*> m_subStates;
  std::map<uint32_t, const IEventHandler*> m_handlers;
};

// The CRC of a state class name, computed on first use.
#define ESM_STATE_CRC(ClassName)                                      \
  uint32_t GetCRC() const override {                                  \
    static const uint32_t s_crc = Qel::CRC32::CalcString(#ClassName); \
    return s_crc;                                                     \
  }

}  // namespace ESM
