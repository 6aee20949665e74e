// Static-mesh data from arbitrary bytes: a relocation archive fed in pieces to the relocation
// handler (pieces may run past the declared size), then a record fixed up over the archive,
// drawn and released. Input: [piece size][size change (signed)][archive length, 4 bytes BE]
// [archive][record].

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "display/drawcontext.h"
#include "fuzz_seeds.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/typehooks.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "staticmesh/staticmesh.h"
#include "system/alloc.h"
#include "system/registry.h"
#include "system/vmheap.h"
#include "testing/draw_context.h"
#include "writers/modelfile.h"
#include "writers/rtcfile.h"
#include "writers/staticmesh.h"

namespace {

// Piece size (1 byte), size change (1 byte) and big-endian archive length (4 bytes); the archive
// starts right after them.
constexpr size_t kHeader = 6;

// Builds an input in the layout that LLVMFuzzerTestOneInput takes apart, so a change to one needs
// the same change in the other. The inner copy returns the end of the archive, which is where the
// outer copy puts the record.
std::vector<uint8_t> Input(uint8_t piece, int8_t change, const std::vector<uint8_t>& archive,
                           const std::vector<uint8_t>& record) {
  std::vector<uint8_t> in(kHeader + archive.size() + record.size());
  in[0] = piece;
  in[1] = uint8_t(change);
  corelib::StoreBE<uint32_t>(in.data() + 2, uint32_t(archive.size()));
  std::copy(record.begin(), record.end(), std::copy(archive.begin(), archive.end(), in.begin() + kHeader));
  return in;
}

// One model holding a single variable with two zero bytes of data. With cut set, the cut offset is
// the end of the written file's data as ModelFileDataEnd reports it; otherwise it is 0 and the
// model stays whole.
tools::StaticMeshModelDesc Model(int32_t key, bool cut) {
  tools::ModelRecordsDesc models;
  tools::ModelRecordDesc model;
  tools::ModelVariableDesc index;
  index.name = "ComputationIndex::ComputationIndex";
  index.data.data = {0, 0};
  model.variables = {index};
  models.models = {model};
  tools::StaticMeshModelDesc m;
  m.file = tools::WriteModelRecords(models);
  m.cut = cut ? tools::ModelFileDataEnd(m.file) : 0;
  m.key = key;
  return m;
}

// Runs its body for the first input that passes the size check and never again, so what it
// registers is shared by all later inputs. The allocator comes up first, ahead of the registry,
// the resource manager and the mesh class.
void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  mallocinit();
  System::Registry::Manager::InitClass();
  Velmora::ResourceManager::Initialize();
  VirtualMemory::GetSingleton().GetMemClass();
  QelGL::DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
  CStaticMesh::InitClass(nullptr);
}

// Plays the resource manager's part towards the relocation handler: begin, data in pieces, end.
// Without a handler nothing is fed, and when BeginData refuses the size the feed stops there, with
// no EndData or EndResource call.
void FeedArchive(const uint8_t* archive, uint32_t length, uint8_t piece, int8_t change) {
  CStaticMesh::FileTypeRelocationTable* handler = CStaticMesh::sFileTypeRelocationTableHandler;
  if (!handler) return;
  const Velmora::ResourceManager::Id type("FileTypeRelocationTable");
  const int key = 0x77;
  // The announced size differs from the real one by -128 to 127 bytes, so the pieces below can add
  // up to more or less than the handler was told. A negative result is announced as 0.
  const int declared = int(length) + change;
  handler->BeginResource(type, key);
  if (!handler->BeginData(type, key, declared < 0 ? 0 : declared)) return;
  // A piece size of 0 sends the whole archive at once. The fallback to 1 only keeps the step
  // positive for an empty archive, where the loop does not run.
  const int step = piece ? piece : int(length ? length : 1);
  for (uint32_t done = 0; done < length;) {
    const int n = int(std::min<uint32_t>(uint32_t(step), length - done));
    done += uint32_t(n);
    // The count is advanced before the call, so the piece starts at done - n. With 100 bytes and a
    // step of 64, the first call passes offset 0, 64 bytes, 64 done and 36 left; the second passes
    // offset 64, 36 bytes, 100 done and 0 left.
    handler->ProcessData(type, key, {archive + done - n, n, int(done), int(length - done)});
  }
  handler->EndData(type, key);
  handler->EndResource(type, key);
}

}  // namespace

// Seeds: a record with a cut model and its archive, a whole model and no archive, a record of
// every piece, and pieces that run past the declared size.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::StaticMeshDesc cut;
  cut.models[0] = Model(3, true);
  cut.materialAnims = {{0, 0, 1}};
  const tools::WrittenStaticMesh a = tools::WriteStaticMesh(cut);
  fuzzseeds::Write(folder, "cut", Input(64, 0, tools::WriteRtcArchive(a.relocation), a.record));
  fuzzseeds::Write(folder, "short", Input(16, -20, tools::WriteRtcArchive(a.relocation), a.record));
  tools::StaticMeshDesc whole;
  whole.models[1] = Model(0, false);
  whole.animShapes = {"wave"};
  whole.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  whole.flags = 2;
  fuzzseeds::Write(folder, "whole", Input(0, 0, {}, tools::WriteStaticMesh(whole).record));
  // A mesh of no models: the record's own fields alone, quick to run.
  fuzzseeds::Write(folder, "no_models", Input(0, 0, {}, tools::WriteStaticMesh(tools::StaticMeshDesc{}).record));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader || size > (1 << 20)) return 0;
  SetUpOnce();
  const uint32_t archiveLength = corelib::LoadBE<uint32_t>(data + 2);
  // The size check above keeps this subtraction from wrapping, and this check does the same for
  // recordSize below.
  if (archiveLength > size - kHeader) return 0;
  FeedArchive(data + kHeader, archiveLength, data[0], int8_t(data[1]));

  const size_t recordSize = size - kHeader - archiveLength;
  // The extra byte keeps the request above zero when the archive takes up the whole input.
  auto* record = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, recordSize + 1, 128, ZNK_ALLOC_STD));
  if (record) {
    // The meshes get a writable copy, since libFuzzer's input must not be changed.
    std::memcpy(record, data + kHeader + archiveLength, recordSize);
    {
      CStaticMesh first(record, uint32_t(recordSize));
      // Built over the same bytes as the first mesh, so it meets whatever the first constructor
      // left in them. The enclosing block destroys both before the record is freed.
      CStaticMesh second(record, uint32_t(recordSize));
      // The archive goes before the meshes are updated and drawn, so those steps run without it.
      CStaticMesh::UnloadRelocationFile();
      tools::TestDrawContext context;
      CMatrix m;
      m.GetSlot(0);
      first.Update(1.0f);
      first.StepMaterialAnimation(0);
      first.Draw(m, context, 0, 0, RENDERBIN_OPAQUE, RENDERBIN_TRANSLUCENT, RENDERBIN_GLOW);
      context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
      CVector3 r, f, u;
      second.GetBasis(r, f, u);
    }
    ZNK_free(record);
  }
  // Also covers the path where the record could not be allocated and the unload above was skipped.
  CStaticMesh::UnloadRelocationFile();
  CStaticMesh::UnRegisterAllTextures();
  return 0;
}
