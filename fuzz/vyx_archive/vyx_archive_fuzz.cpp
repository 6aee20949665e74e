// Movie archives as the platform layer of the movie runtime meets them: any bytes resolved as a
// movie's archive (its image, constant table, rendering units, bitmaps, sample bank and sound
// table looked up and used), then freed; and any bytes decoded as a variable file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audiolib/sndmem.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndsys.h"
#include "fuzz_seeds.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/services.h"
#include "system/alloc.h"
#include "uimovie/vyx.h"
#include "userinterface/vyx/vyxauxqelglvant.h"
#include "writers/membergeoprim.h"
#include "writers/modelfile.h"
#include "writers/shpg.h"
#include "writers/sndbank.h"
#include "writers/vyxarchive.h"
#include "writers/vyxmovietext.h"

namespace {

// Sets the runtime up once per process, then sends each input down two separate paths: a
// variable-file decode whose result is freed at once, and an archive resolve on an arena copy.
// Allocate and Free are both the runtime's callbacks and the pair used for blocks here, so a block
// made on one side can be freed on the other. A resolved copy passes to its record and goes with
// it, while a refused one is freed here. Inputs over 1 MiB get the variable-file decode only.
constexpr size_t kMaxArchive = 1 << 20;

void* Allocate(unsigned size) { return ZNK_alloc("vyx archive fuzz", size, ZNK_ALLOC_STD); }
void Free(void* block) { ZNK_free(block); }

// The sound system is handed this block as its heap and keeps it after SetUp returns, so it lives
// as long as the process and must not be resized, which could move it.
std::vector<uint8_t> g_soundHeap(512 * 1024);

bool SetUp() {
  QelGL::gPrintVerboseness = -1;
  QelGLMaterials::ReferenceAll();
  SNDPLATFORMHOST_setinitresult(0);
  Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO);
  Snd::System::SetVoices(Snd::DEVICE_MAIN, 8);
  Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
  Snd::Memory::SetHeap(Snd::DEVICE_MAIN, g_soundHeap.data(), int(g_soundHeap.size()));
  Snd::System::Init(0x90400);
  gVyxFuncs.memAlloc = Allocate;
  gVyxFuncs.memFree = Free;
  VyxAuxQelGLVANT_SetupCallbacks();
  return VyxAuxQelGLVANT_Initialize(nullptr, nullptr, "", nullptr);
}

}  // namespace

// Seeds: a movie archive with every member, one without optional members, and variable files.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::VyxMovieImage movie;
  // Ids 1, 2 and 3 tie the members together: the model below is named "1", the image "2", and a
  // sound entry starts with 3.
  tools::BuildVyxMovieText("movie\nshape 1 bounds=0,0,16,16\nbitmap 2\nsound 3\nframe\nplace depth=1 char=1\n", movie,
                           nullptr);
  tools::VyxArchiveDef def;
  def.name = "m";
  def.image = movie.image;
  def.constants = movie.constants;
  fuzzseeds::Write(folder, "plain", tools::BuildVyxArchive(def));
  tools::MemberGeoPrimDesc prim;
  prim.member = "Qrv3_Msh_Color";
  prim.vertices.resize(3);
  tools::ModelRecordsDesc models;
  models.prims = {tools::MemberGeoPrim(prim)};
  tools::ModelRecordDesc model;
  model.name = "1";
  model.parts = {{0}};
  tools::ModelVariableDesc matrix;
  matrix.name = "Matrix::2::TextureMatrix";
  matrix.data.data.assign(64, 0);
  model.variables = {matrix};
  models.models = {model};
  def.geometry = tools::WriteModelRecords(models);
  tools::ShpgImage image;
  image.name = "2";
  image.id = 0x16;
  image.width = 3;
  image.height = 1;
  image.tiled = false;
  image.pixels.assign(12, 0x40);
  def.bitmaps = tools::WriteShpg({image});
  tools::BankWriter bank(1);
  tools::BankSample sample;
  sample.samples.assign(64, 100);
  bank.AddSamplePatch(0, sample);
  def.bank = bank.Finish();
  def.sounds = std::vector<tools::VyxSoundEntryDef>{{3, 0}, {-3, 0}};
  fuzzseeds::Write(folder, "every_member", tools::BuildVyxArchive(def));
  fuzzseeds::Write(folder, "utf8", std::vector<uint8_t>{0xEF, 0xBB, 0xBF, 'a', '=', '1'});
  // A big-endian byte order mark, 'a' (00 61), the euro sign (20 AC), then a lone 41: half a unit,
  // so the length is odd.
  fuzzseeds::Write(folder, "ucs2", std::vector<uint8_t>{0xFE, 0xFF, 0, 'a', 0x20, 0xAC, 0x41});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  fuzzseeds::RequireSetUp(ready, "vyx_archive");
  Free(VyxAuxDecodeVariableFile(data, uint32_t(size)));
  if (size > kMaxArchive) return 0;
  // The archive lies in arena memory, as a read puts it, where linked words can point.
  auto* archive = static_cast<uint8_t*>(Allocate(unsigned(size ? size : 1)));
  if (!archive) return 0;
  if (size) std::memcpy(archive, data, size);
  void *movie = nullptr, *constants = nullptr;
  uint32_t movieSize = 0, constantsSize = 0;
  VyxAuxLayerInfo* record =
      VyxAuxQelGLVANT_ResolveData(archive, uint32_t(size), "m", &movie, &movieSize, &constants, &constantsSize);
  if (record) {
    // Covers the ids the seeds use, 1 to 3, and 0, for which they define no shape, bitmap or
    // sound.
    for (int id = 0; id < 4; ++id) {
      loadRenderingUnit(record, id);
      if (void* shape = loadTexture(record, id)) bindTexture(record, id, shape);
      loadSound(record, id, nullptr);
    }
    // Gives the archive block to the record, so that FreeAnimation frees it too; nothing else on
    // this path would.
    record->ownsImage = 1;
    FreeAnimation(record);
    FreeDelayedReleasePointers();
  } else {
    Free(archive);
  }
  return 0;
}
