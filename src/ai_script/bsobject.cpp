/*
 * Supplies behaviour objects with storage, a class lookup and a life cycle. CreateBSObject takes
 * storage from the start-up store or the pool according to the scripting state, settles the type
 * through the class table, lets the class callback fill the StateMachines holder, and puts the
 * object on the live list. DestroyBSObject takes the same things apart again. Events run from
 * BSObjectTriggerEvent through the holder to its one receiver. RegisterAll has to fill the table
 * before a class can be found, and BSInitBSObject has to run before the pool can give out objects.
 */
#include "ai_script/bsobject.h"

#include <cstring>
#include <new>

#include "ai_script/broadcastgroups_local.h"
#include "ai_script/bsmessage.h"
#include "ai_script/bsutil.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "system/quickmalloc.h"

namespace {

// Run-time pool: a fixed number of objects, each followed by the link used while it is free.
constexpr int kPoolElements = 500;

struct PoolElement {
  // Must stay the first member: FreeElement and DoWeOwnThisMemory treat an object's address as its
  // element's address.
  alignas(BSObject) unsigned char storage[sizeof(BSObject)];
  PoolElement* nextFree;
};

class BSObjectInstancePool {
 public:
  bool Init(void* memory) {
    m_elements = static_cast<PoolElement*>(memory);
    m_free = nullptr;
    // Linked from the last element to the first, so element 0 is handed out first.
    for (int i = kPoolElements - 1; i >= 0; --i) {
      m_elements[i].nextFree = m_free;
      m_free = &m_elements[i];
    }
    return true;
  }
  void Shutdown() { m_elements = m_free = nullptr; }
  // Null when all elements are in use.
  void* GetFreeElement() {
    if (!m_free) return nullptr;
    PoolElement* e = m_free;
    m_free = e->nextFree;
    e->nextFree = nullptr;
    return e->storage;
  }
  // Does no check of its own, so p must have come from GetFreeElement; FreeBSObject asks
  // DoWeOwnThisMemory first. The freed element is the next one handed out.
  void FreeElement(void* p) {
    auto* e = reinterpret_cast<PoolElement*>(p);
    e->nextFree = m_free;
    m_free = e;
  }
  // True when p is the start of one of the pool's elements.
  bool DoWeOwnThisMemory(const void* p) const {
    if (!m_elements) return false;
    auto at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(m_elements);
    // The remainder test refuses pointers into the middle of an element: with 48-byte elements,
    // offset 96 is element 2, but offset 100 leaves 4 and fails.
    return at >= start && at < start + sizeof(PoolElement) * kPoolElements && (at - start) % sizeof(PoolElement) == 0;
  }

 private:
  PoolElement* m_elements = nullptr;
  PoolElement* m_free = nullptr;
};

BSObjectInstancePool s_pool;
void* s_poolMemory = nullptr;
QuickMallocHeap* s_startupStore = nullptr;
// Holds objects of both the pool and the start-up store, in creation order.
BSObject* s_liveList = nullptr;
uint32_t s_nextId = 0;  // never reset: ids stay unique across levels
int s_scriptState = SCRIPT_STATE_NONE;

// The event layer sits below level objects; it learns their broadcast groups and the sender of
// a script message through this link, installed with the behaviour objects.
int NumBroadcastGroups(const BSObject& object) { return GroupsOf(object)->GetCount(); }
uint32_t BroadcastGroup(const BSObject& object, int index) {
  const FlexPropList* groups = GroupsOf(object);
  return (index >= 0 && index < groups->GetCount()) ? groups->Get(index) : 0;
}
IEventReceiver* MessageSender(const BSMessageEvent& message) {
  const BSObject* from = message.m_pFrom;
  return (from && from->m_pStateMachines) ? from->m_pStateMachines->GetStateMachine(0) : nullptr;
}

const bool s_linked = [] {
  LevelObjectLink link;
  link.numBroadcastGroups = NumBroadcastGroups;
  link.broadcastGroup = BroadcastGroup;
  link.messageSender = MessageSender;
  EventReceivers::SetLevelObjectLink(link);
  return true;
}();

// Zero-initialised before any static constructor runs; kept in construction order.
BSObjectClassInfo* spListToRegister = nullptr;
// Appending at the tail keeps construction order, which decides which of two records with the same
// CRC wins in RegisterAll.
BSObjectClassInfo* spListTail = nullptr;

}  // namespace

