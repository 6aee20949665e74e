// Start-up and shut-down of the platform layer: its tables, the graphics variables the UI
// models link to, and the immediate drawing of mask fills.
#include <cstdio>
#include <cstring>
#include <new>

#include "corelib/asyncfile.h"
#include "corelib/sysprint.h"
#include "game_logic/startup.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/drawshared.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendermethod.h"
#include "platform/os/os.h"
#include "userinterface/vyx/vyxaux_local.h"
#include "userinterface/vyx/vyxauxqelglvant.h"

const VyxAuxInitParms_t gDefaultVyxAuxParams = {64, 256, 64};
// Holds the caller's pointer, not a copy: the shut-down and the depth method walk read
// movieRecords through it later, so a caller's own parameters must outlive the layer.
const VyxAuxInitParms_t* pCurrentVyxAuxParams = &gDefaultVyxAuxParams;

QelGL::ViewPort* gpQelGLView = nullptr;
QelGL::RenderContext* gpQelGLRenderContext = nullptr;
QelGL::GeoPrimState* gpImmedGeoPrimState = nullptr;
QelGL::DrawGouraudShared* gpImmedGouraudMethod = nullptr;
QelGL::DrawTexturedShared* gpImmedTexturedMethod = nullptr;
// The folder given at start-up, cut to 255 characters and a terminator by snprintf.
char gszFilePrefix[256];

namespace {

// The names the UI models link to, and the UI render methods' own names.
struct GraphicsVariable {
  const char* name;
  float* vector;
  // When set, the address registered under `name` is looked up among the render methods at
  // start-up, and `vector` stays null.
  const char* method;
};
const GraphicsVariable kGraphicsVariables[] = {
    {"ColourModulator", gfColourModulator, nullptr},
    {"ColourTranslate", gfColourTranslate, nullptr},
    {"rm_GouraudVyx", nullptr, "GouraudVyx"},
    {"rm_TextureVyx", nullptr, "TextureVyx"},
};

// Goes through the runtime's memAlloc slot, so that slot must be filled before the layer starts.
// The slot takes an unsigned size, and a byte count that would not fit is refused rather than cut
// short. Null means failure.
void* AllocateZeroed(size_t bytes) {
  if (!gVyxFuncs.memAlloc || bytes >= UINT32_MAX) return nullptr;
  void* block = gVyxFuncs.memAlloc(unsigned(bytes));
  if (block) std::memset(block, 0, bytes);
  return block;
}

void FreeBlock(void* block) {
  if (block && gVyxFuncs.memFree) gVyxFuncs.memFree(block);
}

// Builds a T in memory from the graphics library's own allocator. DestroyGraphicsObject is the
// matching release; plain delete would hand the block to the wrong heap.
template <class T>
T* MakeGraphicsObject(const char* tag) {
  void* memory = QelGLInternal::QelGLMalloc(sizeof(T), tag);
  return memory ? new (memory) T() : nullptr;
}

// Takes the pointer by reference and nulls it, so a second call, or one after a start-up that
// stopped half way, does nothing.
template <class T>
void DestroyGraphicsObject(T*& object) {
  if (!object) return;
  object->~T();
  QelGLInternal::QelGLFree(object, sizeof(T));
  object = nullptr;
}

void RegisterGraphicsVariables() {
  for (const GraphicsVariable& v : kGraphicsVariables) {
    void* address = v.vector;
    if (v.method && !(address = QelGL::RenderMethod::Find(v.method))) {
      SysPrintMsg("VyxAux: no render method %s for the UI models\n", v.method);
      // A missing render method skips just this name; the start-up goes on with the remaining
      // variables.
      continue;
    }
    QelGL::DynamicLoader::RegisterVar(v.name, address);
  }
}

void ReleaseLoadTable() {
  if (!pAsyncLoads) return;
  // The records were built by placement new inside one raw block, so each destructor is run by
  // hand before the block is freed.
  for (VyxAuxAsyncLoad& load : pAsyncLoads->records) load.~VyxAuxAsyncLoad();
  FreeBlock(pAsyncLoads);
  pAsyncLoads = nullptr;
}

// Needs a non-null pAsyncLoads; the shut-down calls it inside that check.
bool AnyLoadRunning() {
  for (const VyxAuxAsyncLoad& load : pAsyncLoads->records)
    if (load.inUse) return true;
  return false;
}

// Movies the runtime did not give back: their units, banks and archives go now.
void ReleaseResidentMovies() {
  if (!gLevelInfo) return;
  for (int i = 0; i < pCurrentVyxAuxParams->movieRecords; ++i) {
    VyxAuxLayerInfo& record = gLevelInfo[i];
    if (!record.inUse) continue;
    VyxAuxQelGLVANT_ReleaseLayerInfo(&record);
    // An image is freed here when the record owns it, after the release call, since units, banks
    // and archives may still refer into it.
    if (record.ownsImage) FreeBlock(record.image);
    record = VyxAuxLayerInfo{};
  }
}

}  // namespace

