/*
 * Turns big-endian mesh records into drawable instances, in place and once per record, and queues
 * their draw commands. The first Init of a record checks it, changes its offsets to addresses,
 * links its model images and binds its material animations; later instances only raise the count
 * kept in the record, and the last Release retires it for good. What the 32-bit words of the
 * record cannot hold lives in maps keyed by the record's address. Draw only queues commands, and
 * DrawMesh runs later from the draw context. The resource handler at the end assembles the
 * relocation archive that model loading reads, so an archive that arrives after a record's first
 * Init has no effect on that record.
 */
#include "staticmesh/staticmesh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "gamerecords/loophooks.h"
#include "gfx/animshape.h"
#include "gfx/refraction.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/model.h"
#include "gfxlib/profile.h"
#include "gfxlib/qelglloader.h"
#include "gfxlib/rendercontext.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"
#include "system/alloc.h"
#include "system/registry.h"
#include "system/serialize.h"
#include "system/stringtable.h"
#include "system/vmheap.h"

// Filled by EndResource, read by LoadModel and emptied by UnloadRelocationFile; it holds one
// archive at a time.
CRtcFile CStaticMesh::sRTCFile;
// The same block that sRTCFile was given, so the two are set together and dropped together.
void* CStaticMesh::sRelocationData = nullptr;
// Made on the first InitClass and kept; while it is null, DeallocateRelocationData frees blocks
// itself.
CStaticMesh::FileTypeRelocationTable* CStaticMesh::sFileTypeRelocationTableHandler = nullptr;

