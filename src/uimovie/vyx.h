#pragma once
// The movie runtime's public interface: the callback table through which the runtime reaches
// the game, and the start-up record that sizes the runtime's fixed tables.

#include <cstddef>
#include <cstdint>

struct VyxMatrix;
struct VyxCXForm;
struct VyxSysClock;
struct VyxAllocateStringParameters;
class VyxFile;
template <class T>
class VyxSharedPtr;
enum VyxMaskRenderOperation : int;
enum VyxGetBytesEnum : int;

// The 43 callbacks, in their fixed slot order. Every slot is null until the game fills the
// table before the runtime starts; the runtime leaves the table as it is at shutdown.
struct VyxUserFunctions {
  // 0: every allocation of the runtime; must not return null.
  void* (*memAlloc)(unsigned size) = nullptr;
  // 1: frees a block whose size the runtime does not keep.
  void (*memFree)(void* block) = nullptr;
  // 2: frees a fixed-size object with the size it was allocated with.
  void (*memFreeSized)(void* block, unsigned size) = nullptr;
  void (*reserved3)() = nullptr;
  void (*SetBackgroundColour)(unsigned rgb) = nullptr;
  // 5: diagnostic text; may print nothing.
  void (*DebugPrint)(const char* format, ...) = nullptr;
  void (*addSavedInput)(void* record, int size) = nullptr;
  void (*setScreenGrabPending)(const char* name) = nullptr;
  void (*LoadAnimation)(const char* movieName, VyxSharedPtr<VyxFile> file) = nullptr;
  void (*FreeAnimation)(void* loadHandle) = nullptr;
  void (*FreeConstantTable)(void* constantTable) = nullptr;
  void (*LoadAnimationCompleted)(const char* movieName, const char* targetName) = nullptr;
  void (*fsCommand)(const char* command, const char* arguments) = nullptr;
  // 13: the reply to a variable request (name=value pairs joined by '&'), from slot 0 or null;
  // the runtime frees it through slot 1.
  char* (*loadVariables)(const char* url) = nullptr;
  char* (*loadVariablesNULL)() = nullptr;
  // 15: a member set on the extern object, handed over as texts.
  void (*setExternVariable)(const char* name, const char* value) = nullptr;
  const char* (*getExternVariable)(const char* name) = nullptr;
  void (*sendVariables)(const char*, const char*, const char*, const char*, int) = nullptr;
  // 18: lays a text field's text out and answers the game's string object for it; may change the
  // request's rectangle and fills its metrics.
  void* (*allocateString)(VyxAllocateStringParameters* parameters) = nullptr;
  void (*deallocateString)(void* string, unsigned flags) = nullptr;
  void (*drawString)(void* string, VyxMaskRenderOperation operation) = nullptr;
  void* (*loadSound)(void* loadHandle, int characterId, const char* exportName) = nullptr;
  void (*freeSound)(void* sound) = nullptr;
  void (*startSound)(void* sound, const char* name) = nullptr;
  void (*startSoundStream)(void* sound, int value) = nullptr;
  void* (*loadTexture)(void* loadHandle, int characterId) = nullptr;
  void (*freeTexture)(void* texture) = nullptr;
  void (*bindTexture)(void* loadHandle, int characterId, void* texture) = nullptr;
  void* (*loadRenderingUnit)(void* loadHandle, int characterId) = nullptr;
  void (*freeRenderingUnit)(void* unit) = nullptr;
  void (*SetVertexMatrix)(VyxMatrix* matrix) = nullptr;
  void (*SetColourTransform)(VyxCXForm* transform) = nullptr;
  void (*drawRenderingUnit)(void* unit, VyxMaskRenderOperation operation) = nullptr;
  void (*customControlRender)(char*, char*, void*, const char*) = nullptr;
  // 34: told a custom control's rendering unit first; answers 1 when the control wants its
  // members encoded.
  int (*customControlUpdate)(void* unit) = nullptr;
  int (*hitTest)(void* instance, float x, float y) = nullptr;
  void (*GetClock)(VyxSysClock* clock, bool utc) = nullptr;
  int (*getBytesTotal)(const char* name, VyxGetBytesEnum kind) = nullptr;
  int (*getBytesLoaded)(const char* name, VyxGetBytesEnum kind) = nullptr;
  void (*reserved39)() = nullptr;
  void (*undefinedVariable)(const char* name) = nullptr;
  float (*getStageHeight)() = nullptr;
  float (*getStageWidth)() = nullptr;
};
static_assert(sizeof(VyxUserFunctions) == 43 * sizeof(void (*)()));

