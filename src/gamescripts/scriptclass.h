#pragma once
// The game-script classes: every behaviour a placed level object can have is a class filed
// with BSObjectClassInfo under the CRC-32 of its name as level data spells it (three carry a
// fixed key whose name is not part of the program). A class files its record in its own source
// file; a name without a record gives no behaviour.
//
// The create and destroy protocol every class follows lives here too: the behaviour object is
// state machine 0 of its BSObject's StateMachines and is destroyed through its virtual
// destructor; a multiplayer-only class creates nothing for an object outside the current map
// variation. Callbacks answer true whatever happens.

#include <cstdint>
#include <new>
#include <span>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/flexpropertystate.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"

// How a class writes its state machine: constant lean tables, a lean machine built from the
// object's properties, or a tree of handler states.
enum class EScriptStyle : uint8_t { kLean, kDynamic, kEventState };

struct ScriptClassInfo {
  const char* name;  // null for the classes with a fixed key
  uint32_t key;
  bool multiplayerOnly;  // created only for objects in the current map variation
  EScriptStyle style;
};

namespace ScriptClassKey {

inline constexpr uint32_t kBasicTrigger = 0xcdb7e17b;
// Level data must carry names whose CRC-32 is one of these.
inline constexpr uint32_t kSpawnNpc = 0x2e780b72;
inline constexpr uint32_t kCommandIconScript = 0x2f157a14;
inline constexpr uint32_t kAStarDisable = 0x17d0180e;

}  // namespace ScriptClassKey

// All game-script classes, whether built yet or not.
std::span<const ScriptClassInfo> GetScriptClasses();
// The entry of the key, or null.
const ScriptClassInfo* FindScriptClass(uint32_t key);

// False only for a multiplayer-only class whose object is outside the current map variation.
bool IsScriptObjectInPlay(const BSObject& object, uint32_t classKey);

// Each message id of the list, in list order, from `from` to the groups of its own Group
// list, carrying the sender object and data along. True when the list held at least one id.
bool SendMessages(const FlexPropList* messages, BSObject* sender, void* data, BSObject& from);

// The placed object's properties; empty (every field missing) without an object or trigger.
FlexProp ScriptProps(const BSObject* object);
// The placed object's name; "" without one.
const char* ScriptObjectName(const BSObject* object);

// The object an event comes from: a message's sending object, or the object a simple event
// names as its other (the thing that entered or left a volume); null for a plain event.
BSObject* GetEventSender(const IEvent& event);
// The event's data pointer (a volume event's proximity tracker, a message's payload).
void* GetEventData(const IEvent& event);

// Files the behaviour as state machine 0 of the object; a refused one is deleted.
void FileScriptObject(BSObject& object, IEventReceiver* behaviour);
// Deletes state machine 0 of the object, if any.
void DestroyScriptObject(BSObject& object);

// The create callback of a class whose behaviour object is built from its BSObject alone.
template <class T>
bool ScriptObjectLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  if (!object || !object->m_pStateMachines) return true;
  if (msg == BSOBJECT_DESTROY) {
    DestroyScriptObject(*object);
    return true;
  }
  if (!IsScriptObjectInPlay(*object, classKey)) return true;
  FileScriptObject(*object, new (std::nothrow) T(object));
  return true;
}

// Root of an event-state class: it keeps a copy of its trigger object's properties and answers
// for its level object, so it is filed under that object's groups.
class EventStateScript : public FlexPropertyStateRoot {
 public:
  explicit EventStateScript(BSObject* object);
  BSObject* GetBSObject() const override { return m_pBSObject; }

 protected:
  BSObject* m_pBSObject;
};

// The create callback of an event-state class: the root is set up under its trigger object's
// name and enters T::kInitialState (a sub-state's name) when the class names one.
template <class T>
bool EventStateLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  if (!object || !object->m_pStateMachines) return true;
  if (msg == BSOBJECT_DESTROY) {
    DestroyScriptObject(*object);
    return true;
  }
  if (!IsScriptObjectInPlay(*object, classKey)) return true;
  T* behaviour = new (std::nothrow) T(object);
  if (behaviour) {
    behaviour->Setup(object->m_pTrigger ? object->m_pTrigger->GetName() : "");
    if constexpr (requires { T::kInitialState; }) behaviour->StateTransition(Qel::CRC32::CalcString(T::kInitialState));
  }
  FileScriptObject(*object, behaviour);
  return true;
}

// Start-up names this so that the classes' records stay in the program. Returns the number of
// classes filed by this module.
int GameScripts_ReferenceClasses();