namespace {

// Depth writes are the screen context's default; drawn without a screen (headless tools), only the
// render state's default changes.
void SetDepthWrites(bool on) {
  if (QelGL::RenderContext* screen = QelGLInternal::DevicePrivate::gpCurrentRenderContext) {
    screen->SetZWritesEnable(on);
    return;
  }
  QelGL::GeoPrimStateExtension::gZWritesEnable = on;
  QelGL::GeoPrimStateExtension::SetRenderContextStates();
}

// DrawMeshEx writes the computation index into the model variables of this name.
constexpr const char* kComputationIndexName = "ComputationIndex::ComputationIndex";
constexpr const char* kRelocationTypeName = "FileTypeRelocationTable";

// Offsets in a 72-byte material animation record.
constexpr uint32_t kAnimBound = 24;
// Which of the two model slots the animation drives; BindMaterialAnims takes 2 or more as no
// model.
constexpr uint32_t kAnimModel = 28;
// Signed part index within that model; an index out of range leaves the part without a name.
constexpr uint32_t kAnimPart = 32;
// The number that ends the name of the matrix variable, as in MatAnim2.
constexpr uint32_t kAnimNumber = 36;

// The material animation over a record of the mesh and the bytes from it to the record's end.
MaterialAnim AnimOver(const StaticMesh* d, uint8_t* record) {
  const auto* base = reinterpret_cast<const uint8_t*>(d);
  // A null mesh counts as size 0, so every record then falls outside it and gets a length of 0.
  // The length runs to the end of the mesh record, not of the animation: at offset 0x200 in a mesh
  // of 0x1000 bytes it is 0xE00.
  const uint32_t size = d ? d->m_size.get() : 0;
  const bool inside = record && record >= base && record < base + size;
  return MaterialAnim(record, inside ? size_t(base + size - record) : 0);
}

// Model images take whole 128-byte lines, so each one owns its size rounded up to a line.
constexpr uint32_t kImageAlignment = 128;

// Sizes 1 and 128 give 128, and 129 gives 256. The sum is 64-bit because a 32-bit one would wrap
// for sizes near the top of the range and make a huge image look tiny.
uint64_t ImageExtent(uint32_t size) {
  return (uint64_t(size) + kImageAlignment - 1) / kImageAlignment * kImageAlignment;
}

// The matrix variables one material animation drives; the record points at it.
using MatAnimVariables = MaterialAnimTargets;

// What the host keeps of a fixed-up record: the model loaders (the record's handle words cannot
// hold host addresses), the material animation records as the fix-up found them and the
// variable lists made for them. Nothing here is read back from the record after the fix-up.
struct RecordState {
  // One loader reference per model slot, held until Retire; null when the slot has no image or
  // loading failed.
  Dornal::QelGLLoader* loaders[2] = {nullptr, nullptr};
  // In table order with null entries kept, so index i means the same animation here, in bound and
  // in each instance's m_materialAnimStates.
  std::vector<uint8_t*> anims;
  // Built by placement new in ZNK_alloc memory, so Retire must run the destructor and call
  // ZNK_free itself. An entry is null when its record is null or the allocation failed.
  std::vector<MatAnimVariables*> bound;
};

// Shared by all instances of a record, which keep pointers to the vectors. std::map does not move
// its elements when others are added, so those pointers survive the loading of further meshes.
std::map<StaticMesh*, std::vector<AnimShape>> g_animShapesMap;
// An entry here is the proof that a record was fixed up in this run; Init uses it to tell a real
// instance count from one that merely came with the file.
std::map<StaticMesh*, RecordState> g_recordStates;

// ---- Checks of a record before its fix-up

struct Piece {
  // Offsets from the start of the record, with end exclusive, so pieces that only touch do not
  // overlap.
  uint64_t begin;
  uint64_t end;
};

// Every piece the record owns lies after its header and attach nodes, inside the record, and
// apart from every other piece: the fix-up writes into the header and into the animation
// records, and the loader rewrites the images, so no piece may reach into another.
bool CheckRecord(const uint8_t* r, uint32_t blockSize, const char*& why) {
  // Nothing may be read from the record until the whole header is known to lie in the block.
  if (blockSize < StaticMesh::kHeaderSize) return why = "the block is smaller than the record header", false;
  const uint32_t size = corelib::LoadBE<uint32_t>(r + 0x04);
  if (size < StaticMesh::kHeaderSize || size > blockSize) return why = "the record size is outside its block", false;
  const int32_t attach = corelib::LoadBE<int32_t>(r + 0x34);
  // A negative count wraps to a huge unsigned value here; the attach < 0 test refuses it before
  // fixedEnd is relied on.
  const uint64_t fixedEnd = StaticMesh::kHeaderSize + uint64_t(int64_t(attach)) * StaticMesh::kAttachNodeSize;
  if (attach < 0 || fixedEnd > size) return why = "the attach nodes do not fit the record", false;

  std::vector<Piece> pieces;
  // Bounds-checks one piece and notes it for the overlap test at the end. An empty piece is
  // accepted without being noted, wherever its offset points.
  auto add = [&](uint32_t offset, uint64_t length) {
    if (length == 0) return true;
    // The sum is 64-bit: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010 and is refused,
    // where 32 bits would wrap to 0x10 and pass.
    if (offset < fixedEnd || offset + length > size) return false;
    pieces.push_back({offset, offset + length});
    return true;
  };
  const uint32_t shapes = corelib::LoadBE<uint32_t>(r + 0x0C);
  const uint32_t shapesSize = corelib::LoadBE<uint32_t>(r + 0x10);
  if (shapes && shapesSize) {
    // The list needs 4 bytes for its count, and add must succeed before that count is read through
    // the offset.
    if (shapesSize < 4 || !add(shapes, shapesSize)) return why = "the animated-shape list is outside the record", false;
    const uint32_t count = corelib::LoadBE<uint32_t>(r + shapes);
    // A count of 3 needs 4 + 3 * 4 = 16 bytes. Multiplying in 64 bits keeps a huge count from
    // wrapping to a small need.
    if (4 + uint64_t(count) * 4 > shapesSize) return why = "the animated-shape list overflows its size", false;
  }
  for (int i = 0; i < 2; ++i) {
    // Offset and size alternate: image 0 has them at 0x14 and 0x18, image 1 at 0x1C and 0x20.
    const uint32_t image = corelib::LoadBE<uint32_t>(r + 0x14 + 8 * i);
    const uint32_t imageSize = corelib::LoadBE<uint32_t>(r + 0x18 + 8 * i);
    if (!image) continue;
    // The rounded extent has to fit, not just the stated size: a 100-byte image at offset 0x100
    // needs a record of at least 0x180 bytes.
    if (image % kImageAlignment != 0 || imageSize == 0 || !add(image, ImageExtent(imageSize)))
      return why = "a model image is outside the record", false;
  }
  const uint32_t table = corelib::LoadBE<uint32_t>(r + 0x44);
  if (table) {
    // Only the count word is tested here, since the table's full length is unknown until that word
    // has been read.
    if (table < fixedEnd || uint64_t(table) + 4 > size)
      return why = "the material animation table is outside the record", false;
    const uint32_t count = corelib::LoadBE<uint32_t>(r + table);
    if (!add(table, 4 + uint64_t(count) * 4)) return why = "the material animation table overflows the record", false;
    for (uint32_t i = 0; i < count; ++i) {
      // A zero entry is allowed and means no animation. Two entries naming the same record are
      // refused later, because their pieces overlap.
      const uint32_t record = corelib::LoadBE<uint32_t>(r + table + 4 + 4 * i);
      if (record && !add(record, StaticMesh::kMaterialAnimSize))
        return why = "a material animation record is outside the record", false;
    }
  }
  // Once sorted by start, any overlap shows up between neighbours, so one pass is enough. A piece
  // ending at 0x180 may be followed by one starting at 0x180, but not at 0x17F.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.begin < b.begin; });
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].begin < pieces[i - 1].end) return why = "two pieces of the record overlap", false;
  }
  return true;
}

// The first "Model" symbol the loaded object defines, or null.
QelGL::Model* FirstModel(const QelGL::DynamicLoader& loader) {
  int index = 0;
  QelGL::DynamicLoader::Symbol symbol{};
  if (!loader.GetNextSymbol(QelGL::DynamicLoader::ModelType, index, symbol)) return nullptr;
  return static_cast<QelGL::Model*>(symbol.address);
}

// Gram-Schmidt on a stored (big-endian) matrix.
void OrthonormalizeStored(uint8_t* stored) {
  CMatrix m;
  // The 16 floats are stored row by row: i = 6 lands in m[1][2]. The arithmetic needs host byte
  // order, hence the copy out and back.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = corelib::LoadBE<float>(stored + 4 * i);
  m.Orthonormalize();
  for (int i = 0; i < 16; ++i) corelib::StoreBE<float>(stored + 4 * i, m.m[i / 4][i % 4]);
}

// The view matrix takes world space to camera space, so row 3 of its inverse, the translation, is
// the camera's position in the world.
CVector3 CameraPosition(const CDrawContext& context) {
  CMatrix cameraToWorld;
  cameraToWorld.FastInverse(context.GetViewMatrix());
  return CVector3(cameraToWorld.m[3][0], cameraToWorld.m[3][1], cameraToWorld.m[3][2]);
}

