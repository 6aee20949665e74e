#pragma once
// The platform layer of the movie runtime: the game's answers to the runtime's callback table
// over the core library (asynchronous reads, archives, sample banks) and the graphics library
// (linked UI models, shapes, immediate drawing). It reads each movie's archive in the
// background, finds the movie image and its constant table in it, links the movie's rendering
// units and bitmaps, plays its sounds, draws units under the runtime's matrix and colour
// transform, builds masks in the depth buffer and gives the runtime a clock and the stage size.
//
// Every archive member is outside input: offsets, sizes, counts and names are checked against
// the archive before they are used, and a limit of a table that the data would pass is refused
// with a debug print.

#include <cstdint>

#include "uimovie/vyx.h"
#include "uimovie/vyxloader.h"

namespace QelGL {
class ViewPort;
class RenderContext;
class DynamicLoader;
class GeoPrimState;
class DrawGouraudShared;
class DrawTexturedShared;
class Model;
}  // namespace QelGL
struct SHAPE;
struct SNDPLAYOPTS;
struct VyxSysClock;

// The platform parameters: three counts, in this order.
struct VyxAuxInitParms_t {
  int32_t movieRecords;
  int32_t textRecords;
  int32_t delayedReleaseEntries;
};
extern const VyxAuxInitParms_t gDefaultVyxAuxParams;  // 64, 256, 64
extern const VyxAuxInitParms_t* pCurrentVyxAuxParams;

// One resident movie.
struct VyxAuxLayerInfo {
  int32_t inUse;
  uint8_t* image;      // the movie's archive
  uint32_t imageSize;  // its bytes: every member look-up stays inside them
  int32_t ownsImage;   // the image came from a load and goes with the movie
  char name[128];      // the archive's base name
  uint8_t* geometry;   // 128-byte aligned inside the allocation
  void* geometryAllocation;
  QelGL::DynamicLoader* linker;
  uint8_t* soundBank;  // inside the image; null when none
  int32_t soundBankHandle;
  int32_t soundCount;
  uint8_t* soundTable;  // its first 12-byte entry, inside the image
  int32_t highestUnitId;
  int32_t spare;
};
extern VyxAuxLayerInfo* gLevelInfo;

// One running movie read.
struct VyxAuxAsyncLoad {
  int32_t inUse;
  VyxSharedPtr<VyxFile> file;  // held while the read runs
  char name[256];              // the movie's base name
  int32_t handle;              // the read's id, -1 when none
  void* spare;
};
inline constexpr int kVyxAuxAsyncLoads = 32;
struct VyxAuxAsyncLoadTable {
  int32_t count;  // kVyxAuxAsyncLoads
  int32_t reserved;
  VyxAuxAsyncLoad records[kVyxAuxAsyncLoads];
};
extern VyxAuxAsyncLoadTable* pAsyncLoads;

// One active mask: a rendering unit with the matrix it was pushed under, or a text.
struct VyxAuxMaskInfo {
  int32_t kind;  // 0 rendering unit, 1 text
  void* object;
  float matrix[4][4];
};
inline constexpr int kVyxAuxMasks = 16;
extern VyxAuxMaskInfo aMaskInfo[kVyxAuxMasks];
extern int nMaskModels;

// Drawing state.
extern QelGL::ViewPort* gpQelGLView;
extern QelGL::RenderContext* gpQelGLRenderContext;
extern QelGL::GeoPrimState* gpImmedGeoPrimState;
extern QelGL::DrawGouraudShared* gpImmedGouraudMethod;
extern QelGL::DrawTexturedShared* gpImmedTexturedMethod;
extern float vertexMatrix[4][4];
extern float vertexMatrixIntegralTranslate[4][4];
extern float colourScale[4];      // alpha, red, green, blue: the runtime's order
extern float colourTranslate[4];  // the same
// Read by the UI models by name: red, green, blue, alpha.
extern float gfColourModulator[4];
extern float gfColourTranslate[4];
extern uint32_t gnMaskColour;  // alpha, red, green, blue
extern float _gDepth;

extern void** gpDelayedReleasePointers;
extern int gnNumDelayedReleasePointers;
extern char gszFilePrefix[256];

