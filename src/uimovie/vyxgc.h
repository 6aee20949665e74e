#pragma once
// The collector of script values. Every collected value (objects, functions, holders,
// prototypes) is allocated with two link words in front of it that chain it into one list, most
// recent first. A collection marks everything reachable from the values with a GC-root count and
// from the runtime's own roots, gives every unmarked value PreDestroy and DestroyGCPointers while
// deletions by counting are suspended, and then frees the unmarked values.
//
// Marking goes through a work list, not native recursion: scripts build chains of many thousand
// objects, and a recursion per reference would overflow the stack. RegisterReferences of every
// class hands what it references to MarkValue; the collector visits the work list until it is
// empty.

class VyxValue;
class VyxNativeHash;

class VyxGC {
 public:
  // The most recently allocated collected value; null when the list is empty.
  static VyxValue* sFirstVyxValue;

  static void Initialize();
  static void AddGCVyxValue(VyxValue* value);
  // Unlinks the value and clears its links, so unlinking it again does nothing.
  static void RemoveGCVyxValue(VyxValue* value);
  // The neighbours of a listed value.
  static VyxValue* GetPrevious(const VyxValue* value);
  static VyxValue* GetNext(const VyxValue* value);

  // One full collection.
  static void CleanUnreachable();
  // Destroys every collected value (shutdown).
  static void CleanAll();

  // The marking rule: a value whose mark is clear gets it and waits on the work list for its
  // own RegisterReferences. Null is ignored.
  static void MarkValue(VyxValue* value);
  // Visits the work list until it is empty, then frees it.
  static void MarkPending();
};

// Allocates a collected value of `size` bytes behind its link words and links it first.
void* _VyxGlobalNewGC(unsigned size);
// Unlinks a collected value and frees its block (the value's size without the link words).
void _VyxGlobalDeleteGC(void* value, unsigned size);

void VyxInitializeGC();
// Asks for a collection at the end of the next runtime update.
void VyxPartialGarbageCollection();
// Marks the runtime's own roots.
void VyxRegisterGlobalReferences();

// The collection request; cleared by the runtime update once it has collected.
extern int gbGarbageCollectThisFrame;
// The class registration table of Object.registerClass; null until the first registration.
extern VyxNativeHash* gpObjRegistrationHash;
