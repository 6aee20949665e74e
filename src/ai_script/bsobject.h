#pragma once
// Live behaviour objects of level objects. A trigger object whose script class is registered
// gets a BSObject whose StateMachines holder passes events to the behaviour the class attached.
// Classes register statically by the CRC-32 of their class name.

#include <cstdint>
#include <map>

#include "statemachine/eventreceiver.h"

class BSGO_Basic;
class TriggerObject;

// Scripting state: 0 before the first level, 1 while trigger objects are made (objects come
// from the start-up store), 2 once the level's scripting runs.
enum EScriptSystemState : int { SCRIPT_STATE_NONE = 0, SCRIPT_STATE_STARTUP = 1, SCRIPT_STATE_RUNNING = 2 };
int BSUtilGetScriptingSystemState();

class StateMachines {
 public:
  explicit StateMachines(const char* className) : m_className(className) {}
  virtual ~StateMachines() = default;
  virtual const char* GetGameClassName() const { return m_className; }
  // Builds a BSSimpleEvent and hands it to the held receiver. Returns true.
  virtual bool TriggerEvent(uint32_t id, void* data, BSObject* other, BSObject* self);
  virtual void HandleEventOrMessage(IEvent& event);

  // The holder has room for one receiver; a second is refused (false, debug print).
  bool AddStateMachineRef(IEventReceiver& receiver);
  // Receiver i, or null.
  IEventReceiver* GetStateMachine(int i) const { return (i >= 0 && i < m_count) ? m_receiver : nullptr; }
  int GetNumStateMachines() const { return m_count; }
  // As BSSendMessageToGroup, carrying the given trigger object. Returns 0.
  int PostMessage(uint32_t id, uint32_t group, BSObject* from, TriggerObject* trigger, BSObject* other, void* data);

 private:
  IEventReceiver* m_receiver = nullptr;
  int m_count = 0;
  const char* m_className;
};

class BSObject {
 public:
  enum eType : int16_t { TYPE_PLAIN = 0, TYPE_STATE_MACHINES = 1 };

  StateMachines* m_pStateMachines = nullptr;
  TriggerObject* m_pTrigger = nullptr;
  BSGO_Basic* m_pOwner = nullptr;  // the game object that carries it, or null
  BSObject* m_pNext = nullptr;
  int16_t m_type = TYPE_PLAIN;
  int16_t m_id = -1;  // -1 while destroyed or not in use
};

enum BSObjectCallbackMsg : int { BSOBJECT_CREATE = 0, BSOBJECT_DESTROY = 1 };
using BSObjectCallback = bool (*)(BSObject* object, uint32_t classCrc, BSObjectCallbackMsg msg, void* data);

// One static record per registered level-object class; construction appends it to the
// registration list, RegisterAll files the list in ClassInfoTable.
class BSObjectClassInfo {
 public:
  BSObjectClassInfo(uint32_t classCrc, BSObjectCallback callback, BSObject::eType type);

  // Files every record under its CRC (a later record replaces an earlier one); nothing on a
  // restart, since the table survives it.
  static void RegisterAll(bool restart);
  static void ClearClassInfoTable();
  // The registered type; 0 when the class is not registered.
  static int GetClassObjectType(const char* className);
  static const BSObjectClassInfo* Find(const char* className);
  // The callback's answer; true when the class is unregistered or has no callback.
  static bool CallObjectCreateCallback(const char* className, BSObject* object);
  static bool CallObjectDestroyCallback(const char* className, BSObject* object);

  BSObjectCallback m_callback;
  BSObject::eType m_type;
  BSObjectClassInfo* m_pNext = nullptr;
  uint32_t m_crc;

 private:
  static std::map<uint32_t, const BSObjectClassInfo*>& ClassInfoTable();
};

// 0 on success; 1 when no object was made (the caller's pointer is then null): an unregistered
// non-empty class, a refusing create callback, or no free object left.
int CreateBSObject(const char* className, BSObject** out, BSGO_Basic* owner, TriggerObject* trigger);
void DestroyBSObject(BSObject* object);
// Hands the event to the holder; false for a null object or one without state machines.
bool BSObjectTriggerEvent(BSObject* object, int id, void* data, BSObject* other);
void BSFreeAllBSObject();
// Carves the run-time pool (BSObjectGetMemoryRequirements bytes) from the scripting memory
// block (BSUtilGetMemory). False when it cannot.
bool BSInitBSObject();
void BSShutdownBSObject();
uint32_t BSObjectGetMemoryRequirements();
// The start-up store for `bytes` worth of objects (replacing any earlier one).
bool BSInitBSObjectStartupAllocator(int bytes);
void BSShutdownBSObjectStartupAllocator();
// From the start-up store in state 1, else from the pool; null when the source is exhausted.
BSObject* GetFreeBSObject();
void FreeBSObject(BSObject* object);
void AddBSObjectToList(BSObject* object);
void RemoveBSObjectFromList(BSObject* object);
BSObject* GetFirstBSObject();

// Bytes of the start-up store for one object.
inline constexpr int kBSObjectStoreSize = (sizeof(BSObject) + 15) & ~15;
