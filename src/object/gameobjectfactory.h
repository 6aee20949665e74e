// Holds only what the smart-object factory and the scene's draw need so far.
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

  // Destroys the object and gives its slot back to its pool. An object that came from no pool
  // is only destroyed.
  void IGO_Destroy();

  GameObjectFactory* m_pFactory = nullptr;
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
  // (whose live objects are destroyed). False (debug print) for a size or count below 1.
  bool Init(const char* name, int objectSize, int count, float);
  // Destroys the live objects and frees the pool.
  void Shutdown();
  // Destroys the live objects; every slot is free again.
  void Reset();
  // Storage for one object (`slot` receives its slot), or null when every slot is in use.
  unsigned char* GetMemoryForInstance(unsigned char*& slot);
  // Makes the slot live with the object built in its storage.
  void FinishCreation(IGameObject* object, unsigned char* slot);
  // Frees the slot of an object whose destructor has run.
  void Release(unsigned char* slot);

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
  void DestroyLive();

  const char* m_name = "";
  int m_objectSize = 0;
  int m_count = 0;
  int m_used = 0;
  uint32_t m_nextSerial = 1;
  unsigned char* m_storage = nullptr;
  std::vector<int> m_free;  // free slot indexes, lowest last
};