void BSUtilSetScriptingSystemState(int state) { s_scriptState = state; }
int BSUtilGetScriptingSystemState() { return s_scriptState; }

// Holder

bool StateMachines::TriggerEvent(uint32_t id, void* data, BSObject* other, BSObject* self) {
  // The event lives on the stack and ends with this call, so a receiver must not keep a pointer to
  // it.
  BSSimpleEvent event(id, self, data, other);
  HandleEventOrMessage(event);
  return true;
}

void StateMachines::HandleEventOrMessage(IEvent& event) {
  // An empty holder drops the event silently, and TriggerEvent still returns true.
  if (m_count > 0) m_receiver->HandleEventOrMessage(event);
}

// Keeps a bare pointer: the holder's destructor does not delete the receiver, which must stay
// valid while events can arrive.
bool StateMachines::AddStateMachineRef(IEventReceiver& receiver) {
  if (m_count >= 1) {
    SysPrintMsg("StateMachines %s: room for one state machine only, another refused\n",
                m_className ? m_className : "?");
    return false;
  }
  m_receiver = &receiver;
  m_count = 1;
  return true;
}

// Class registration

BSObjectClassInfo::BSObjectClassInfo(uint32_t classCrc, BSObjectCallback callback, BSObject::eType type)
    : m_callback(callback), m_type(type), m_crc(classCrc) {
  // Links the record itself, not a copy, so a record has to outlive every later RegisterAll.
  if (spListTail)
    spListTail->m_pNext = this;
  else
    spListToRegister = this;
  spListTail = this;
}

std::map<uint32_t, const BSObjectClassInfo*>& BSObjectClassInfo::ClassInfoTable() {
  static std::map<uint32_t, const BSObjectClassInfo*> table;
  return table;
}

void BSObjectClassInfo::RegisterAll(bool restart) {
  if (restart) return;
  for (const BSObjectClassInfo* info = spListToRegister; info; info = info->m_pNext)
    ClassInfoTable()[info->m_crc] = info;
}

// Empties the table but not the registration list, so the next RegisterAll without restart fills
// it again.
void BSObjectClassInfo::ClearClassInfoTable() { ClassInfoTable().clear(); }

const BSObjectClassInfo* BSObjectClassInfo::Find(const char* className) {
  auto& table = ClassInfoTable();
  // Only the CRC is compared, so two names with the same CRC count as one class.
  auto it = table.find(Qel::CRC32::CalcString(className));
  return it == table.end() ? nullptr : it->second;
}

int BSObjectClassInfo::GetClassObjectType(const char* className) {
  const BSObjectClassInfo* info = Find(className);
  // 0 is also TYPE_PLAIN; a caller that must tell a plain class from an unregistered one uses
  // Find, as CreateBSObject does.
  return info ? info->m_type : 0;
}

bool BSObjectClassInfo::CallObjectCreateCallback(const char* className, BSObject* object) {
  const BSObjectClassInfo* info = Find(className);
  if (!info || !info->m_callback) return true;
  return info->m_callback(object, info->m_crc, BSOBJECT_CREATE, nullptr);
}

bool BSObjectClassInfo::CallObjectDestroyCallback(const char* className, BSObject* object) {
  const BSObjectClassInfo* info = Find(className);
  if (!info || !info->m_callback) return true;
  return info->m_callback(object, info->m_crc, BSOBJECT_DESTROY, nullptr);
}

// Pools

