// Pools of game objects: fixed-size slots, each a header {object, serial, factory} followed by
// the object built in place. The pool hands out zeroed memory, links object and slot, and runs
// destructors in place when objects go back; it never frees an object's memory on its own.
#pragma once

#include <cstdint>
#include <vector>

class GameObjectFactory;

// An object that lives in a slot of a GameObjectFactory pool.
class IGameObject {
 public:
  IGameObject() = default;
  IGameObject(const IGameObject&) = delete;
  IGameObject& operator=(const IGameObject&) = delete;
  virtual ~IGameObject() = default;

  // Pooled objects are recycled in place; nothing to do by default.
  virtual void IGO_Recycle() {}

  // Destroys the object and gives its slot back to its pool. An object that came from no pool
  // is only destroyed.
  void IGO_Destroy();
  // The owning pool (the slot header's third word), or null for an object of no pool.
  GameObjectFactory* GetFactory() const;

  // The slot header this object lives behind; null outside a pool.
  unsigned char* m_pSlot = nullptr;
};

// A named pool of fixed-size objects. Each slot is a header {object, serial, factory} followed
// by the object; a slot is live while its serial is not 0.
class GameObjectFactory {
 public:
  struct SlotHeader {
    IGameObject* object;
    uint32_t serial;
    GameObjectFactory* factory;
  };

  GameObjectFactory() = default;
  GameObjectFactory(const GameObjectFactory&) = delete;
  GameObjectFactory& operator=(const GameObjectFactory&) = delete;
  // Frees the slots without running destructors: a static pool ends after the systems its
  // objects would tell about their end.
  ~GameObjectFactory();

  // Makes `count` slots for objects of up to `objectSize` bytes, replacing an earlier pool
  // (whose live objects are destroyed). A count of 0 makes an empty pool. False (debug print)
  // for a size below 1 or a negative count.
  bool Init(const char* name, int objectSize, int count, float);
  // Destroys the live objects and frees the pool.
  void Shutdown();
  // Destroys the live objects; every slot is free again.
  void Reset();
  // Zeroed storage for one object (`slot` receives its slot), or null with a warning when every
  // slot is in use.
  unsigned char* GetMemoryForInstance(unsigned char*& slot);
  // Makes the slot live with the object built in its storage.
  void FinishCreation(IGameObject* object, unsigned char* slot);
  // Runs the object's destructor in place (no memory is freed) and frees its slot. An object of
  // another pool is refused with a debug print.
  void FreeGameObject(IGameObject* object);
  // Frees the slot of an object whose destructor has run.
  void Release(unsigned char* slot);
  // True while the object lives in a slot of this pool (the object itself is not read).
  bool Holds(const IGameObject* object);

  // Walks every slot in slot order, live or free; a slot is live while its serial is not 0.
  class Iterator {
   public:
    bool IsDone() const { return m_index >= m_pFactory->m_count; }
    const SlotHeader& operator*() const { return *m_pFactory->Header(m_index); }
    const SlotHeader* operator->() const { return m_pFactory->Header(m_index); }
    Iterator& operator++() {
      ++m_index;
      return *this;
    }

   private:
    friend class GameObjectFactory;
    explicit Iterator(GameObjectFactory* factory) : m_pFactory(factory) {}
    GameObjectFactory* m_pFactory;
    int m_index = 0;
  };
  Iterator Begin() { return Iterator(this); }

  const char* GetName() const { return m_name; }
  int GetObjectSize() const { return m_objectSize; }
  int GetCapacity() const { return m_count; }
  int GetNumUsed() const { return m_used; }

 private:
  static constexpr int kAlign = 16;
  int SlotSize() const;
  SlotHeader* Header(int i);
  SlotHeader* FindLive(const IGameObject* object);
  void DestroyLive();

  const char* m_name = "";
  int m_objectSize = 0;
  int m_count = 0;
  int m_used = 0;
  uint32_t m_nextSerial = 1;
  unsigned char* m_storage = nullptr;
  std::vector<int> m_free;  // free slot indexes, lowest last
};
