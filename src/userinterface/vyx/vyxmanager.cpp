/*
 * Connects the game to the UI movie runtime: it fills the runtime's callback table, brings the
 * runtime and its platform layer up and down, and drives it each frame through Update and Render.
 * Memory requests, commands and variable look-ups from movies come back through static hooks,
 * which pass them to handlers the game registers by name checksum. Everything is static state, so
 * there is one bridge for the whole game. A dedicated heap, if wanted, must be set up before
 * Initialize, because start-up already allocates from it.
 */
#include <cstdio>
#include <cstring>

#include "corelib/crc32.h"
#include "corelib/mem.h"
#include "corelib/memblock.h"
#include "corelib/sysprint.h"
#include "display/drawcontextqelgl.h"
#include "display/screen.h"
#include "display/screenqelgl.h"
#include "gfxlib/device.h"
#include "gfxlib/transform.h"
#include "gfxlib/viewport.h"
#include "system/alloc.h"
#include "system/dornalfilesystem.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxgc.h"
#include "userinterface/vyx/uihandlers_local.h"
#include "userinterface/vyx/vyxauxqelglvant.h"
#include "userinterface/vyx/vyxmanager_local.h"
#include "userinterface/vyx/vyxvantfontmanager.h"

int CVyxManager::ms_iVyxMemClass = 0;
std::map<int, VyxFSCommandHandler> CVyxManager::ms_VyxFSCommandsMap;
std::map<int, VyxLoadVariablesHandler> CVyxManager::ms_VyxLoadVariablesMap;
VyxGetExternVariableHandler CVyxManager::m_pGetExternVariableHandler = nullptr;
VyxSetExternVariableHandler CVyxManager::m_pSetExternVariableHandler = nullptr;
int CVyxManager::m_iCurrentVyxWidth = CVyxManager::kStageWidth;
int CVyxManager::m_iCurrentVyxHeight = CVyxManager::kStageHeight;
float CVyxManager::m_fCurrentVyxXOffset = 0.0f;
float CVyxManager::m_fCurrentVyxYOffset = 0.0f;
unsigned CVyxManager::ms_uUpdateCount = 0;
// Handle of the mounted movie archive; null while none is mounted, which Shutdown checks before
// unmounting.
FILEHANDLE g_iVyxManagerBigHandle = nullptr;