uint32_t BSObjectGetMemoryRequirements() {
  uint32_t bytes = uint32_t(sizeof(PoolElement)) * kPoolElements;
  // Yields a multiple of 16 that is always above the raw size: 24008 gives 24000 + 16 = 24016, and
  // 24000 gives 24016 too.
  return bytes - bytes % 16 + 16;
}

bool BSInitBSObject() {
  BSShutdownBSObject();
  s_poolMemory = BSUtilGetMemory(int(BSObjectGetMemoryRequirements()), 16);
  if (!s_poolMemory) {
    SysPrintMsg("BSInitBSObject: no memory for the behaviour object pool\n");
    return false;
  }
  return s_pool.Init(s_poolMemory);
}

// The pool's memory belongs to the scripting memory block, which goes at the level's end.
void BSShutdownBSObject() {
  // Only forgets the pointers and destroys no object. Live pool objects must be destroyed before
  // this, since afterwards FreeBSObject no longer recognises them as the pool's.
  s_pool.Shutdown();
  s_poolMemory = nullptr;
}

bool BSInitBSObjectStartupAllocator(int bytes) {
  BSShutdownBSObjectStartupAllocator();
  // Asking for no store counts as success, but GetFreeBSObject then returns null throughout the
  // start-up state.
  if (bytes <= 0) return true;
  s_startupStore = new (std::nothrow) QuickMallocHeap(uint32_t(bytes));
  if (!s_startupStore) SysPrintMsg("BSInitBSObjectStartupAllocator: no memory for %d bytes\n", bytes);
  return s_startupStore != nullptr;
}

void BSShutdownBSObjectStartupAllocator() {
  // The store's objects go with it: each is destroyed first, so none stays on the live list.
  if (s_startupStore) {
    for (BSObject* object = s_liveList; object;) {
      // Read before the destruction, because RemoveBSObjectFromList clears m_pNext.
      BSObject* next = object->m_pNext;
      if (s_startupStore->Owns(object)) DestroyBSObject(object);
      object = next;
    }
  }
  delete s_startupStore;
  s_startupStore = nullptr;
}

BSObject* GetFreeBSObject() {
  (void)s_linked;
  void* memory = nullptr;
  // The none state draws on the pool as well; only start-up uses the store. Placement new then
  // resets all fields, so a reused pool element carries nothing over.
  if (s_scriptState == SCRIPT_STATE_STARTUP)
    memory = s_startupStore ? s_startupStore->Alloc(kBSObjectStoreSize, 16) : nullptr;
  else
    memory = s_pool.GetFreeElement();
  return memory ? new (memory) BSObject() : nullptr;
}

void FreeBSObject(BSObject* object) {
  if (!object) return;
  // Cleared for store objects too, whose memory stays readable after this. Code that needs the
  // owner has to read it before the object is destroyed.
  object->m_pOwner = nullptr;
  // Objects of the start-up store go with the store as a whole.
  if (s_pool.DoWeOwnThisMemory(object)) {
    object->~BSObject();
    s_pool.FreeElement(object);
  }
}

// Walks to the end to keep creation order. The object must not be on the list already, as clearing
// its m_pNext would cut off those behind it.
void AddBSObjectToList(BSObject* object) {
  object->m_pNext = nullptr;
  BSObject** link = &s_liveList;
  while (*link) link = &(*link)->m_pNext;
  *link = object;
}

void RemoveBSObjectFromList(BSObject* object) {
  // Walking the links rather than the objects makes the head no special case; an object that is
  // not on the list is left untouched.
  for (BSObject** link = &s_liveList; *link; link = &(*link)->m_pNext) {
    if (*link == object) {
      *link = object->m_pNext;
      object->m_pNext = nullptr;
      return;
    }
  }
}

BSObject* GetFirstBSObject() { return s_liveList; }

// Creation