// Fills the callback table (slots 0, 1, 2, 39 and 40 are left as they are).
void VyxAuxQelGLVANT_SetupCallbacks();

// The platform half of the font manager's start-up: `parameters` (null: the defaults) become
// current, the movie records and the delayed-release list are allocated through slot 0, viewport,
// render context and file prefix kept, the mask state reset; then InitializeFontsRF. False
// (nothing left allocated) when slot 0 gives no memory.
bool VyxAuxQelGLVANT_Initialize(QelGL::ViewPort* view, QelGL::RenderContext* context, const char* folder,
                                const VyxAuxInitParms_t* parameters);
// The load table, the four graphics variables the UI models link to, the immediate drawing.
bool InitializeFontsRF(const char* folder);
// Takes all of it down: variables unregistered, running reads cancelled and finished, every
// table freed.
void VyxAuxQelGLVANT_Shutdown();

// Movie loads. A load that cannot run or fails is still completed, without data, so the
// runtime's targets stay empty.
void LoadAnimation(const char* name, VyxSharedPtr<VyxFile> file);
void VyxAuxQelGLVANT_FinishAsyncLoads();
// The movie record of an archive of `size` bytes with its movie image and constant table (and
// their sizes); null (nothing kept) when no record is free or the archive has no movie image.
VyxAuxLayerInfo* VyxAuxQelGLVANT_ResolveData(void* image, uint32_t size, const char* name, void** movie,
                                             uint32_t* movieSize, void** constants, uint32_t* constantsSize);
void FreeAnimation(void* record);
void VyxAuxQelGLVANT_ReleaseLayerInfo(VyxAuxLayerInfo* record);
// The archive member "<movie name><suffix>" when it lies inside the archive; null otherwise.
const uint8_t* VyxAuxQelGLVANT_FindMember(const VyxAuxLayerInfo* record, const char* suffix, uint32_t* size);

// Rendering units and bitmaps.
void* loadRenderingUnit(void* record, int id);
void* loadTexture(void* record, int id);
void bindTexture(void* record, int id, void* shape);
void drawRenderingUnit(void* model, VyxMaskRenderOperation op);
// The smallest power of two not below `size` (1 for sizes up to 1).
int VyxAuxTextureSize(int size);

// Masks: op 1 pushes, any other non-zero op pops.
void CommonDraw(void* object, int kind, int op);

// Sounds. Play options, set to the sound library's defaults when a bank is added.
extern SNDPLAYOPTS gSPO;
void* loadSound(void* record, int id, const char* name);
void startSound(void* entry, const char* name);
void startSoundStream(void* record, int id);

// Matrix and colour.
void SetVertexMatrix(VyxMatrix* matrix);
void SetColourTransform(VyxCXForm* transform);
void VyxAuxQelGLVANT_TransformPoint(float x, float y, float* outX, float* outY);
unsigned VyxAuxQelGLVANT_TransformColour(unsigned rgba);

void SetBackgroundColour(unsigned argb);
void VyxAuxQelGLVANT_GetVantTimeClock(VyxSysClock* clock, bool utc);
int getBytesTotal(const char* name, VyxGetBytesEnum kind);
int getBytesLoaded(const char* name, VyxGetBytesEnum kind);
float getStageWidth();
float getStageHeight();

// Delayed release: freed through slot 1 at the next update. False (freed at once, after the
// graphics processor is done) when the list is full.
bool AddDelayedReleasePointer(void* block);
void FreeDelayedReleasePointers();

// The default variable callbacks.
char* loadVariables(const char* name);
char* loadVariablesNULL();
const char* getVariableCrap(const char* name);
// The text of a variable file as the runtime takes it: the bytes after a UTF-8 mark, UCS-2
// (big-endian, after its mark) converted to UTF-8, or the bytes as they are; zero-ended, from
// slot 0.
char* VyxAuxDecodeVariableFile(const uint8_t* bytes, uint32_t size);

void* QRVVYX_MEM_alloc(const char* label, unsigned size, int flags);
void QRVVYX_MEM_free(void* block);