// Brings the layer up and returns true, or undoes everything and returns false. The callback table
// must be filled first, because the tables below are allocated through it.
bool VyxAuxQelGLVANT_Initialize(QelGL::ViewPort* view, QelGL::RenderContext* context, const char* folder,
                                const VyxAuxInitParms_t* parameters) {
  pCurrentVyxAuxParams = parameters ? parameters : &gDefaultVyxAuxParams;
  // A negative count is taken as zero, since converting it to size_t would give a huge size.
  const size_t movies = size_t(pCurrentVyxAuxParams->movieRecords > 0 ? pCurrentVyxAuxParams->movieRecords : 0);
  const size_t frees =
      size_t(pCurrentVyxAuxParams->delayedReleaseEntries > 0 ? pCurrentVyxAuxParams->delayedReleaseEntries : 0);
  // The extra byte keeps the request above zero even with no records, so a null result means
  // failure and not an empty table.
  gLevelInfo = static_cast<VyxAuxLayerInfo*>(AllocateZeroed(movies * sizeof(VyxAuxLayerInfo) + 1));
  gpDelayedReleasePointers = static_cast<void**>(AllocateZeroed(frees * sizeof(void*) + 1));
  gnNumDelayedReleasePointers = 0;
  gpQelGLView = view;
  gpQelGLRenderContext = context;
  std::snprintf(gszFilePrefix, sizeof gszFilePrefix, "%s", folder ? folder : "");
  gnMaskColour = 0xffff00ff;
  nMaskModels = 0;
  // The shut-down copes with a partly built state: each pointer it frees is checked for null
  // first, so one call serves whichever step failed.
  if (!gLevelInfo || !gpDelayedReleasePointers || !InitializeFontsRF(folder)) {
    VyxAuxQelGLVANT_Shutdown();
    return false;
  }
  return true;
}

// Builds the load table, the linked variables and the immediate drawing objects. On failure it
// leaves what it has made in the globals, for the caller's shut-down to release.
bool InitializeFontsRF(const char*) {
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("init vant fonts\n");
  pAsyncLoads = static_cast<VyxAuxAsyncLoadTable*>(AllocateZeroed(sizeof(VyxAuxAsyncLoadTable)));
  if (!pAsyncLoads) return false;
  pAsyncLoads->count = kVyxAuxAsyncLoads;
  for (VyxAuxAsyncLoad& load : pAsyncLoads->records) {
    new (&load) VyxAuxAsyncLoad();
    // Marks the record as holding no file operation; zeroed memory alone would leave handle 0.
    load.handle = -1;
  }
  RegisterGraphicsVariables();
  gpImmedGeoPrimState = MakeGraphicsObject<QelGL::GeoPrimState>("VyxAux::state");
  gpImmedGouraudMethod = MakeGraphicsObject<QelGL::DrawGouraudShared>("VyxAux::gouraud");
  gpImmedTexturedMethod = MakeGraphicsObject<QelGL::DrawTexturedShared>("VyxAux::textured");
  if (!gpImmedGeoPrimState || !gpImmedGouraudMethod || !gpImmedTexturedMethod) return false;
  QelGL::GeoPrimState& state = *gpImmedGeoPrimState;
  state.SetShading(QelGL::S_GOURAUD);
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetAlphaBlendMode(QelGL::ABM_BLEND);
  state.SetZWritesEnable(true);
  state.SetDepthTestMethod(QelGL::DTM_LEQUAL);
  state.SetTextureEnable(false);
  const float white[4] = {1, 1, 1, 1};
  // A modulator of ones leaves colours unchanged until a draw sets its own.
  std::memcpy(gfColourModulator, white, sizeof white);
  return true;
}

// The order matters: loads are ended before their table goes, and the movie records are released
// before the array that holds them.
void VyxAuxQelGLVANT_Shutdown() {
  for (const GraphicsVariable& v : kGraphicsVariables) QelGL::DynamicLoader::UnRegisterVar(v.name);
  DestroyGraphicsObject(gpImmedGeoPrimState);
  DestroyGraphicsObject(gpImmedGouraudMethod);
  DestroyGraphicsObject(gpImmedTexturedMethod);
  if (pAsyncLoads) {
    // Cancelling only asks for the end. The loop below keeps finishing loads, updating and
    // yielding the thread until no record is in use, so the table is not freed under a running
    // load.
    for (VyxAuxAsyncLoad& load : pAsyncLoads->records)
      if (load.inUse) ASYNCFILE_cancel(load.handle);
    for (VyxAuxQelGLVANT_FinishAsyncLoads(); AnyLoadRunning(); VyxAuxQelGLVANT_FinishAsyncLoads()) {
      UpdateVANT();
      OSYieldThread();
    }
  }
  ReleaseLoadTable();
  FreeDelayedReleasePointers();
  ReleaseResidentMovies();
  FreeBlock(gLevelInfo);
  gLevelInfo = nullptr;
  FreeBlock(gpDelayedReleasePointers);
  gpDelayedReleasePointers = nullptr;
  nMaskModels = 0;
}