extern VyxUserFunctions gVyxFuncs;

// A block for one of the runtime's objects from the host's allocator. An object's constructor
// must never run on a refused block: when the host has no memory left the runtime stops here,
// with a print, as the program's own allocation does.
void* VyxAllocObject(unsigned size);

// The start-up record: fifteen 32-bit words; the initialisers are the defaults that a null
// record stands for (and the values the game passes).
struct VyxInitParmsT {
  int32_t reserved0 = 512;
  int32_t reserved1 = 512;
  int32_t reserved2 = 64;
  int32_t actionQueueSize = 256;
  int32_t intervalTimerCount = 64;
  int32_t buttonListSize = 256;
  int32_t newInstanceListSize = 384;
  int32_t inputQueueSize = 64;
  int32_t valueStackSize = 384;
  int32_t auxStackSize = 32;
  int32_t releaseVectorSize = 256;
  int32_t stringPoolSize = 1024;
  int32_t registerBlockSize = 128;
  int32_t zombieVectorSize = 8;  // 0: no zombie vector
  int32_t reserved14 = 0;
};
static_assert(sizeof(VyxInitParmsT) == 15 * 4);

// Script-language version of the first movie placed; 0 until set. Version 7 changes some
// conversions and actions; later versions behave like 6.
int VyxGetSwfVersion();
void VyxSetSwfVersion(int version);

// Starts the runtime: every global made afresh, in start-up order; null `parms` stands for the
// defaults. Slot 2 left empty is set to pass through to slot 1. False when the interpreter's
// stacks cannot be made (nothing is left started then).
bool VyxInitialize(const VyxInitParmsT* parms);
// Stops the runtime and frees everything it owns; the callback table stays as it is.
void VyxShutdown(int mode);
// Advances the runtime by `milliseconds`: polls the loader, drains the release vector and runs a
// requested collection. Every movie file is held for the length of the update.
void VyxUpdate(unsigned milliseconds);
// Movie time in milliseconds: the sum of the lengths of all ticks run so far.
extern unsigned gnCurTick;
// Draws every level; nothing while there are no levels.
void VyxRender();
// The game hands back a movie it read for slot 8; the runtime keeps `image` and `constantTable`
// (arena memory) until it gives them back through slots 9 and 10. A null image changes nothing.
void VyxCompleteAnimationAsyncLoad(VyxSharedPtr<VyxFile> file, void* image, uint32_t imageSize, void* constantTable,
                                   uint32_t constantTableSize, void* loadHandle);

enum VyxInputType : int;
enum VyxInputState : int;
enum VyxInputController : int;
// Queues one input event for the next tick; ignored while the runtime is not started or has no
// scheduler.
void VyxAddToInputQueue(VyxInputType type, VyxInputState state, VyxInputController controller);
// The queued word: bit 0 set, the controller's low 8 bits at bit 2, the state's low 7 bits at
// bit 10, the type from bit 17.
uint32_t VyxPackInput(int type, int state, int controller);
// Keeps the focus on a button with a grid name (column_row at the end of its name), or gives it
// to the first such button; the game calls it once its movies are shown.
void VyxSetValidFocusButton();
// Stores the position of analog stick 0 or 1 for Key.getAnalogStickInfo; the game stores it
// before it queues the stick's event (type 501 or 502). Other sticks are ignored.
void VyxSetAnalogStickPosition(int stick, float x, float y);
bool VyxIsInitialized();
// Text to float as the C library's atof reads it in the "C" locale: leading blanks skipped, the
// longest number prefix read, 0 when there is none; beyond the float range it overflows to
// infinity. Script texts become numbers through it.
float Vyx_atoff(const char* text);
// Loads the movie `movieName` into the holder that `target` names (a level such as "_level1" is
// made when missing); an empty movie name only empties the target.
void VyxLoadAnimation(const char* movieName, const char* target);
// Destroys the movies of the zombie holders that scripts no longer use (all of them when
// `force`), newest first.
void VyxUpdateZombieVector(bool force);

// Calls the script function `functionName` from game code, on level 0's holder or on the holder
// that `targetPath` names from it, with the `argc` further arguments (NUL-terminated texts) as
// script strings, the first as the first argument. When `result` is given, the function's
// result is written there as text, cut to `resultCapacity` bytes with its terminator (empty
// when nothing was left).
void VyxCallFunction(const char* functionName, char* result, size_t resultCapacity, const char* targetPath, int argc,
                     ...);