// A plain copy of the elements, which relies on both matrix types laying out their m arrays alike.
MATRIX4 ToMatrix4(const CMatrix& m) {
  MATRIX4 out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

// A draw command of the mesh: data {mesh, computation index, -, model index}.
CDrawContext::DrawCommandElement* MeshCommand(CDrawContext& context, CStaticMesh* mesh, const CMatrix& matrix,
                                              int computation, int model) {
  // Draw skips the model for this frame when no command can be had.
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) return nullptr;
  command->m_execute = CStaticMesh::DrawMesh;
  // The command holds a bare pointer, so the mesh must still exist when the command is executed.
  command->m_data[0] = mesh;
  command->m_data[1] = reinterpret_cast<void*>(intptr_t(computation));
  command->m_data[3] = reinterpret_cast<void*>(intptr_t(model));
  command->m_matrix = matrix;
  // Draw replaces this key with a distance for model 1 only; model 0 keeps 0.
  command->m_sortKey = 0.0f;
  command->m_sortKey2 = 0.0f;
  return command;
}

}  // namespace

// ---- The record

uint32_t StaticMesh::NumMaterialAnims() const {
  // The table starts with its count. This works only after the fix-up, when the word holds an
  // address instead of a file offset.
  const uint8_t* table = m_materialAnims.get();
  return table ? corelib::LoadBE<uint32_t>(table) : 0;
}

uint8_t* StaticMesh::MaterialAnimRecord(uint32_t i) const {
  // Also covers a mesh without a table, whose count is 0, so the pointer below is never formed
  // from null.
  if (i >= NumMaterialAnims()) return nullptr;
  return reinterpret_cast<const Ptr32<uint8_t>*>(m_materialAnims.get() + 4)[i].get();
}

// ---- Instances

void CStaticMesh::Init(void* data, uint32_t blockSize) {
  // Must come before m_pData changes, because Release gives back the count of the old record.
  // Calling Init again with the same record on its only instance therefore retires that record,
  // and the instance is then refused.
  Release();
  // Draw queues computation 3 or 4, so -1 matches neither and the first draw writes the model's
  // variable.
  m_lastComputationIndex[0] = m_lastComputationIndex[1] = -1;
  m_pAnimShapes = nullptr;
  // Kept even when the record is refused below; m_bCounted, not this pointer, tells whether the
  // contents may be used.
  m_pData = static_cast<StaticMesh*>(data);
  m_bCounted = false;
  StaticMesh* d = m_pData;
  if (!d) return;
  // Pointers into the record are stored in its own 32-bit words, so its address has to be
  // expressible in one.
  if (!Ptr32Fits(d) || blockSize < StaticMesh::kHeaderSize) {
    SysPrintMsg("CStaticMesh: mesh data at %p (%u bytes) is not a record; drawn without models\n", data, blockSize);
    return;
  }
  if (d->m_instanceCount.get() > 0 && g_recordStates.find(d) == g_recordStates.end()) {
    // Counted in the file but never fixed up here: its words are not addresses.
    SysPrintMsg("CStaticMesh: the record at %p has instances but was never fixed up; instance refused\n", data);
    return;
  }
  if (d->m_instanceCount.get() < 0) {
    SysPrintMsg("CStaticMesh: the record at %p is retired (its models are released); instance refused\n", data);
    return;
  }
  // A count of 0 means the words are still file offsets. A record passes here once only: the count
  // then goes to 1, and when it returns to 0 Retire at once makes it -1.
  if (d->m_instanceCount.get() == 0) {
    const char* why = "";
    if (!CheckRecord(reinterpret_cast<const uint8_t*>(d), blockSize, why)) {
      SysPrintMsg("CStaticMesh: the record at %p is refused: %s; drawn without models\n", data, why);
      // Retired at once: later instances are refused without reading it again.
      d->m_instanceCount.set(-1);
      return;
    }
    InitFixup();
  }
  // Two instances take the count from 0 to 1 to 2; releasing both takes it to 1, then 0, then -1
  // through Retire.
  d->m_instanceCount.set(d->m_instanceCount.get() + 1);
  m_bCounted = true;
  // Both calls look the record up in the maps, so they must follow the fix-up. Shapes are shared
  // with the other instances, while the animation states belong to this one.
  InitAnimatedTextures();
  InitMaterialAnimStates();
  for (int i = 0; i < 2; ++i) {
    // Host-order copies for the visibility and sorting code. Without a model the old values
    // remain, so readers test GetModel first.
    if (const QelGL::Model* model = d->m_models[i].get()) {
      m_sphereRadius[i] = model->m_sphereRadius.get();
      m_sphereCentre[i] =
          CVector3(model->m_sphereCentre[0].get(), model->m_sphereCentre[1].get(), model->m_sphereCentre[2].get());
    }
  }
}

CStaticMesh::~CStaticMesh() { Release(); }

// May be called repeatedly: clearing m_bCounted keeps the destructor from giving back the same
// count twice.
void CStaticMesh::Release() {
  if (m_bCounted && m_pData) {
    const int32_t count = m_pData->m_instanceCount.get() - 1;
    m_pData->m_instanceCount.set(count);
    if (count == 0) Retire();
  }
  m_bCounted = false;
  m_materialAnimStates.clear();
  m_pAnimShapes = nullptr;
}

