#pragma once
// The animated-object factory: turns the CRC-32 name of an animated-object definition into a live
// animated object, avatar body, soldier, first-person weapon or arms, each from its pool.

#include <cstdint>

class AnimObjHandler;
class BSObject;
class CAnimObject;
class CAvatarBody;

class IAnimObjectFactory {
 public:
  enum EObjectClass : int {
    OBJECT_CLASS_ANIM = 0,
    OBJECT_CLASS_ANIM_3RD_PERSON = 1,
    OBJECT_CLASS_SOLDIER = 2,
    OBJECT_CLASS_PLAYER_WEAPON = 3,
    OBJECT_CLASS_PLAYER_ARMS = 4,
    OBJECT_CLASS_PLAYER = 5,
    OBJECT_CLASS_BOT = 6,
  };

  // Creates the definitions' handler (registered for "AnimObjectType" and "LightAnimObjectType")
  // once.
  static void InitClass();
  // The factory in use (never null).
  static IAnimObjectFactory* GetSingleton();
  // Puts another factory in place (null: the built-in one); the caller keeps ownership.
  static void SetSingleton(IAnimObjectFactory* factory);
  // The level's animated-object definitions; null before InitClass.
  static AnimObjHandler* GetHandler();

  virtual ~IAnimObjectFactory() = default;
  // An object of the definition and class bound to `script`; null for an unknown definition, a
  // full pool or a class that has no object here.
  virtual CAnimObject* AllocateObject(unsigned crc, EObjectClass cls, BSObject* script) = 0;
  // The definition's meshes on the body's render node and its helmet; nothing for a miss.
  virtual void ChangeAvatarSkin(CAvatarBody* body, unsigned crc) = 0;
  // An animated object's way back: its pool takes it, an object of no pool is deleted.
  virtual void ReleaseObject(CAnimObject* object);
};