namespace {

constexpr const char* kHeapLabel = "Vyx Heap";
constexpr uint32_t kHeapAlignment = 128;
constexpr const char* kUiFolder = "data/shared/ui/fe/";
constexpr const char* kMovieArchive = "%s%sqrvfe.viv";
constexpr int kArchivePriority = 0;
// The movies are drawn in front of the orthographic view's near plane.
constexpr float kStageDepth = -5.0f;
// The runtime's start-up words, in record order.
constexpr VyxInitParmsT kStartUpWords = {512, 512, 64, 256, 64, 256, 384, 64, 384, 32, 256, 1024, 128, 8, 0};
static_assert(sizeof kStartUpWords == 15 * 4);

// A fixed name and its reply, matched exactly and with case.
struct ExternAnswer {
  const char* name;
  const char* value;
};
// Extern variables the bridge answers itself.
constexpr ExternAnswer kExternAnswers[] = {
    {"gPlatform", "NGC"},
    {"in_vyx", "1"},
};

// The runtime's debug print (slot 5) of one or two texts.
void Print(const char* format, const char* a, const char* b = "") {
  if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint(format, a, b);
}

using uihandlers::NameCrc;

// A copy of the text through slot 0, which the runtime frees through slot 1.
char* RuntimeCopy(const char* text) {
  const size_t length = std::strlen(text);
  char* copy = gVyxFuncs.memAlloc ? static_cast<char*>(gVyxFuncs.memAlloc(unsigned(length + 1))) : nullptr;
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

// Step 3 of the bring-up: the platform layer's table with the bridge's own slots.
void FillCallbackTable() {
  // Runs first, so that the assignments below have the last word on the slots they set.
  VyxAuxQelGLVANT_SetupCallbacks();
  gVyxFuncs.memAlloc = CVyxManager::VyxMemAlloc;
  gVyxFuncs.memFree = CVyxManager::VyxMemFree;
  gVyxFuncs.fsCommand = CVyxManager::FSCommandHookup;
  gVyxFuncs.loadVariables = CVyxManager::LoadVariablesHookup;
  gVyxFuncs.setExternVariable = CVyxManager::SetExternalVariableHookup;
  gVyxFuncs.getExternVariable = CVyxManager::GetExternalVariableHookup;
}

QelGL::ViewPort* OrthographicViewPort() { return CVyxManager::ViewPortOf(g_screen.GetOrthographicDrawContext()); }

QelGL::RenderContext* CurrentRenderContext() {
  QelGL::Device* device = QelGL::Device::Get();
  return device ? device->GetCurrentRenderContext() : nullptr;
}

}  // namespace

// ---- Heap.

void CVyxManager::SetupSpecificVyxHeap(void* memory, int size) {
  ms_iVyxMemClass = 0;
  if (!memory || size <= 0) return;
  MEM_clear(memory, size);
  const uint32_t id = MEMCLASS_getfree();
  if (id >= MEM_MAXCLASSES ||
      MEMCLASS_create(id, "Vyx heap", memory, uint32_t(size), kHeapAlignment, kHeapAlignment, 0, 0, 0, 0) == 0) {
    SysPrintMsg("CVyxManager: no memory class for the UI heap; the general heap is used\n");
    return;
  }
  ms_iVyxMemClass = int(id);
}

// Tries the UI's class first, then falls back to an aligned block from the general heap when that
// is full. Both kinds go back through ZNK_free, so callers need not know which they got.
void* CVyxManager::VyxMemAlloc(unsigned size) {
  void* block = ZNK_alloc(kHeapLabel, size, uint32_t(ms_iVyxMemClass) | ZNK_ALLOC_STD | ZNK_ALLOC_KEEPLOW);
  return block ? block : ZNK_allocalign(kHeapLabel, size, kHeapAlignment, ZNK_ALLOC_STD);
}

void CVyxManager::VyxMemFree(void* block) { ZNK_free(block); }

// ---- Life cycle.

bool CVyxManager::Initialize() {
  char folder[64];
  std::snprintf(folder, sizeof folder, "%s%s", "", kUiFolder);
  QelGL::RenderContext* renderContext = CurrentRenderContext();
  QelGL::ViewPort* viewport = OrthographicViewPort();
  FillCallbackTable();
  if (!CVyxVantFontManager::Initialize(viewport, renderContext, folder, &gDefaultVyxAuxParams)) return false;
  if (!VyxInitialize(&kStartUpWords)) {
    // The platform layer is already up at this point, so it is taken down before the failure is
    // reported.
    CVyxVantFontManager::Shutdown();
    return false;
  }
  VyxSetValidFocusButton();
  VyxUpdate(0);
  // Completes loads that the first zero-length update may have started.
  VyxAuxQelGLVANT_FinishAsyncLoads();

  char archive[96];
  std::snprintf(archive, sizeof archive, kMovieArchive, "", folder);
  g_iVyxManagerBigHandle = nullptr;
  if (!DornalFileSystem::FILESYS_addbigsync(archive, uint32_t(ms_iVyxMemClass) | ZNK_ALLOC_KEEPLOW, kArchivePriority,
                                            &g_iVyxManagerBigHandle))
    SysPrintMsg("CVyxManager: the movie archive %s did not open\n", archive);
  // An archive that does not open is logged but does not fail the start-up; the handle then stays
  // null.
  ms_uUpdateCount = 0;
  return true;
}

// Runs the start-up backwards. Loads are finished before the runtime stops, and the runtime stops
// before its platform layer.
void CVyxManager::Shutdown() {
  VyxAuxQelGLVANT_FinishAsyncLoads();
  CVyxVantFontManager::WaitForAsyncLoadComplete();
  VyxShutdown(0);
  CVyxVantFontManager::Shutdown();
  if (g_iVyxManagerBigHandle) DornalFileSystem::FILESYS_delbigsync(g_iVyxManagerBigHandle, kArchivePriority);
  g_iVyxManagerBigHandle = nullptr;
  // Comes last, because blocks released in the steps above may lie in this class. Clearing the
  // number sends later allocations to the general heap.
  if (ms_iVyxMemClass) MEMCLASS_remove(uint32_t(ms_iVyxMemClass));
  ms_iVyxMemClass = 0;
}

void CVyxManager::Update(unsigned milliseconds) {
  // Collects a part of the garbage once every kUpdatesPerCollection calls, by count and not by
  // elapsed time, so the cost is spread over frames.
  if (++ms_uUpdateCount >= kUpdatesPerCollection) {
    VyxPartialGarbageCollection();
    ms_uUpdateCount = 0;
  }
  // Put-off releases and finished loads are dealt with before the runtime advances, so its update
  // sees them settled.
  FreeDelayedReleasePointers();
  VyxAuxQelGLVANT_FinishAsyncLoads();
  VyxUpdate(milliseconds);
}

// Draws the movies with a temporary view. A context without a graphics viewport is ignored.
void CVyxManager::Render(CDrawContext* context) {
  QelGL::ViewPort* viewport = ViewPortOf(context);
  if (!viewport) return;
  // Half the difference between screen and stage centres the stage; the offset is negative when
  // the screen is the smaller.
  m_fCurrentVyxXOffset = float(CScreen::m_sWidth - kStageWidth) * 0.5f;
  m_fCurrentVyxYOffset = float(CScreen::m_sHeight - kStageHeight) * 0.5f;
  // Copied by value, because SetViewForVyx overwrites the viewport's matrix; the copy is put back
  // after drawing, so other users of the viewport see no change.
  const MATRIX4 saved = *viewport->GetViewMatrix();
  SetViewForVyx(viewport, m_fCurrentVyxXOffset, m_fCurrentVyxYOffset);
  VyxRender();
  viewport->SetViewMatrix(saved);
}

void CVyxManager::SetViewForVyx(QelGL::ViewPort* viewport, float x, float y) {
  if (!viewport) return;
  QelGL::Transform view;
  // The centring offset is taken off again here, so the y offset that Render passes cancels to
  // zero. Only a different y would shift the movie vertically.
  view.BuildTranslate(x - float(CScreen::m_sWidth - 640) * 0.5f, y - float(CScreen::m_sHeight - kStageHeight) * 0.5f,
                      kStageDepth);
  view.AppendScale(GetScreenWidthScale(), GetScreenHeightScale(), 1.0f, 1.0f);
  viewport->SetViewMatrix(view);
}

// A null context or one of another type makes the dynamic_cast give null, so callers need just one
// check.
QelGL::ViewPort* CVyxManager::ViewPortOf(CDrawContext* context) {
  auto* qelgl = dynamic_cast<CDrawContextQelGL*>(context);
  return qelgl ? qelgl->GetViewPort() : nullptr;
}

void CVyxManager::LoadScreen(const char* movie, const char* level) { VyxLoadAnimation(movie, level); }

float CVyxManager::GetScreenWidthScale() { return CScreen::m_sWidthScale; }

// Relative to 480 lines: 480 gives 1.0 and 528 gives 1.1.
float CVyxManager::GetScreenHeightScale() { return float(CScreen::m_sHeight) * (1.0f / 480.0f); }

// ---- Handler tables.

void CVyxManager::RegisterFSCommandHandler(int crc, VyxFSCommandHandler handler) {
  // emplace keeps an existing entry, so a second handler for the same checksum is ignored.
  // Unregister the old one before replacing it.
  ms_VyxFSCommandsMap.emplace(crc, handler);
}

void CVyxManager::UnregisterFSCommandHandler(int crc) { ms_VyxFSCommandsMap.erase(crc); }

void CVyxManager::RegisterLoadVariablesHandler(int crc, VyxLoadVariablesHandler handler) {
  // As with commands, the first handler registered for a checksum stays until it is removed.
  ms_VyxLoadVariablesMap.emplace(crc, handler);
}

void CVyxManager::UnregisterLoadVariablesHandler(int crc) { ms_VyxLoadVariablesMap.erase(crc); }

void CVyxManager::RegisterGetExternVariableHandler(VyxGetExternVariableHandler handler) {
  // There is one slot, so a new handler replaces the old one, and null turns the forwarding off.
  m_pGetExternVariableHandler = handler;
}

void CVyxManager::RegisterSetExternVariableHandler(VyxSetExternVariableHandler handler) {
  m_pSetExternVariableHandler = handler;
}

// ---- The runtime's slots.

void CVyxManager::FSCommandHookup(const char* command, const char* arguments) {
  const auto found = ms_VyxFSCommandsMap.find(NameCrc(command));
  if (found == ms_VyxFSCommandsMap.end() || !found->second) {
    Print("Warning: Vyx- Unrecognized movie FScommand: %s (%s)\n", command ? command : "", arguments ? arguments : "");
    return;
  }
  SysPrintMsg("CVyxManager: command %s(%s)\n", command, arguments ? arguments : "");
  URLDecoder decoder(arguments);
  // The arguments are split at commas; the command name is not among the items the handler gets.
  decoder.Decode(",");
  found->second(decoder);
}

char* CVyxManager::LoadVariablesHookup(const char* url) {
  URLDecoder decoder(url);
  // Here the name and its arguments share one text split at colons: in "name:a:b" item 0 is the
  // name that picks the handler. The handler gets the whole decoder, so its own arguments start at
  // item 1.
  decoder.Decode(":");
  const char* name = nullptr;
  decoder.GetItem(&name, 0);
  const auto found = ms_VyxLoadVariablesMap.find(NameCrc(name));
  if (found == ms_VyxLoadVariablesMap.end() || !found->second) {
    Print("Warning: Vyx- Unrecognized movie LoadVariables command: %s \n", name);
    return nullptr;
  }
  URLEncoder reply = found->second(decoder);
  return reply.GetURL();
}

const char* CVyxManager::GetExternalVariableHookup(const char* name) {
  if (!name) name = "";
  // The fixed answers are tried first, so a registered handler is never asked for these names.
  for (const ExternAnswer& answer : kExternAnswers)
    if (std::strcmp(name, answer.name) == 0) return RuntimeCopy(answer.value);
  if (!m_pGetExternVariableHandler) return RuntimeCopy("");
  URLEncoder reply = m_pGetExternVariableHandler(name);
  char* text = reply.GetURL();
  // With no text from the handler the runtime gets an allocated empty string, as it does when no
  // handler is set.
  return text ? text : RuntimeCopy("");
}

// Without a handler the value is dropped. Null texts become empty ones, so handlers need no null
// checks.
void CVyxManager::SetExternalVariableHookup(const char* name, const char* value) {
  if (m_pSetExternVariableHandler) m_pSetExternVariableHandler(name ? name : "", value ? value : "");
}