// Runs when the last instance lets go. The lists and loaders are released through a reference into
// the map, so the map entry has to be erased after them.
void CStaticMesh::Retire() {
  StaticMesh* d = m_pData;
  auto found = g_recordStates.find(d);
  if (found != g_recordStates.end()) {
    RecordState& state = found->second;
    // BindMaterialAnims made bound as long as anims, so one index serves both.
    for (size_t i = 0; i < state.bound.size(); ++i) {
      if (MatAnimVariables* bound = state.bound[i]) {
        bound->~MatAnimVariables();
        ZNK_free(bound);
      }
      if (uint8_t* record = state.anims[i]) reinterpret_cast<Ptr32<MatAnimVariables>*>(record + kAnimBound)->setRaw(0);
    }
    for (Dornal::QelGLLoader*& loader : state.loaders) {
      if (loader) loader->Release();
      loader = nullptr;
    }
    // Without this, a new record loaded later at the same address could pass for one already fixed
    // up.
    g_recordStates.erase(found);
  }
  // The models belong to the loaders just released, so no word may go on pointing at them.
  d->m_models[0].setRaw(0);
  d->m_models[1].setRaw(0);
  d->m_instanceCount.set(-1);
}

// Needs a record that has passed CheckRecord, and must not run twice on it, since the offsets it
// reads are replaced by addresses.
void CStaticMesh::InitFixup() {
  RegisterAllTextures();
  StaticMesh* d = m_pData;
  auto* base = reinterpret_cast<uint8_t*>(d);
  const uint32_t size = d->m_size.get();
  Serialize::In in(base, size);
  // The header and attach nodes form the fixed part; everything else is reached through offset
  // words.
  in.start(base, StaticMesh::kHeaderSize + uint32_t(d->m_numAttachNodes.get()) * StaticMesh::kAttachNodeSize);
  // A size of 0 wins over whatever the offset word holds.
  if (d->m_animShapesSize.get() != 0) {
    in.serialize_ptr(d->m_animShapes, d->m_animShapesSize.get());
  } else {
    d->m_animShapes.setRaw(0);
  }
  for (StaticMesh::Image& image : d->m_images)
    in << Serialize::Blob{image.data, uint32_t(ImageExtent(image.size.get())), kImageAlignment};
  // Made even for a record without animations, because the entry itself marks the record as fixed
  // up.
  RecordState& state = g_recordStates[d];
  state = RecordState{};
  if (d->m_materialAnims) {
    // The count is read through the raw offset because the table's length is needed to convert
    // that very word. Three entries make 4 + 3 * 4 = 16 bytes.
    const uint32_t count = corelib::LoadBE<uint32_t>(base + corelib::LoadBE<uint32_t>(d->m_materialAnims.bytes));
    in.serialize_ptr(d->m_materialAnims, 4 + count * 4);
    auto* entries = reinterpret_cast<Ptr32<uint8_t>*>(d->m_materialAnims.get() + 4);
    for (uint32_t i = 0; i < count; ++i) {
      in.serialize_ptr(entries[i], StaticMesh::kMaterialAnimSize);
      state.anims.push_back(entries[i].get());
    }
  }
  if (!in.Ok()) {
    // The checks above make this unreachable; a record the reader refuses still gets no models.
    SysPrintMsg("CStaticMesh: the record at %p could not be read in place\n", static_cast<void*>(d));
    // With these emptied, the steps below find no table, shapes or images and do not follow
    // half-converted words.
    state.anims.clear();
    d->m_materialAnims.setRaw(0);
    d->m_animShapes.setRaw(0);
    d->m_images[0].data.setRaw(0);
    d->m_images[1].data.setRaw(0);
  }

  // Animated shapes are not loaded: each one listed is reported, and its lists stay empty.
  if (d->m_animShapes && d->m_animShapesSize.get() != 0) {
    m_pAnimShapes = &g_animShapesMap[d];
    const uint8_t* list = d->m_animShapes.get();
    const uint32_t count = corelib::LoadBE<uint32_t>(list);
    for (uint32_t i = 0; i < count; ++i) {
      // The list stores four characters with no terminator; the fifth byte supplies it.
      char name[5] = {};
      std::memcpy(name, list + 4 + 4 * i, 4);
      SysPrintMsg("ERROR: Failed to load static mesh animated shape %s\n", name);
      char symbol[QelGL::DynamicLoader::kShapeSymbolSize];
      QelGL::DynamicLoader::MakeShapeSymbol(name, symbol);
      bool found = false;
      QelGL::DynamicLoader::gSymbolPool.Search(symbol, found);
      if (found) QelGL::DynamicLoader::gSymbolPool.RemoveSymbol(symbol);
    }
  }

  // The model words are 0 in a sound file; whatever a damaged one holds is never an address.
  for (int i = 0; i < 2; ++i) {
    // LoadModel leaves the word alone when it finds no usable model, so this zero is what makes
    // GetModel return null.
    d->m_models[i].setRaw(0);
    d->m_loaderWords[i].set(0);
  }
  // Has to precede BindMaterialAnims, which looks up its variables in the loaded models.
  for (int i = 0; i < 2; ++i) LoadModel(i);

  // The shapes would now take the models' texture objects of their images; the lists are
  // empty, since no shape is loaded.

  BindMaterialAnims();
  // Done on the stored matrices once per record, so FindAttachPoint can hand them out without
  // repeating the work.
  for (int32_t i = 0; i < d->m_numAttachNodes.get(); ++i) OrthonormalizeStored(d->AttachNode(i));
}