namespace {

// The first class of the trigger's property class chain that is registered with state machines.
const char* RegisteredClassOf(const TriggerObject& trigger) {
  // Starts at the trigger's own class and climbs, so the nearest registered ancestor wins. Classes
  // registered as plain are passed over.
  for (FlexPropClass cls = trigger.GetFlexProp().GetClassInfo(); !cls.IsNull(); cls = cls.GetParent())
    if (BSObjectClassInfo::GetClassObjectType(cls.GetName()) == BSObject::TYPE_STATE_MACHINES) return cls.GetName();
  return nullptr;
}

// For objects not yet on the live list. FreeBSObject does not delete the holder, so a caller that
// made one deletes it first.
int Refuse(BSObject* object, BSObject** out) {
  FreeBSObject(object);
  *out = nullptr;
  return 1;
}

}  // namespace

int CreateBSObject(const char* className, BSObject** out, BSGO_Basic* owner, TriggerObject* trigger) {
  // A null name becomes an empty one, which may go unregistered and still give a plain object.
  if (!className) className = "";
  BSObject* object = GetFreeBSObject();
  *out = object;
  if (!object) {
    SysPrintMsg("CreateBSObject %s: no free behaviour object\n", className);
    return 1;
  }
  object->m_id = int16_t(uint16_t(s_nextId++));
  object->m_pTrigger = trigger;
  object->m_pOwner = owner;

  int type = BSObject::TYPE_PLAIN;
  // Inheritance counts only when the trigger's own class is asked for. If "Door" is unregistered
  // but its parent "Prop" has state machines, "Door" becomes "Prop" here; a child script's name
  // has to be registered itself.
  if (trigger && std::strcmp(className, trigger->GetTheClassName()) == 0) {
    if (const char* registered = RegisteredClassOf(*trigger)) {
      type = BSObject::TYPE_STATE_MACHINES;
      className = registered;
    }
  }
  if (type == BSObject::TYPE_PLAIN) {
    const BSObjectClassInfo* info = BSObjectClassInfo::Find(className);
    if (!info && className[0]) return Refuse(object, out);
    if (info) type = info->m_type;
  }

  object->m_type = int16_t(type);
  if (type == BSObject::TYPE_STATE_MACHINES) {
    // The holder stores the name pointer without copying, so the string must outlive the object.
    // It has to exist before the create callback, which may attach a receiver to it.
    object->m_pStateMachines = new (std::nothrow) StateMachines(className);
    if (!object->m_pStateMachines) {
      SysPrintMsg("CreateBSObject %s: no memory for its state machines\n", className);
      return Refuse(object, out);
    }
    if (!BSObjectClassInfo::CallObjectCreateCallback(className, object)) {
      delete object->m_pStateMachines;
      object->m_pStateMachines = nullptr;
      return Refuse(object, out);
    }
  }
  // Listed last, so a refused object never has to be taken off the list.
  AddBSObjectToList(object);
  return 0;
}

// The order matters: the destroy callback runs while the holder still exists, under the registered
// name used at creation, and the object leaves the list before its memory is given back.
void DestroyBSObject(BSObject* object) {
  if (!object) return;
  object->m_id = -1;
  if (object->m_type == BSObject::TYPE_STATE_MACHINES && object->m_pStateMachines) {
    BSObjectClassInfo::CallObjectDestroyCallback(object->m_pStateMachines->GetGameClassName(), object);
    delete object->m_pStateMachines;
    object->m_pStateMachines = nullptr;
  }
  RemoveBSObjectFromList(object);
  FreeBSObject(object);
}

// True means that a holder was there, not that a receiver acted on the event.
bool BSObjectTriggerEvent(BSObject* object, int id, void* data, BSObject* other) {
  if (!object || !object->m_pStateMachines) return false;
  return object->m_pStateMachines->TriggerEvent(uint32_t(id), data, other, object);
}

void BSFreeAllBSObject() {
  while (s_liveList) DestroyBSObject(s_liveList);
  s_liveList = nullptr;
  // The list is empty by now, so this releases the store without destroying anything more.
  BSShutdownBSObjectStartupAllocator();
}
