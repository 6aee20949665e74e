/*
 * Keeps four tables of effects, each a vector sorted by name id and then by instance address, so
 * that lookups are binary searches. The Registry calls build a key and pass it to the matching
 * table: the reference getters add a missing entry, the Exists calls only look, and the AndRemove
 * calls return the value and drop the entry. The tables hold plain pointers and ids, so clearing
 * them destroys no effect.
 */
#include "smart_object/smartobjectregistry.h"

#include <algorithm>

namespace SmartObject {

namespace {

// Yields the first entry not below the key: either the key's own entry or the place where it
// belongs. Callers must tell the two apart, and must test for the end first.
template <class Entries>
auto LowerBound(Entries& entries, const SobKey& key) {
  return std::lower_bound(entries.begin(), entries.end(), key,
                          [](const auto& e, const SobKey& k) { return e.first < k; });
}

SobKey Key(uint32_t nameId, const Instance& instance) { return {nameId, &instance}; }

}  // namespace

template <class V>
V& SobTable<V>::At(const SobKey& key) {
  auto it = LowerBound(m_entries, key);
  // Inserting at the found position keeps the order that the binary search needs. It can also move
  // the other entries, so a reference returned earlier must not be used after it.
  if (it == m_entries.end() || key < it->first) it = m_entries.insert(it, {key, V{}});
  return it->second;
}

template <class V>
bool SobTable<V>::Contains(const SobKey& key) const {
  auto it = LowerBound(m_entries, key);
  return it != m_entries.end() && !(key < it->first);
}

template <class V>
V SobTable<V>::Take(const SobKey& key) {
  auto it = LowerBound(m_entries, key);
  if (it == m_entries.end() || key < it->first) return V{};
  // Copied before the erase, which destroys the entry.
  V value = it->second;
  m_entries.erase(it);
  return value;
}

// The member functions are defined in this file, so a table of another value type used elsewhere
// needs its own line here.
template class SobTable<IParticleSystem*>;
template class SobTable<CAnimLight*>;
template class SobTable<CBillboard*>;
template class SobTable<uint32_t>;

SobTable<IParticleSystem*> Registry::s_particles;
SobTable<CAnimLight*> Registry::s_animLights;
SobTable<CBillboard*> Registry::s_billboards;
SobTable<uint32_t> Registry::s_sounds;

void Registry::InitClass() {
  s_particles.Reserve(100);
  s_animLights.Reserve(50);
  s_billboards.Reserve(100);
  s_sounds.Reserve(50);
}

// Clearing a vector keeps its capacity, so the room reserved by InitClass serves the next level
// too.
void Registry::Reset() {
  s_particles.Clear();
  s_animLights.Clear();
  s_billboards.Clear();
  s_sounds.Clear();
}

IParticleSystem*& Registry::Particle(uint32_t id, Instance& i) { return s_particles.At(Key(id, i)); }
bool Registry::ParticleExists(uint32_t id, Instance& i) { return s_particles.Contains(Key(id, i)); }
IParticleSystem* Registry::GetParticleAndRemove(uint32_t id, Instance& i) { return s_particles.Take(Key(id, i)); }
CAnimLight*& Registry::AnimLight(uint32_t id, Instance& i) { return s_animLights.At(Key(id, i)); }
bool Registry::AnimLightExists(uint32_t id, Instance& i) { return s_animLights.Contains(Key(id, i)); }
CAnimLight* Registry::GetAnimLightAndRemove(uint32_t id, Instance& i) { return s_animLights.Take(Key(id, i)); }
CBillboard*& Registry::Billboard(uint32_t id, Instance& i) { return s_billboards.At(Key(id, i)); }
bool Registry::BillboardExists(uint32_t id, Instance& i) { return s_billboards.Contains(Key(id, i)); }
CBillboard* Registry::GetBillboardAndRemove(uint32_t id, Instance& i) { return s_billboards.Take(Key(id, i)); }
uint32_t& Registry::Sound(uint32_t id, Instance& i) { return s_sounds.At(Key(id, i)); }
bool Registry::SoundExists(uint32_t id, Instance& i) { return s_sounds.Contains(Key(id, i)); }
// A result of 0 means either an absent entry or one whose slot still holds 0; SoundExists, asked
// beforehand, tells them apart.
uint32_t Registry::GetSoundAndRemove(uint32_t id, Instance& i) { return s_sounds.Take(Key(id, i)); }

}  // namespace SmartObject