void CStaticMesh::LoadModel(int i) {
  StaticMesh* d = m_pData;
  m_lastComputationIndex[i] = -1;
  uint8_t* image = d->m_images[i].data.get();
  if (!image) {
    d->m_models[i].setRaw(0);
    return;
  }
  const uint32_t size = d->m_images[i].size.get();
  CRtcFile::RelocationTable table;
  // The key selects this image's table in the archive that EndResource installed.
  table.key = int32_t(d->m_relocationKeys[i].get());
  sRTCFile.GetRelocationTable(table);
  DCStoreRange(image, size);
  Dornal::QelGLLoader* loader = Dornal::QelGLLoader::LoadFromMemory(image, size, table.data, table.size, nullptr);
  // Stored before any early return, so that Retire releases the loader even when no model comes
  // out of it.
  g_recordStates[d].loaders[i] = loader;
  QelGL::DynamicLoader* linked = loader ? loader->GetDynamicLoader() : nullptr;
  if (!linked) return;
  // A file without a model leaves the pointer as it was.
  if (QelGL::Model* model = FirstModel(*linked)) {
    // The relocation block goes after the level's fix-ups: the model, and everything it names,
    // must lie in the record's own image, and pass the model checks there.
    QelGLInternal::ModelImage own;
    // The bounds are the stated size, not the extent rounded up to 128 bytes, so a model reaching
    // into the padding is refused.
    own.first = image;
    own.firstSize = size;
    const char* why = "it lies outside its image";
    // Holds comes first so that CheckModel never reads a model header outside the image. The
    // initial text of why is the reason printed when Holds fails.
    if (own.Holds(model, sizeof(QelGL::Model)) && QelGLInternal::CheckModel(*model, own, why)) {
      d->m_models[i].Set(model);
    } else {
      SysPrintMsg("CStaticMesh: model %d of the record at %p is not used: %s\n", i, static_cast<void*>(d), why);
    }
  }
  linked->Release();
}

// Finds the matrix variable each animation drives by building its name: part "arm" with number 2
// gives QRVMatrix::arm::MatAnim2.
void CStaticMesh::BindMaterialAnims() {
  StaticMesh* d = m_pData;
  RecordState& state = g_recordStates[d];
  // Sized up front so that animations skipped below still take up their index.
  state.bound.assign(state.anims.size(), nullptr);
  for (size_t i = 0; i < state.anims.size(); ++i) {
    uint8_t* record = state.anims[i];
    if (!record) continue;
    auto& slot = *reinterpret_cast<Ptr32<MatAnimVariables>*>(record + kAnimBound);
    // Cleared before the allocation, so a failure leaves null and not whatever the file held.
    slot.setRaw(0);
    void* holder = ZNK_alloc(ZNK_LABEL, sizeof(MatAnimVariables), ZNK_ALLOC_STD);
    if (!holder) continue;
    auto* bound = new (holder) MatAnimVariables;
    state.bound[i] = bound;
    slot.Set(bound);
    // Read as unsigned, so a negative slot becomes a large number and fails the m < 2 test.
    const uint32_t m = corelib::LoadBE<uint32_t>(record + kAnimModel);
    const int32_t part = corelib::LoadBE<int32_t>(record + kAnimPart);
    const int32_t number = corelib::LoadBE<int32_t>(record + kAnimNumber);
    const QelGL::Model* model = m < 2 ? d->m_models[m].get() : nullptr;
    const char* partName = nullptr;
    if (model && part >= 0 && part < model->GetNumParts() && model->m_partNames)
      partName = model->m_partNames.get()[part].get();
    char name[256];
    // snprintf cuts names at 255 characters and always terminates them.
    std::snprintf(name, sizeof name, "QRVMatrix::%s::MatAnim%d", partName ? partName : "(null)", number);
    void* data = nullptr;
    if (model) {
      const QelGL::Model::VariableTable variables = model->GetVariables();
      const auto it = variables.find_first(name);
      if (it != variables.end() && it->IsModifiable()) data = it->GetData();
    }
    // Each list gets one entry even when no modifiable variable was found, so users must expect a
    // null address.
    bound->variables.push_back(data);
  }
}

void CStaticMesh::InitAnimatedTextures() {
  // Uses find rather than operator[], which would create an empty list for every mesh without
  // shapes.
  auto found = g_animShapesMap.find(m_pData);
  m_pAnimShapes = found != g_animShapesMap.end() ? &found->second : nullptr;
}

// Adds one state per animation, null records included, to a vector that Release emptied at the
// start of Init.
void CStaticMesh::InitMaterialAnimStates() {
  auto found = g_recordStates.find(m_pData);
  if (found == g_recordStates.end()) return;
  m_materialAnimStates.reserve(found->second.anims.size());
  for (uint8_t* record : found->second.anims)
    m_materialAnimStates.push_back(AnimOver(m_pData, record).CreateMaterialAnimState());
}

// Null for a refused instance, an index out of range or an animation without a list. The result
// lasts until the last instance of the record is released.
const std::vector<void*>* CStaticMesh::GetMaterialAnimVariables(uint32_t i) const {
  auto found = g_recordStates.find(m_pData);
  if (!m_bCounted || found == g_recordStates.end() || i >= found->second.bound.size() || !found->second.bound[i])
    return nullptr;
  return &found->second.bound[i]->variables;
}

