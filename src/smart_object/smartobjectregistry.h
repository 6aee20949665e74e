#pragma once
// Named effects of smart objects: the particle systems, animated lights, billboards and sounds
// an action made, filed by {registry name id, instance} so that a later action of the same
// instance finds them again. The tables name objects owned by their managers.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CAnimLight;
class CBillboard;
class IParticleSystem;

namespace SmartObject {

class Instance;

struct SobKey {
  uint32_t nameId;
  const Instance* instance;

  bool operator<(const SobKey& other) const {
    if (nameId != other.nameId) return nameId < other.nameId;
    return reinterpret_cast<uintptr_t>(instance) < reinterpret_cast<uintptr_t>(other.instance);
  }
};

// Pairs sorted by key, no two keys equal.
template <class V>
class SobTable {
 public:
  void Reserve(size_t count) { m_entries.reserve(count); }
  void Clear() { m_entries.clear(); }
  size_t Size() const { return m_entries.size(); }
  // The key's value slot; an absent key is first added with a null value.
  V& At(const SobKey& key);
  bool Contains(const SobKey& key) const;
  // The key's value, removing it; null (0) when absent.
  V Take(const SobKey& key);

 private:
  std::vector<std::pair<SobKey, V>> m_entries;
};

class Registry {
 public:
  static void InitClass();
  // Empties every table; nothing is told. Runs at a restart and when a level ends, since
  // the entries name objects and instances of that level only.
  static void Reset();

  static IParticleSystem*& Particle(uint32_t nameId, Instance& instance);
  static bool ParticleExists(uint32_t nameId, Instance& instance);
  static IParticleSystem* GetParticleAndRemove(uint32_t nameId, Instance& instance);
  static CAnimLight*& AnimLight(uint32_t nameId, Instance& instance);
  static bool AnimLightExists(uint32_t nameId, Instance& instance);
  static CAnimLight* GetAnimLightAndRemove(uint32_t nameId, Instance& instance);
  static CBillboard*& Billboard(uint32_t nameId, Instance& instance);
  static bool BillboardExists(uint32_t nameId, Instance& instance);
  static CBillboard* GetBillboardAndRemove(uint32_t nameId, Instance& instance);
  static uint32_t& Sound(uint32_t nameId, Instance& instance);
  static bool SoundExists(uint32_t nameId, Instance& instance);
  static uint32_t GetSoundAndRemove(uint32_t nameId, Instance& instance);

  static SobTable<IParticleSystem*> s_particles;
  static SobTable<CAnimLight*> s_animLights;
  static SobTable<CBillboard*> s_billboards;
  static SobTable<uint32_t> s_sounds;
};

}  // namespace SmartObject
