#pragma once
// Game-object carriers: what ties a behaviour object to the game object it drives. Carriers are
// subjects, given up through the destructor queue; their Destroy does the class's clean-up.

#include <cstddef>

#include "scene/observer.h"
#include "scene/weakptr.h"

class BSObject;
class CSoldierObject;
class CStaticObject;
class IAvatarContext;
class SceneNode;

class BSGO_Basic : public ISubject {
 public:
  void Destroy() override {}
  virtual SceneNode* GetSceneNode() const { return nullptr; }

  BSObject* m_pBSObject = nullptr;
  BSGO_Basic* m_pNext = nullptr;
  BSGO_Basic* m_pPrev = nullptr;
};

// Soldier carriers come from a pool of 75 (see object creation).
class BSGO_Soldier : public BSGO_Basic {
 public:
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p);

  // One live soldier less, the soldier back to its factory, the behaviour object destroyed.
  void Destroy() override;
  SceneNode* GetSceneNode() const override;
  CSoldierObject* GetSoldier() const;

  WeakPtr<SceneNode> m_node;
};

// Destructable carriers (also special thrown objects) come from a pool of 200.
class BSGO_Destructable : public BSGO_Basic {
 public:
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p);

  void Destroy() override;
  SceneNode* GetSceneNode() const override;
  CStaticObject* GetStaticObject() const;

  float m_fValue = 1.0f;
  WeakPtr<SceneNode> m_node;
};

class BSGO_Player : public BSGO_Basic {
 public:
  void Destroy() override;
  SceneNode* GetSceneNode() const override { return m_node.Get(); }

  WeakPtr<SceneNode> m_node;
};

// Embedded in a dump object; never given to the destructor queue.
class BSGO_Dummy : public BSGO_Basic {
 public:
  SceneNode* GetSceneNode() const override { return m_node.Get(); }

  WeakPtr<SceneNode> m_node;
};

// Pushes at the front of the list.
void AddObjectToList(BSGO_Basic* object, BSGO_Basic** head);
void RemoveObjectFromList(BSGO_Basic* object, BSGO_Basic** head);
// The carrier goes to the destructor queue; its behaviour object's id becomes -1 and the
// behaviour object of its trigger object hears event 38.
void DelayDestroyObject(BSGO_Basic* object);
// The destructor-queue step of DelayDestroyObject alone.
void AddObjectToDestroyList(BSGO_Basic* object);
// The avatar context of the game object whose carrier holds the level object; null for a null
// object, one without a carrier, or a carrier whose scene node is no avatar.
IAvatarContext* GetAvatarFromBSObject(const BSObject* object);