QelGL::Model* CStaticMesh::GetModel(int i) const {
  return m_bCounted && m_pData && i >= 0 && i < 2 ? m_pData->m_models[i].get() : nullptr;
}

// A refused instance reports no flags, since its header was not accepted.
uint32_t CStaticMesh::GetFlags() const { return m_bCounted && m_pData ? m_pData->m_flags.get() : 0; }

// ---- Per frame

void CStaticMesh::Update(float ticks) {
  if (m_pAnimShapes) {
    const int frame = LoopFrameCount();
    // Shapes shared by instances step once a frame.
    for (AnimShape& shape : *m_pAnimShapes) {
      // With two instances in frame 10, the first steps the shape and stamps it 10, and the second
      // finds the stamp and skips it.
      if (shape.GetFrameStamp() == frame) continue;
      shape.Update(ticks);
      shape.SetFrameStamp(frame);
    }
  }
  auto found = g_recordStates.find(m_pData);
  if (found == g_recordStates.end()) return;
  const std::vector<uint8_t*>& anims = found->second.anims;
  // The second bound matters for an instance refused on a record that others use: it has no
  // states, so it steps nothing.
  for (size_t i = 0; i < anims.size() && i < m_materialAnimStates.size(); ++i)
    AnimOver(m_pData, anims[i]).Update(ticks, LoopFrameCount(), m_materialAnimStates[i]);
}

void CStaticMesh::StepMaterialAnimation(unsigned i) {
  auto found = g_recordStates.find(m_pData);
  // Only the states are tested against i; they were made one per animation, so the same index fits
  // anims.
  if (found == g_recordStates.end() || found->second.anims.empty() || i >= m_materialAnimStates.size()) return;
  AnimOver(m_pData, found->second.anims[i]).StepForward(LoopFrameCount(), m_materialAnimStates[i]);
}

// Instances share the models' matrix variables, so DrawMeshEx calls this just before drawing to
// put this instance's state in place.
void CStaticMesh::UpdateMaterialAnimMatrices() {
  auto found = g_recordStates.find(m_pData);
  if (found == g_recordStates.end()) return;
  const std::vector<uint8_t*>& anims = found->second.anims;
  for (size_t i = 0; i < anims.size() && i < m_materialAnimStates.size(); ++i)
    AnimOver(m_pData, anims[i]).UpdateMatrices(m_materialAnimStates[i]);
}

void CStaticMesh::RebindAnimatedTextures() {
  if (!m_pAnimShapes) return;
  for (AnimShape& shape : *m_pAnimShapes) shape.RebindTARs();
}

// ---- Bounds and visibility

void CStaticMesh::GetCenter(CVector3& centre) const {
  // Takes the first slot that has a model, in the model's own space. Without models, centre keeps
  // the caller's value.
  for (int i = 0; i < 2; ++i) {
    if (GetModel(i)) {
      centre = m_sphereCentre[i];
      return;
    }
  }
}

