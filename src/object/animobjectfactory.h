// Holds only what start-up, the level and frame loops and object creation call so far.
#pragma once

class BSObject;
class CAnimObject;
class CSoldierObject;

class IAnimObjectFactory {
 public:
  enum EObjectClass : int { OBJECT_CLASS_SOLDIER = 2 };

  static void InitClass();
  // The factory in use (never null).
  static IAnimObjectFactory* GetSingleton();
  // Puts another factory in place (null: the built-in one); the caller keeps ownership.
  static void SetSingleton(IAnimObjectFactory* factory);

  virtual ~IAnimObjectFactory() = default;
  // A soldier of the type whose script object is `owner`; null when the type has no definition.
  virtual CSoldierObject* AllocateObject(int typeId, int objectClass, BSObject* owner) = 0;
  // Takes back an object it made.
  virtual void DeallocateObject(CSoldierObject* object) = 0;
  // An animated object's way back: its pool takes it, an object of no pool is deleted.
  virtual void ReleaseObject(CAnimObject* object);
};
