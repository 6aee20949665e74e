#include "object/gameobjectfactory.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "corelib/sysprint.h"

GameObjectFactory* IGameObject::GetFactory() const {
  return m_pSlot ? reinterpret_cast<const GameObjectFactory::SlotHeader*>(m_pSlot)->factory : nullptr;
}

void IGameObject::IGO_Destroy() {
  GameObjectFactory* factory = GetFactory();
  if (!factory) {
    delete this;
    return;
  }
  factory->FreeGameObject(this);
}

int GameObjectFactory::SlotSize() const {
  int bytes = int(sizeof(SlotHeader)) + m_objectSize;
  return (bytes + kAlign - 1) / kAlign * kAlign;
}

GameObjectFactory::SlotHeader* GameObjectFactory::Header(int i) {
  return reinterpret_cast<SlotHeader*>(m_storage + size_t(i) * size_t(SlotSize()));
}

bool GameObjectFactory::Init(const char* name, int objectSize, int count, float) {
  Shutdown();
  if (objectSize < 1 || count < 0) {
    SysPrintMsg("GameObjectFactory::Init: pool \"%s\" of %d objects of %d bytes refused\n", name ? name : "", count,
                objectSize);
    return false;
  }
  m_name = name ? name : "";
  m_objectSize = (objectSize + kAlign - 1) / kAlign * kAlign;
  m_count = count;
  m_used = 0;
  m_free.clear();
  if (count == 0) return true;
  m_storage = static_cast<unsigned char*>(::operator new(size_t(count) * size_t(SlotSize()), std::align_val_t(kAlign)));
  for (int i = 0; i < count; ++i) *Header(i) = SlotHeader{nullptr, 0, this};
  m_free.clear();
  for (int i = count - 1; i >= 0; --i) m_free.push_back(i);
  m_used = 0;
  return true;
}

void GameObjectFactory::DestroyLive() {
  for (int i = 0; i < m_count; ++i) {
    SlotHeader* h = Header(i);
    if (h->serial != 0 && h->object) h->object->IGO_Destroy();
  }
}

GameObjectFactory::~GameObjectFactory() {
  if (m_storage) ::operator delete(m_storage, std::align_val_t(kAlign));
}

void GameObjectFactory::Shutdown() {
  if (!m_storage) return;
  DestroyLive();
  ::operator delete(m_storage, std::align_val_t(kAlign));
  m_storage = nullptr;
  m_count = 0;
  m_used = 0;
  m_free.clear();
}

void GameObjectFactory::Reset() {
  if (!m_storage) return;
  DestroyLive();
}

unsigned char* GameObjectFactory::GetMemoryForInstance(unsigned char*& slot) {
  slot = nullptr;
  if (m_free.empty()) {
    SysPrintMsg("Warning: GameObjectFactory::AllocateGameObject: max number of objects (%d) are already allocated.\n",
                m_count);
    return nullptr;
  }
  int i = m_free.back();
  m_free.pop_back();
  slot = reinterpret_cast<unsigned char*>(Header(i));
  unsigned char* memory = slot + (SlotSize() - m_objectSize);
  std::memset(memory, 0, size_t(m_objectSize));
  return memory;
}

void GameObjectFactory::FinishCreation(IGameObject* object, unsigned char* slot) {
  auto* h = reinterpret_cast<SlotHeader*>(slot);
  h->object = object;
  h->serial = m_nextSerial++;
  if (m_nextSerial == 0) m_nextSerial = 1;
  object->m_pSlot = slot;
  ++m_used;
}

GameObjectFactory::SlotHeader* GameObjectFactory::FindLive(const IGameObject* object) {
  for (int i = 0; object && i < m_count; ++i) {
    SlotHeader* h = Header(i);
    if (h->serial != 0 && h->object == object) return h;
  }
  return nullptr;
}

bool GameObjectFactory::Holds(const IGameObject* object) { return FindLive(object) != nullptr; }

void GameObjectFactory::FreeGameObject(IGameObject* object) {
  if (!object) return;
  // Found by its slot, so an object already given back is refused without being touched.
  SlotHeader* header = FindLive(object);
  if (!header) {
    SysPrintMsg("GameObjectFactory::FreeGameObject: object %p is not live in pool \"%s\"\n", static_cast<void*>(object),
                m_name);
    return;
  }
  object->~IGameObject();
  Release(reinterpret_cast<unsigned char*>(header));
}

void GameObjectFactory::Release(unsigned char* slot) {
  if (!m_storage || slot < m_storage || slot >= m_storage + size_t(m_count) * size_t(SlotSize())) {
    SysPrintMsg("GameObjectFactory::Release: not a slot of pool \"%s\"\n", m_name);
    return;
  }
  auto* h = reinterpret_cast<SlotHeader*>(slot);
  int index = int((slot - m_storage) / SlotSize());
  if (h->serial == 0) {
    SysPrintMsg("GameObjectFactory::Release: slot %d of pool \"%s\" is not in use\n", index, m_name);
    return;
  }
  h->serial = 0;
  h->object = nullptr;
  --m_used;
  m_free.push_back(index);
}