void CStaticMesh::GetBasis(CVector3& right, CVector3& front, CVector3& up) const {
  // Starting from the opposite float limits lets the first model's box replace both ends. For x
  // from -2 to 6 the half size is (6 - -2) * 0.5 = 4.
  float lo[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  float hi[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  for (int i = 0; i < 2; ++i) {
    const QelGL::Model* model = GetModel(i);
    if (!model) continue;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min<float>(lo[k], model->m_boxMin[k].get());
      hi[k] = std::max<float>(hi[k], model->m_boxMax[k].get());
    }
  }
  // Without models the extents overflow: infinite half sizes of negative sign.
  right = CVector3((hi[0] - lo[0]) * 0.5f, 0.0f, 0.0f);
  front = CVector3(0.0f, (hi[1] - lo[1]) * 0.5f, 0.0f);
  up = CVector3(0.0f, 0.0f, (hi[2] - lo[2]) * 0.5f);
}

bool CStaticMesh::_IsVisible(CDrawContext& context, const CMatrix& matrix) const {
  // One sphere in view is enough, and a mesh without models is never visible, so Draw queues
  // nothing for it.
  for (int i = 0; i < 2; ++i) {
    if (!GetModel(i)) continue;
    if (context.IsSphereInView(TransformPoint(m_sphereCentre[i], matrix), m_sphereRadius[i])) return true;
  }
  return false;
}

// ---- Drawing

void CStaticMesh::Draw(const CMatrix& matrix, CDrawContext& context, int /*lod*/, unsigned /*flags*/,
                       ERenderBins opaque, ERenderBins translucent, ERenderBins glow) {
  static qProfileScope s_scope("Static Mesh");
  if (!_IsVisible(context, matrix)) return;
  qProfile profile(s_scope);
  RebindAnimatedTextures();
  // Passed along in the command and written into the model by DrawMeshEx when it runs.
  const int computation = m_bLighting ? 4 : 3;
  const uint32_t flags = GetFlags();
  if (GetModel(0)) {
    if (CDrawContext::DrawCommandElement* command = MeshCommand(context, this, matrix, computation, 0)) {
      int bin = opaque;
      // Refraction outranks glow, and glow outranks m_bTranslucent.
      if (flags & StaticMesh::kRefractive) {
        bin = RENDERBIN_REFRACTION;
        CRefraction::GetScreenThisFrame(context);
      } else if (flags & StaticMesh::kGlow) {
        bin = glow;
      } else if (m_bTranslucent) {
        bin = translucent;
      }
      context.AddPreAllocatedCommand(bin, command);
    }
  }
  if (GetModel(1)) {
    if (CDrawContext::DrawCommandElement* command = MeshCommand(context, this, matrix, computation, 1)) {
      const CVector3 centre = TransformPoint(m_sphereCentre[1], matrix);
      const CVector3 camera = CameraPosition(context);
      const float dx = centre.x - camera.x, dy = centre.y - camera.y, dz = centre.z - camera.z;
      // The squared distance sorts in the same order as the distance itself and needs no square
      // root: offsets 3, 4 and 0 give 25.
      command->m_sortKey = dx * dx + dy * dy + dz * dz;
      // Model 1 is translucent by default, so m_bTranslucent has no say here.
      int bin = translucent;
      if (flags & StaticMesh::kRefractive) {
        bin = RENDERBIN_REFRACTION;
        CRefraction::GetScreenThisFrame(context);
      } else if (flags & StaticMesh::kGlow) {
        bin = glow;
      }
      context.AddPreAllocatedCommand(bin, command);
    }
  }
}

// Static so that a command can hold it as a plain function pointer; the null model lets DrawMeshEx
// choose by data[3].
void CStaticMesh::DrawMesh(CDrawContext& context, void** data) {
  if (auto* mesh = static_cast<CStaticMesh*>(data[0])) mesh->DrawMeshEx(context, data, nullptr);
}

void CStaticMesh::DrawMeshEx(CDrawContext& context, void** data, QelGL::Model* model) {
  static qProfileScope s_scope("StaticObjs");
  qProfile profile(s_scope);
  const int index = int(reinterpret_cast<intptr_t>(data[3])) ? 1 : 0;
  const int32_t computation = int32_t(reinterpret_cast<intptr_t>(data[1]));
  // A model passed in takes precedence, though index still picks which remembered computation
  // index is compared.
  if (!model) model = GetModel(index);
  if (!model) return;
  CMatrix matrix;
  // Matrix slot 0 is the fallback for calls made while no command is being executed.
  matrix.GetSlot(0);
  if (const CDrawContext::DrawCommandElement* command = context.GetCurrentCommand()) matrix = command->m_matrix;

  if (computation != m_lastComputationIndex[index]) {
    m_lastComputationIndex[index] = computation;
    const QelGL::Model::VariableTable variables = model->GetVariables();
    const auto end = variables.find_end(kComputationIndexName);
    // Several variables may carry the name, so each modifiable match is written, as a big-endian
    // 16-bit value.
    for (auto it = variables.find_first(kComputationIndexName); it != end; ++it) {
      if (it->IsModifiable() && it->GetData())
        corelib::StoreBE<uint16_t>(static_cast<uint8_t*>(it->GetData()), uint16_t(computation));
    }
  }
  UpdateMaterialAnimMatrices();
  const bool glow = (GetFlags() & StaticMesh::kGlow) != 0;
  if (glow) {
    // Glow draws its alpha into every channel and leaves the depth buffer alone.
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA);
    QelGL::RenderContextExtensionBase::SetColourWritesEnable(true);
    SetDepthWrites(false);
  }
  model->Draw(ToMatrix4(matrix), 0);
  // Puts the swap table and depth writes back, or later draws would inherit the glow's settings.
  if (glow) {
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
    SetDepthWrites(true);
  }
}

// ---- Class data

void CStaticMesh::InitClass(CScreen* /*screen*/) {
  // A repeated call keeps the existing handler and only registers it again.
  if (!sFileTypeRelocationTableHandler) sFileTypeRelocationTableHandler = new (std::nothrow) FileTypeRelocationTable;
  if (sFileTypeRelocationTableHandler)
    Velmora::ResourceManager::Register(*sFileTypeRelocationTableHandler,
                                       Velmora::ResourceManager::Id(kRelocationTypeName));
  g_animShapesMap.clear();
}

void CStaticMesh::UnRegisterAllTextures() { g_animShapesMap.clear(); }

void CStaticMesh::UnloadRelocationFile() {
  sRTCFile.DeallocateArchiveBuffer();
  sRelocationData = nullptr;
}

void CStaticMesh::DeallocateRelocationData(void* data) {
  if (sFileTypeRelocationTableHandler) {
    sFileTypeRelocationTableHandler->Deallocate(data);
  } else if (data) {
    ZNK_free(data);
  }
}

// ---- The relocation-table handler

CStaticMesh::FileTypeRelocationTable::FileTypeRelocationTable() {
  System::Registry::Manager* registry = System::Registry::Manager::GetSingleton();
  System::Registry::Section* global = registry ? registry->GetGlobalSection() : nullptr;
  if (global) {
    m_pSection = global->CreateChildSection(kSectionId, kSectionSize);
    // A handler made again (tests, a restarted program) takes the section already there.
    if (!m_pSection) m_pSection = global->FindChildSection(kSectionId);
  }
  // The machine runs on without a section, but BeginData then fails for every table.
  if (!m_pSection) SysPrintMsg("FileTypeRelocationTable: no registry section; relocation tables are refused\n");
}

CStaticMesh::FileTypeRelocationTable::~FileTypeRelocationTable() = default;

