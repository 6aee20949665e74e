// A compartment's graphics set-up from its image: the models of its blobs (linked with their
// relocation tables), the geometry extensions that bind each leaf entry to its model's light
// and selector variables, shapes, instance models, texture animations, the symbol lookup and
// the material animations bound through it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "compartment/compartment.h"
#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "display/rtcfile.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/profile.h"
#include "gfxlib/qelglloader.h"
#include "platform/os/os.h"
#include "system/alloc.h"
#include "system/vmheap.h"

namespace {

constexpr const char* SHAPE_SYMBOLPREFIX = "shape_";
constexpr const char* kModelType = "Model";

// The symbol lookup: 8,192 entries in 8,192 buckets. Heads and links hold entry index + 1, so
// that a cleared table is empty.
constexpr int kLookupEntries = 8192;
constexpr uint32_t kLookupMask = kLookupEntries - 1;
constexpr const char* kLookupPrefix = "QRVM";

struct LookupEntry {
  uint32_t hash;
  int32_t model;
  QelGL::Model::Variable* variable;
  int32_t next;
};

struct SymbolLookup {
  int32_t count;
  LookupEntry entries[kLookupEntries];
  int32_t heads[kLookupEntries];
};

// Jenkins's one-at-a-time hash of the model number in decimal followed by the name.
uint32_t LookupHash(int model, const char* name) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", model);
  uint32_t h = 0;
  for (const char* text : {static_cast<const char*>(digits), name}) {
    for (const char* c = text; *c; ++c) {
      h += uint8_t(*c);
      h += h << 10;
      h ^= h >> 6;
    }
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

// The variables bound to one material animation: their data is the animation's target list,
// which the record points at (offset 24).
struct BoundVariables : MaterialAnimTargets {
  std::vector<QelGL::Model::Variable*> named;
};

// Offsets in a 72-byte material animation record.
constexpr uint32_t kAnimBound = 24;
constexpr uint32_t kAnimModel = 28;
constexpr uint32_t kAnimFirstGeometry = 32;
constexpr uint32_t kAnimNumber = 36;

// Offsets in a texture-animation descriptor: the shape's four characters, the texture index as
// decimal text, the model index (little-endian).
constexpr uint32_t kTexAnimIndexText = 4;
constexpr uint32_t kTexAnimModel = 44;
constexpr uint32_t kTexAnimSize = 48;

// The geometry extensions' map: for a geometry number and kind (0 light slot, 1 selector), the
// leaf entry word that receives the model's variable of that number.
class VariableMap {
 public:
  explicit VariableMap(uint32_t geometries) : m_slots(size_t(geometries) * 2, nullptr) {}
  size_t capacity() const { return m_slots.size() * sizeof(void*); }
  // Null for a number outside the model's geometries.
  Ptr32<uint8_t>** index(uint32_t number, int kind) {
    const size_t i = size_t(number) * 2 + size_t(kind);
    return number < m_slots.size() / 2 ? &m_slots[i] : nullptr;
  }

 private:
  std::vector<Ptr32<uint8_t>*> m_slots;
};

// "shape_" and the name of the set's first image, trimmed as the graphics library registers and
// looks images up, so texture records and the library's own unregistering find it.
std::string ShapeSymbol(const void* shape) {
  char fourChars[4] = {};
  SHAPE_name(shape, 0, fourChars);
  char name[QelGL::DynamicLoader::kShapeSymbolSize];
  QelGL::DynamicLoader::MakeShapeSymbol(fourChars, name);
  return name;
}

// Registers a shape file's image under "shape_" and its name unless something is registered
// there. The image, not the file's header, is what texture records bind and what the library's
// unregistering compares, so the name goes again with the compartment.
void RegisterShapeByName(const void* shape) {
  const std::string name = ShapeSymbol(shape);
  SHAPE* image = SHAPE_image(shape, 0);
  bool found = false;
  QelGL::DynamicLoader::GetRegisteredVar(name.c_str(), found);
  if (!found && image) QelGL::DynamicLoader::RegisterVar(name.c_str(), image);
}

template <class Fn>
void ForEachBlob(BLOB_table* table, Fn fn) {
  for (uint32_t i = 0; table && i < table->count; ++i) fn(i, table->At(i));
}

// Decimal digits at the text's start (stops at `end`); -1 when there are none.
int64_t ParseNumber(const char* text, const char* end) {
  int64_t n = -1;
  for (; text < end && *text >= '0' && *text <= '9'; ++text) n = (n < 0 ? 0 : n * 10) + (*text - '0');
  return n > INT32_MAX ? -1 : n;
}

// Loads one model blob: its relocation table from the render file (none without one), the
// loader kept with a reference.
Dornal::QelGLLoader* LoadBlob(const BLOB_table::Entry& blob, int32_t key, CRtcFile* renderFile, void* shapeBlob) {
  CRtcFile::RelocationTable table;
  table.key = key;
  if (renderFile) renderFile->GetRelocationTable(table);
  DCStoreRange(blob.data.get(), blob.size);
  // The block carries the rest of the file: the loader reads it only within its size.
  return Dornal::QelGLLoader::LoadFromMemory(blob.data.get(), blob.size, table.data, table.size, shapeBlob);
}

QelGL::Model* FirstModel(Dornal::QelGLLoader* loader) {
  QelGL::DynamicLoader* d = loader ? loader->GetDynamicLoader() : nullptr;
  int iterator = 0;
  QelGL::DynamicLoader::Symbol symbol{};
  if (!d || !d->GetNextSymbol(kModelType, iterator, symbol)) return nullptr;
  return static_cast<QelGL::Model*>(symbol.address);
}

}  // namespace

void CCompartment::CInstanceModel::ReserveModelSpace(int n) {
  m_models.reserve(size_t(std::max(n, 0)));
  m_loaders.reserve(size_t(std::max(n, 0)));
}

void CCompartment::CInstanceModel::DeleteLoaders() {
  for (Dornal::QelGLLoader* loader : m_loaders)
    if (loader) loader->Release();
  m_loaders.clear();
}

void CCompartment::InitRtc(CRtcFile* renderFile) {
  static qProfileScope s_scope("CCompartment::Init");
  qProfileEnter(s_scope);
  const char* previousLabel = ZNK_getallocid();
  ZNK_setallocid("CCompartment::Init");
  InitAnimShapes();
  if (m_pImage->m_models) {
    std::vector<QelGLInternal::ModelImage> images;
    InitModels(renderFile, images);
    InitGeomExt(images);
  } else {
    QelGL::DynamicLoader::RegisterShapes(m_pImage->m_shapeBlob.get());
  }
  if (m_pImage->m_instances && m_pImage->m_instances->m_count > 0) InitInstances(renderFile);
  InitTextureAnims();
  if (this != &GetShared() && m_pImage->m_materialAnims && m_pImage->m_materialAnims->m_count > 0) {
    BuildSymbolLookup();
    BindMaterialAnims();
  }
  ZNK_setallocid(previousLabel);
  qProfileLeave();
}

void CCompartment::InitAnimShapes() {
  ForEachBlob(m_pImage->m_animShapes.get(), [this](uint32_t, BLOB_table::Entry& e) {
    if (!e.data) return;
    RegisterShapeByName(e.data.get());
    m_animShapes.emplace_back(reinterpret_cast<SHAPE*>(e.data.get()), size_t(e.size.get()));
  });
  ForEachBlob(m_pImage->m_namedShapes.get(), [](uint32_t, BLOB_table::Entry& e) {
    if (e.data) RegisterShapeByName(e.data.get());
  });
}

void CCompartment::InitModels(CRtcFile* renderFile, std::vector<QelGLInternal::ModelImage>& images) {
  static qProfileScope s_scope("InitModels");
  qProfileEnter(s_scope);
  BLOB_table* blobs = m_pImage->m_models.get();
  m_models.assign(blobs->count, nullptr);
  images.assign(blobs->count, {});
  m_loaders.reserve(blobs->count);
  ForEachBlob(blobs, [&](uint32_t i, BLOB_table::Entry& e) {
    if (!e.data) return;
    Dornal::QelGLLoader* loader = LoadBlob(e, int32_t(i), renderFile, m_pImage->m_shapeBlob.get());
    if (!loader) return;
    m_loaders.push_back(loader);
    m_models[i] = FirstModel(loader);
    if (QelGL::DynamicLoader* d = loader->GetDynamicLoader()) {
      QelGLInternal::ModelImage& image = images[i];
      d->GetImage(image.first, image.firstSize, image.second, image.secondSize);
      d->Release();
    }
  });
  qProfileLeave();
}

namespace {

// Marks the nodes that hold projection-receiving geometry (model 0) and records each leaf
// entry's light-slot and selector words under its geometry's number.
void InitGeomExt(PartitionNode* node, uint32_t m, VariableMap& map, uint32_t& counter) {
  if (!node) return;
  if (BranchNode* b = CPT_AsBranch(node)) {
    uint32_t flags = 0;
    for (auto& child : b->m_child) {
      PartitionNode* c = CPT_AsNode(child.get());
      InitGeomExt(c, m, map, counter);
      if (c) flags |= c->m_flags & PARTITION_RECEIVES_PROJECTIONS;
    }
    node->m_flags = (node->m_flags & ~PARTITION_RECEIVES_PROJECTIONS) | flags;
    return;
  }
  LeafNode* leaf = CPT_AsLeaf(node);
  if (!leaf) return;
  if (m == 0) leaf->m_flags = 0;
  CptGeomList* list = leaf->GetList(m);
  for (uint32_t i = 0; list && i < list->m_count; ++i) {
    CptGeomEntry& e = list->At(i);
    counter += 2;
    if (m == 0 && (e.m_flags & CptGeomEntry::RECEIVES_PROJECTIONS))
      leaf->m_flags = leaf->m_flags | PARTITION_RECEIVES_PROJECTIONS;
    if (Ptr32<uint8_t>** slot = map.index(e.m_geomIndex, 0)) *slot = reinterpret_cast<Ptr32<uint8_t>*>(&e.m_lightSlot);
    if (Ptr32<uint8_t>** slot = map.index(e.m_geomIndex, 1)) *slot = reinterpret_cast<Ptr32<uint8_t>*>(&e.m_selector);
  }
}

// The culling writes four 32-bit light indices through a geometry's light slot.
constexpr size_t kLightSlotSize = 16;

// Each 'I' variable (its number after 7 characters) becomes the light slot, each 'C' variable
// (after 19) the selector of the geometry of that number; unmodifiable ones bind nothing, and
// neither does a light slot whose four words do not lie inside the model's file.
void MatchVariables(const QelGL::Model& model, const QelGLInternal::ModelImage& image, VariableMap& map) {
  for (QelGL::Model::Variable& v : model.GetVariables()) {
    const char* name = v.GetName();
    const size_t length = std::strlen(name);
    const int kind = name[0] == 'I' ? 0 : name[0] == 'C' ? 1 : -1;
    const size_t at = kind == 0 ? 7 : 19;
    if (kind < 0 || length <= at) continue;
    const int64_t number = ParseNumber(name + at, name + length);
    if (number < 0) continue;
    Ptr32<uint8_t>** slot = map.index(uint32_t(number), kind);
    if (!slot || !*slot) continue;
    auto* data = static_cast<uint8_t*>(v.GetData());
    if (!v.IsModifiable() || (kind == 0 && !image.Holds(data, kLightSlotSize))) data = nullptr;
    (*slot)->Set(data);
  }
}

}  // namespace

void CCompartment::InitGeomExt(const std::vector<QelGLInternal::ModelImage>& images) {
  static qProfileScope s_scope("InitGeomExt");
  qProfileEnter(s_scope);
  PartitionNode* root = CPT_Root(*m_pImage);
  for (uint32_t m = 0; root && m < m_models.size(); ++m) {
    QelGL::Model* model = m_models[m];
    if (!model) continue;
    VariableMap map(model->GetGeometryCount());
    uint32_t counter = 0;
    ::InitGeomExt(root, m, map, counter);
    MatchVariables(*model, images[m], map);
  }
  qProfileLeave();
}

void CCompartment::InitInstances(CRtcFile* renderFile) {
  CptRecordTable& table = *m_pImage->m_instances.get();
  const uint32_t modelBlobs = m_pImage->m_models ? uint32_t(m_pImage->m_models->count) : 0;
  m_instanceModels.resize(table.m_count);
  for (uint32_t i = 0; i < table.m_count; ++i) {
    uint8_t* def = table.At(i).get();
    if (!def) continue;
    CInstanceModel& instance = m_instanceModels[i];
    instance.ReserveModelSpace(int(corelib::LoadBE<uint32_t>(def + 4)));
    BLOB_table* blobs = reinterpret_cast<Ptr32<BLOB_table>*>(def)->get();
    if (!blobs || blobs->count == 0 || !blobs->At(0).data) continue;
    Dornal::QelGLLoader* loader =
        LoadBlob(blobs->At(0), int32_t(modelBlobs + i), renderFile, m_pImage->m_shapeBlob.get());
    if (!loader) continue;
    instance.m_loaders.push_back(loader);
    QelGL::DynamicLoader* d = loader->GetDynamicLoader();
    int iterator = 0;
    QelGL::DynamicLoader::Symbol symbol{};
    while (d && d->GetNextSymbol(kModelType, iterator, symbol))
      instance.m_models.push_back(static_cast<QelGL::Model*>(symbol.address));
  }
}

void CCompartment::InitTextureAnims() {
  BLOB_table* descriptors = m_pImage->m_texAnims.get();
  BLOB_table* shapes = m_pImage->m_namedShapes.get();
  ForEachBlob(descriptors, [&](uint32_t, BLOB_table::Entry& d) {
    const auto* text = reinterpret_cast<const char*>(d.data.get());
    if (!text || !shapes || d.size < kTexAnimSize) return;
    SHAPE* shape = nullptr;
    size_t shapeSize = 0;
    for (uint32_t s = 0; !shape && s < shapes->count; ++s) {
      char name[64] = {};
      if (shapes->At(s).data) SHAPE_name(shapes->At(s).data.get(), 0, name);
      if (shapes->At(s).data && std::memcmp(name, text, 4) == 0) {
        shape = reinterpret_cast<SHAPE*>(shapes->At(s).data.get());
        shapeSize = shapes->At(s).size.get();
      }
    }
    if (!shape) return;
    m_texAnimShapes.emplace_back();
    AnimShape& anim = m_texAnimShapes.back();
    anim.Init(shape, shapeSize);
    anim.StepToNextFrame();
    const uint32_t m = corelib::LoadLE<uint32_t>(reinterpret_cast<const uint8_t*>(text) + kTexAnimModel);
    const int64_t index = ParseNumber(text + kTexAnimIndexText, text + kTexAnimModel);
    QelGL::Model* model = m < m_models.size() ? m_models[m] : nullptr;
    const char* texture = model && index >= 0 ? model->GetTextureName(uint32_t(index)) : nullptr;
    if (!texture) return;
    for (const char* format : {"TAR::VId_0::%s::Texture", "TAR::VId_0::%s::Texture1", "TAR::VId_0::%s::Texture2"}) {
      char variable[160];
      std::snprintf(variable, sizeof variable, format, texture);
      auto it = model->GetVariables().find(variable);
      if (it != model->GetVariables().end() && it->IsModifiable() && it->GetData())
        anim.RegisterTAR(*static_cast<QelGL::TAR*>(it->GetData()));
    }
  });
  if (m_pImage->m_models) {
    for (BLOB_table* table : {m_pImage->m_animShapes.get(), m_pImage->m_namedShapes.get()}) {
      ForEachBlob(table, [](uint32_t, BLOB_table::Entry& e) {
        if (e.data) QelGL::DynamicLoader::UnRegisterShapes(e.data.get());
      });
    }
  }
  // Every animated shape, here and in the shared compartment, drives the models' textures that
  // show its image.
  CCompartment& shared = GetShared();
  for (std::vector<AnimShape>* shapesOf :
       {&m_animShapes, &m_texAnimShapes, &shared.m_animShapes, &shared.m_texAnimShapes}) {
    for (AnimShape& anim : *shapesOf) {
      const std::string name = ShapeSymbol(anim.GetShape()).substr(std::strlen(SHAPE_SYMBOLPREFIX));
      for (QelGL::Model* model : m_models)
        if (model)
          for (QelGL::TAR* tar : model->GetTARList(name.c_str())) anim.RegisterTAR(*tar);
    }
  }
}

void CCompartment::BuildSymbolLookup() {
  FreeSymbolLookup();
  void* block = VirtualMemory::GetSingleton().Alloc(ZNK_LABEL, int(sizeof(SymbolLookup)), ZNK_ALLOC_KEEPLOW);
  // Without the virtual-memory heap the table goes to main memory.
  if (!block) block = ZNK_alloc(ZNK_LABEL, sizeof(SymbolLookup), ZNK_ALLOC_STD | ZNK_ALLOC_KEEPLOW);
  if (!block) return;
  std::memset(block, 0, sizeof(SymbolLookup));
  m_pSymbolLookup = static_cast<uint8_t*>(block);
  auto& lookup = *reinterpret_cast<SymbolLookup*>(block);
  bool full = false;
  for (size_t m = 0; m < m_models.size(); ++m) {
    if (!m_models[m]) continue;
    const QelGL::Model::VariableTable table = m_models[m]->GetVariables();
    for (auto it = table.find_first(kLookupPrefix); it != table.end(); ++it) {
      if (std::strncmp(it->GetName(), kLookupPrefix, 4) != 0) continue;
      if (lookup.count == kLookupEntries) {
        full = true;
        break;
      }
      const uint32_t hash = LookupHash(int(m), it->GetName());
      const int32_t at = lookup.count++;
      lookup.entries[at] = {hash, int32_t(m), &*it, lookup.heads[hash & kLookupMask]};
      lookup.heads[hash & kLookupMask] = at + 1;
    }
  }
  if (full)
    SysPrintMsg("CCompartment: more than %d variables for the symbol lookup; the rest are left out\n", kLookupEntries);
}

void CCompartment::FreeSymbolLookup() {
  ZNK_free(m_pSymbolLookup);
  m_pSymbolLookup = nullptr;
}

QelGL::Model::Variable* GetVariableFromSymbolLookup(const CCompartment& compartment, int model, const char* name) {
  if (!compartment.m_pSymbolLookup || !name) return nullptr;
  const auto& lookup = *reinterpret_cast<const SymbolLookup*>(compartment.m_pSymbolLookup);
  const uint32_t hash = LookupHash(model, name);
  for (int32_t at = lookup.heads[hash & kLookupMask]; at > 0; at = lookup.entries[at - 1].next) {
    const LookupEntry& e = lookup.entries[at - 1];
    if (e.hash == hash && e.model == model && std::strcmp(e.variable->GetName(), name) == 0) return e.variable;
  }
  return nullptr;
}

void GetVariableFromSymbolLookup(const CCompartment& compartment, void*& out, const char* format, int a,
                                 int modelIndex) {
  out = nullptr;
  if (!format) return;
  char name[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (a != 0)
    std::snprintf(name, sizeof name, format, a, a, modelIndex);
  else
    std::snprintf(name, sizeof name, "%s", format);
  QelGL::Model::Variable* v = GetVariableFromSymbolLookup(compartment, modelIndex, name);
  if (v && v->IsModifiable()) {
    out = v->GetData();
    return;
  }
  const std::vector<QelGL::Model*>& models = compartment.GetModels();
  if (modelIndex < 0 || size_t(modelIndex) >= models.size() || !models[size_t(modelIndex)]) return;
  if (a != 0)
    std::snprintf(name, sizeof name, format, a);
  else
    std::snprintf(name, sizeof name, "%s", format);
#pragma GCC diagnostic pop
  const QelGL::Model::VariableTable table = models[size_t(modelIndex)]->GetVariables();
  auto it = table.find_first(name);
  if (it != table.end()) out = it->GetData();
}

namespace {

// The end of the geometry range that starts at g0 in a primer table: the first index of the
// next pair, or the table's end value after the last pair. A g0 that starts no pair is a range
// of itself alone.
uint32_t _GetGeomRangeEnd(const CptPrimerTable* table, uint32_t g0) {
  if (!table) return g0 + 1;
  const auto* pairs = reinterpret_cast<const uint8_t*>(table) + sizeof(CptPrimerTable);
  const uint32_t count = table->m_count;
  for (uint32_t i = 0; i < count; ++i) {
    if (corelib::LoadBE<uint32_t>(pairs + i * 8) != g0) continue;
    return i + 1 < count ? corelib::LoadBE<uint32_t>(pairs + (i + 1) * 8) : uint32_t(table->m_end);
  }
  return g0 + 1;
}

Ptr32<MaterialAnimTargets>& TargetSlot(uint8_t* record) {
  return *reinterpret_cast<Ptr32<MaterialAnimTargets>*>(record + kAnimBound);
}

BoundVariables* BoundOf(uint8_t* record) { return static_cast<BoundVariables*>(TargetSlot(record).get()); }

}  // namespace

// The bytes from a record to the end of the image hold its key frames.
size_t CCompartment::BytesFrom(const uint8_t* record) const {
  const auto* base = reinterpret_cast<const uint8_t*>(m_pImage);
  const uint32_t total = m_pImage ? uint32_t(m_pImage->m_totalSize) : 0;
  if (!record || record < base || record >= base + total) return 0;
  return size_t(base + total - record);
}

void CCompartment::BindMaterialAnims() {
  static qProfileScope s_scope("Bind Mat Anims");
  qProfileEnter(s_scope);
  CptRecordTable& table = *m_pImage->m_materialAnims.get();
  m_materialAnimStates.reserve(table.m_count);
  for (uint32_t i = 0; i < table.m_count; ++i) {
    uint8_t* record = table.At(i).get();
    // The stored word is not an address: it holds the list only once bound.
    if (record) TargetSlot(record).setRaw(0);
    void* holder = record ? ZNK_alloc(ZNK_LABEL, sizeof(BoundVariables), ZNK_ALLOC_STD) : nullptr;
    if (holder) {
      auto* bound = new (holder) BoundVariables;
      TargetSlot(record).Set(static_cast<MaterialAnimTargets*>(bound));
      const uint32_t m = corelib::LoadBE<uint32_t>(record + kAnimModel);
      const uint32_t g0 = corelib::LoadBE<uint32_t>(record + kAnimFirstGeometry);
      const int32_t number = corelib::LoadBE<int32_t>(record + kAnimNumber);
      QelGL::Model* model = m < m_models.size() ? m_models[m] : nullptr;
      const CptPrimerTable* primer = m < 2 ? m_pImage->m_primer[m].get() : nullptr;
      // Geometries past the model's geometry count name nothing.
      const uint32_t end = model ? std::min<uint32_t>(_GetGeomRangeEnd(primer, g0), model->GetGeometryCount()) : 0;
      for (uint32_t g = g0; g < end; ++g) {
        const char* geometry = model->GetGeometryName(g);
        if (!geometry) continue;  // an unnamed geometry has no matrix to bind
        char name[192];
        std::snprintf(name, sizeof name, "QRVMatrix::%s::MatAnim%d", geometry, number);
        if (QelGL::Model::Variable* v = GetVariableFromSymbolLookup(*this, int(m), name)) {
          bound->named.push_back(v);
          bound->variables.push_back(v->GetData());
        }
      }
    }
    m_materialAnimStates.push_back(MaterialAnim(record, BytesFrom(record)).CreateMaterialAnimState());
  }
  qProfileLeave();
}

const std::vector<QelGL::Model::Variable*>* CCompartment::GetBoundVariables(uint32_t record) const {
  CptRecordTable* table = m_pImage ? m_pImage->m_materialAnims.get() : nullptr;
  if (!table || m_materialAnimStates.empty() || record >= table->m_count || !table->At(record)) return nullptr;
  BoundVariables* bound = BoundOf(table->At(record).get());
  return bound ? &bound->named : nullptr;
}

void CCompartment::ReleaseMaterialAnims() {
  CptRecordTable* table = m_pImage ? m_pImage->m_materialAnims.get() : nullptr;
  // Only a bound compartment's records hold lists.
  for (uint32_t i = 0; table && !m_materialAnimStates.empty() && i < table->m_count; ++i) {
    uint8_t* record = table->At(i).get();
    if (!record) continue;
    if (BoundVariables* bound = BoundOf(record)) {
      bound->~BoundVariables();
      ZNK_free(bound);
    }
    TargetSlot(record).setRaw(0);
  }
  m_materialAnimStates.clear();
}

void CCompartment::ReleaseModels() {
  // The shared compartment's shapes stop driving this compartment's textures.
  CCompartment& shared = GetShared();
  if (this != &shared) {
    for (std::vector<AnimShape>* shapes : {&shared.m_animShapes, &shared.m_texAnimShapes}) {
      for (AnimShape& anim : *shapes) {
        const std::string name = ShapeSymbol(anim.GetShape()).substr(std::strlen(SHAPE_SYMBOLPREFIX));
        for (QelGL::Model* model : m_models)
          if (model)
            for (QelGL::TAR* tar : model->GetTARList(name.c_str())) anim.UnRegisterTAR(*tar);
      }
    }
  }
  m_animShapes.clear();
  m_texAnimShapes.clear();
  ReleaseMaterialAnims();
  if (m_pImage && !m_pImage->m_models) {
    for (BLOB_table* table : {m_pImage->m_animShapes.get(), m_pImage->m_namedShapes.get()}) {
      ForEachBlob(table, [](uint32_t, BLOB_table::Entry& e) {
        if (e.data) QelGL::DynamicLoader::UnRegisterShapes(e.data.get());
      });
    }
    QelGL::DynamicLoader::UnRegisterShapes(m_pImage->m_shapeBlob.get());
  }
  for (Dornal::QelGLLoader* loader : m_loaders) loader->Release();
  m_loaders.clear();
  m_models.clear();
  for (CInstanceModel& instance : m_instanceModels) instance.DeleteLoaders();
  m_instanceModels.clear();
}
