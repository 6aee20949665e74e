// Pools of game objects: one block carved into equal slots, each a header {object, serial, pool}
// followed by the object built in place. Pools never grow; a pool filled past its recycle ratio
// asks its oldest object to go away. Objects go back by running their destructor in place; the
// block itself is freed only at Shutdown.
#pragma once

#include <cstdint>

class GameObjectFactory;

// The part of every pooled object that finds its pool again.
class IGameObject {
 public:
  IGameObject() = default;
  IGameObject(const IGameObject&) = delete;
  IGameObject& operator=(const IGameObject&) = delete;
  virtual ~IGameObject() = default;

  // Asked of the oldest object of a pool filled past its ratio; by default it stays.
  virtual void IGO_Recycle() {}

  // Destroys the object in place and gives its slot back to its pool. An object of no pool is
  // deleted.
  void IGO_Destroy();
  // The owning pool (from the slot header), or null for an object of no pool.
  GameObjectFactory* GetFactory() const;

  // The slot header this object lives behind (set by FinishCreation); null outside a pool.
  unsigned char* m_pSlot = nullptr;
};

class GameObjectFactory {
 public:
  // The host's slot header; the object starts kBufStartPadSize bytes after it, keeping objects
  // 16-aligned.
  struct SlotHeader {
    IGameObject* object;
    uint32_t serial;  // 0 = slot free
    GameObjectFactory* factory;
  };
  static constexpr int kBufStartPadSize = 32;
  static constexpr int kBufEndPadSize = 0;
  static_assert(sizeof(SlotHeader) <= kBufStartPadSize);

  // Every pool, newest first (the constructor pushes, the destructor unlinks).
  static GameObjectFactory* s_pGameObjectFactoryList;

  GameObjectFactory();
  GameObjectFactory(const GameObjectFactory&) = delete;
  GameObjectFactory& operator=(const GameObjectFactory&) = delete;
  // Frees the block without running the live objects' destructors (owners call Shutdown first).
  ~GameObjectFactory();

  // Makes `count` slots for objects of `objectBytes` (rounded up to 16), replacing an earlier
  // pool (whose live objects are destroyed). 1 = ready. A count of 0 or less makes an empty pool
  // (debug print, 1). 0 (debug print) for a size below 1 or when the block cannot be had; such a
  // pool has no slots and answers every request with null.
  int Init(const char* name, int objectBytes, int count, float recycleRatio);
  // Clears every slot header and writes this pool into it; object bytes are left alone.
  void InitializePool();
  // Zeroed memory for one object (`slot` receives its slot header), or null: with a warning
  // when every slot is in use, silently for a pool without slots.
  unsigned char* GetMemoryForInstance(unsigned char*& slot);
  // Makes the slot live with the object built in its memory.
  void FinishCreation(IGameObject* object, unsigned char* slot);
  // Runs the object's destructor in place and frees its slot. Null does nothing; an object not
  // live in this pool (e.g. already given back) is refused with a debug print, untouched.
  void FreeGameObject(IGameObject* object);
  // Destroys every live object in slot order; every slot is free again.
  void FreeAllObjects();
  // FreeAllObjects, then fresh slot headers. The serial counter keeps counting.
  void Reset();
  // Destroys the live objects and frees the block; a second call does nothing.
  void Shutdown();
  // Above the recycle ratio, asks the live object with the smallest serial to recycle itself.
  void CheckRecycleThreshold();
  // True while the object lives in a slot of this pool (the object itself is not read).
  bool Holds(const IGameObject* object) const;

  // Walks every slot in slot order, live or free, by the stride; a slot is live while its serial
  // is not 0.
  class Iterator {
   public:
    bool IsDone() const { return m_index >= m_count; }
    const SlotHeader& operator*() const { return *reinterpret_cast<const SlotHeader*>(m_pSlot); }
    const SlotHeader* operator->() const { return reinterpret_cast<const SlotHeader*>(m_pSlot); }
    Iterator& operator++() {
      ++m_index;
      m_pSlot += m_stride;
      return *this;
    }

   private:
    friend class GameObjectFactory;
    Iterator(unsigned char* first, int stride, int count) : m_pSlot(first), m_stride(stride), m_count(count) {}
    unsigned char* m_pSlot;
    int m_stride;
    int m_count;
    int m_index = 0;
  };
  Iterator Begin() { return Iterator(m_pMemory, Stride(), m_pMemory ? m_capacity : 0); }

  const char* GetName() const { return m_pName ? m_pName : ""; }
  int GetObjectSize() const { return m_objectSize; }
  int GetCapacity() const { return m_capacity; }
  int GetNumUsed() const { return m_numUsed; }
  int GetHighWaterMark() const { return m_highWaterMark; }
  uint32_t GetSerialCounter() const { return m_serialCounter; }
  const GameObjectFactory* Next() const { return m_pNext; }
  int Stride() const { return kBufStartPadSize + m_objectSize + kBufEndPadSize; }

 private:
  SlotHeader* Header(int i) const;
  SlotHeader* FindLive(const IGameObject* object) const;
  unsigned char* InitMemorySlot(SlotHeader* header);

  const char* m_pName = nullptr;
  int m_capacity = 0;
  int m_numUsed = 0;
  int m_highWaterMark = 0;
  float m_recycleRatio = 0.0f;
  int m_objectSize = 0;
  unsigned char* m_pMemory = nullptr;
  unsigned char* m_pNextFree = nullptr;
  uint32_t m_serialCounter = 0;
  GameObjectFactory* m_pNext = nullptr;
};