bool CStaticMesh::FileTypeRelocationTable::BeginResource(const Id&, int) { return true; }
// The block is not requested through Allocate: BeginData reserves it in virtual memory.
bool CStaticMesh::FileTypeRelocationTable::DoesAllocate() const { return false; }
void CStaticMesh::FileTypeRelocationTable::ProcessField(const Id&, int, const Field&) {}

void* CStaticMesh::FileTypeRelocationTable::Allocate(const Id&, int, int size) {
  return size > 0 ? ZNK_allocalign("Unknown (non-debug)", size_t(size), 16, 0) : nullptr;
}

void CStaticMesh::FileTypeRelocationTable::Deallocate(void* p) {
  if (p) ZNK_free(p);
}

// Reserves the block and files it in the registry under the resource id, where ProcessData and
// EndResource find it again. The values are type, address and size, in that order.
bool CStaticMesh::FileTypeRelocationTable::BeginData(const Id& type, int id, int size) {
  void* buffer = size > 0 ? VirtualMemory::GetSingleton().Malloc(unsigned(size), false) : nullptr;
  System::Registry::Entry entry{
      uint32_t(id),
      {System::Registry::Value(type.GetValue()), reinterpret_cast<System::Registry::Value>(buffer),
       System::Registry::Value(uint32_t(size > 0 ? size : 0))}};
  // The tests run in order, so Add is tried only with both a buffer and a section.
  if (!buffer || !m_pSection || !m_pSection->Add(entry)) {
    SysPrintMsg("FileTypeRelocationTable: Unable to create registry entry, section='%d', id='%d'\n",
                int(type.GetValue()), id);
    // No entry refers to the buffer at this point, so nothing else would free it.
    if (buffer) ZNK_free(buffer);
    return false;
  }
  return true;
}

bool CStaticMesh::FileTypeRelocationTable::ProcessData(const Id&, int id, const ProcessParams& params) {
  System::Registry::Entry* entry = m_pSection ? m_pSection->Find(uint32_t(id)) : nullptr;
  const char* name = System::StringTable::Find(id);
  SysPrintMsg("FileTypeRelocationTable::ProcessData() type=%s\n", name ? name : "");
  if (!entry) return false;
  auto* buffer = reinterpret_cast<uint8_t*>(entry->value[1]);
  const uint32_t size = uint32_t(entry->value[2]);
  // The piece must end inside the block and start at or after its start.
  if (!buffer || params.size < 0 || params.done < params.size || uint32_t(params.done) > size) {
    SysPrintMsg("FileTypeRelocationTable: a piece of %d bytes ending at %d does not fit the %u bytes of 0x%08X\n",
                params.size, params.done, size, uint32_t(id));
    return false;
  }
  // done counts the bytes up to the end of this piece: with done 0x300 and size 0x100, the piece
  // goes to offset 0x200.
  uint8_t* destination = buffer + (params.done - params.size);
  SysPrintMsg("Copying %d bytes into VM (Dst = 0x%X, src = 0x%X)\n", params.size,
              unsigned(reinterpret_cast<uintptr_t>(destination)), unsigned(reinterpret_cast<uintptr_t>(params.data)));
  // memcpy must not be given a null source even for zero bytes, so empty pieces skip it.
  if (params.size > 0) std::memcpy(destination, params.data, size_t(params.size));
  return true;
}

void CStaticMesh::FileTypeRelocationTable::EndData(const Id&, int) { VirtualMemory::GetSingleton().StoreAllPages(); }

void CStaticMesh::FileTypeRelocationTable::EndResource(const Id&, int id) {
  System::Registry::Entry* entry = m_pSection ? m_pSection->Find(uint32_t(id)) : nullptr;
  if (!entry) return;
  auto* buffer = reinterpret_cast<char*>(entry->value[1]);
  const uint32_t size = uint32_t(entry->value[2]);
  // The address and size were copied out first, because the entry is not to be used after its
  // removal.
  m_pSection->Remove(uint32_t(id));
  if (sRTCFile.HasBuffer()) {
    // One archive per level: a second one is not kept, and its block is not lost either.
    SysPrintMsg("FileTypeRelocationTable: a relocation archive is already loaded; 0x%08X is dropped\n", uint32_t(id));
    DeallocateRelocationData(buffer);
    return;
  }
  sRelocationData = buffer;
  // The archive receives the deallocator along with the block, so the block is its responsibility
  // from here on; Dearchive can work only once the buffer is set.
  sRTCFile.SetArchiveBuffer(buffer, size, DeallocateRelocationData);
  sRTCFile.Dearchive();
}

bool CStaticMesh::FindAttachPoint(uint32_t nameCrc, CMatrix& out, int32_t* nodeIndex) const {
  // Only a counted instance's record has passed the checks that its nodes fit inside it.
  if (!m_bCounted || !m_pData) return false;
  for (int32_t i = 0; i < m_pData->m_numAttachNodes.get(); ++i) {
    const uint8_t* node = m_pData->AttachNode(i);
    // The first node with a matching id wins if several share it. When none matches, out and
    // nodeIndex stay untouched.
    if (corelib::LoadBE<uint32_t>(node + StaticMesh::kAttachNodeIdOffset) != nameCrc) continue;
    for (int k = 0; k < 16; ++k) out.m[k / 4][k % 4] = corelib::LoadBE<float>(node + 4 * k);
    if (nodeIndex) *nodeIndex = i;
    return true;
  }
  return false;
}
