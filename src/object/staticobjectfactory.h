// Holds only what start-up, the level and frame loops, object creation and dump objects call
// so far.
#pragma once

#include "object/gameobjectfactory.h"

struct PickupInfo;
class BSObject;
class CStaticObject;

class StaticObjectFactory {
 public:
  enum EKind : int { KIND_DUMP = 0, KIND_THROWN = 2, KIND_MECHANIC = 3 };

  static void InitClass();
  // Makes the level's pools: "RecycledThrownObjects" (the common data's count, recycled past
  // 0.8), "StaticObjects" and "ThrownObjects" (the level data's counts).
  static void Init();
  // Empties the three pools (a level restart).
  static void Reset();
  // Frees the three pools (the level's end).
  static void Shutdown();

  static GameObjectFactory m_StaticObjectFactory;
  static GameObjectFactory m_ThrownObjectFactory;
  static GameObjectFactory m_RecycledThrownObjectFactory;

  // A static object of the definition (a thrown object for KIND_THROWN), filling `pickup` when
  // given. When the pool is full the oldest removable dump object is given up first; null when
  // the pool stays full or the definition is missing (0).
  static CStaticObject* AllocateStaticObject(int def, int kind, int, PickupInfo* pickup, BSObject* script, int);
  static void DeallocateStaticObject(CStaticObject* object);
  // The dump type a definition was given with SetDumpType; 0 for any other.
  static int GetDumpTypeFromStaticObjectDef(int def);
  // The dump type a definition carries, until static object definitions are loaded.
  static void SetDumpType(int def, int dumpType);

  // The pickup record a definition fills in, until static object definitions are loaded (none
  // set: zeros).
  static void SetPickupInfo(int def, const PickupInfo& pickup);
  // The pool's size (objects alive at once), until the pools are sized from the level data.
  static void SetCapacity(int count);
  static int GetNumAllocated();
};
