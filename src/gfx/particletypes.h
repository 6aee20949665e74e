// The resource handlers of the particle definitions ("ProcParticleType", "MeshParticleType"):
// each keeps one array of definitions for the level, as many as the stream announced, filled one
// per resource and sorted by id (signed) once the level is loaded, so the particle manager finds a
// definition by id.
#pragma once

#include <cstdint>
#include <span>

#include "gfx/particledef.h"
#include "loading/resourcemanager/resourcemanager.h"

template <class Def>
class ParticleTypeHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  // What a field of the type does to the definition being filled.
  struct FieldAction {
    uint32_t id;
    void (*apply)(Def& def, const Field& field);
  };

  ~ParticleTypeHandler() override { FreeDefs(); }
  ParticleTypeHandler(const ParticleTypeHandler&) = delete;
  ParticleTypeHandler& operator=(const ParticleTypeHandler&) = delete;

  // Destroys and frees the previous array, then makes `count` default definitions (none when
  // the count is 0 or less or memory is short).
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // Refuses (debug print) a resource beyond the announced count; otherwise the slot being filled
  // starts again from a default definition.
  bool BeginResource(const Id& type, int id) override;
  // Unknown field ids are printed with their string-table text and skipped.
  void ProcessField(const Id& type, int id, const Field& field) override;
  // The resource id becomes the definition's id; a definition that is not valid once initialised
  // leaves its slot to the next resource.
  void EndResource(const Id& type, int id) override;
  bool DoesAllocate() const override { return false; }
  void* Allocate(const Id& /*type*/, int /*id*/, int /*size*/) override { return nullptr; }
  bool ProcessData(const Id& /*type*/, int /*id*/, const Velmora::ResourceManager::ProcessParams& /*params*/) override {
    return false;
  }

  // Sorts the filled definitions by id compared as signed 32-bit values.
  void SortDefs();
  // Needs SortDefs first; null when no filled definition has the id.
  Def* FindDef(unsigned id) const;
  // Destroys every definition (last first) and frees the array.
  void FreeDefs();

  // As many as the stream announced.
  int32_t GetNumDefs() const { return m_count; }
  // The definitions filled so far, the first GetNumFilled of the array.
  int32_t GetNumFilled() const { return m_fill; }
  Def* GetDef(int32_t i) const { return i >= 0 && i < m_fill ? &m_pDefs[i] : nullptr; }

 protected:
  // Registers the handler under the type name. `label` null: the array carries the thread's
  // current allocation label.
  ParticleTypeHandler(const char* typeName, const char* handlerName, const char* label,
                      std::span<const FieldAction> fields);

 private:
  Def* Filling() const { return m_fill < m_count ? &m_pDefs[m_fill] : nullptr; }

  const char* m_handlerName;
  const char* m_label;
  std::span<const FieldAction> m_fields;
  Def* m_pDefs = nullptr;
  int32_t m_count = 0;
  int32_t m_fill = 0;
};

class ProcParticleTypeHandler : public ParticleTypeHandler<CProcParticleDef> {
 public:
  ProcParticleTypeHandler();
  // The field actions of "ProcParticleType", by field id.
  static std::span<const FieldAction> Fields();
};

class MeshParticleTypeHandler : public ParticleTypeHandler<CMeshParticleDef> {
 public:
  MeshParticleTypeHandler();
  // The field actions of "MeshParticleType", by field id.
  static std::span<const FieldAction> Fields();
};
