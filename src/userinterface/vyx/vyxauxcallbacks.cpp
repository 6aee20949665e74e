// The callback table as the platform layer fills it, and its small answers: background colour,
// matrix and colour transform, clock, byte counts, stage size and the default variable requests.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "corelib/filesys.h"
#include "corelib/filesys_sync.h"
#include "corelib/math_matrix.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/viewport.h"
#include "platform/os/os.h"
#include "uimovie/vyxsysclock.h"
#include "uimovie/vyxtransforms.h"
#include "userinterface/vyx/vyxaux_local.h"
#include "userinterface/vyx/vyxauxqelglvant.h"

// Answers the runtime through gVyxFuncs, which VyxAuxQelGLVANT_SetupCallbacks fills.
// SetVertexMatrix and SetColourTransform draw nothing: they store the current state in these
// globals, and the point and colour helpers and the mask stack read it later, so a setter has to
// run before the work that depends on it. Variable texts are built in blocks from slot 0, which
// the set-up leaves alone and which must be filled for them to succeed. Stage size and background
// colour go through gpQelGLView and give zero or do nothing without it.
float vertexMatrix[4][4];
float vertexMatrixIntegralTranslate[4][4];
// Scale 1 and translate 0 are the identity, so colours pass through unchanged until the first
// SetColourTransform.
float colourScale[4] = {1, 1, 1, 1};
float colourTranslate[4];
float gfColourModulator[4] = {1, 1, 1, 1};
float gfColourTranslate[4];

namespace {

constexpr float kByteToUnit = 0.003921569f;  // 1 / 255
// Flags of the variable file's block.
constexpr uint32_t kVariableFileFlags = 1024;

// The empty bodies from here to customControlUpdate give their table entries something callable,
// so the runtime can use them without a null test.
void VyxAuxQelGLVANT_DebugPrint(const char*, ...) {}
void DebugAddSavedInput(void*, int) {}
void DebugSetScreenGrabPending(const char*) {}
void FreeConstantTable(void*) {}
void LoadAnimationCompleted(const char*, const char*) {}
void command(const char*, const char*) {}
void sendVariables(const char*, const char*, const char*, const char*, int) {}
void* allocateStringFF(VyxAllocateStringParameters*) { return nullptr; }
void deallocateStringFF(void*, unsigned) {}
void drawStringFF(void*, VyxMaskRenderOperation) {}
void freeSound(void*) {}
void freeTexture(void*) {}
void freeRenderingUnit(void*) {}
void customControlRender(char*, char*, void*, const char*) {}
int customControlUpdate(void*) { return 0; }

// A zero-ended copy of `length` bytes from slot 0.
char* CopyText(const void* bytes, size_t length) {
  // At UINT32_MAX the size length + 1 would wrap to 0 in the 32-bit cast, and the terminator would
  // land outside the block.
  if (!gVyxFuncs.memAlloc || length >= UINT32_MAX) return nullptr;
  auto* text = static_cast<char*>(gVyxFuncs.memAlloc(unsigned(length + 1)));
  if (!text) return nullptr;
  if (length) std::memcpy(text, bytes, length);
  text[length] = '\0';
  return text;
}

// The ranges must match the branches of UCS2ToUTF8, because the sum of these sizes is the buffer
// that function fills without a bounds check.
size_t UTF8Size(uint16_t unit) { return unit <= 0x7F ? 1 : unit <= 0x7FF ? 2 : 3; }

// Reads each unit high byte first and writes no terminator; the returned byte count tells the
// caller where to put it. For example 0x00E9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
size_t UCS2ToUTF8(const uint8_t* units, size_t count, char* out) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t u = uint16_t(units[2 * i] << 8 | units[2 * i + 1]);
    if (u <= 0x7F) {
      out[at++] = char(u);
    } else if (u <= 0x7FF) {
      out[at++] = char(0xC0 | u >> 6);
      out[at++] = char(0x80 | (u & 0x3F));
    } else {
      out[at++] = char(0xE0 | u >> 12);
      out[at++] = char(0x80 | ((u >> 6) & 0x3F));
      out[at++] = char(0x80 | (u & 0x3F));
    }
  }
  return at;
}

bool IsUTF8File(const uint8_t* bytes, uint32_t size) {
  return size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}
bool IsUCS2File(const uint8_t* bytes, uint32_t size) { return size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF; }

// One channel through the transform, limited to 0..255.
unsigned TransformChannel(unsigned value, float multiply, float add) {
  // The multiply comes before the add, and the cast below truncates: 128 with multiply 0.5 and add
  // 0.25 gives about 0.501, times 255 is 127.75, so 127.
  const float v = std::clamp(float(value) * kByteToUnit * multiply + add, 0.0f, 1.0f);
  return unsigned(v * 255.0f);
}

}  // namespace

void VyxAuxSetSharedColour(const float modulator[4], const float translate[4]) {
  std::memcpy(gfColourModulator, modulator, sizeof gfColourModulator);
  std::memcpy(gfColourTranslate, translate, sizeof gfColourTranslate);
}

// Overwrites whatever these entries held, so a game that wants its own callback must install it
// after this call. The load code compares the loadSound entry with the function set here and
// leaves sample banks alone when it was replaced.
void VyxAuxQelGLVANT_SetupCallbacks() {
  VyxUserFunctions& f = gVyxFuncs;
  f.reserved3 = nullptr;
  f.SetBackgroundColour = SetBackgroundColour;
  f.DebugPrint = VyxAuxQelGLVANT_DebugPrint;
  f.addSavedInput = DebugAddSavedInput;
  f.setScreenGrabPending = DebugSetScreenGrabPending;
  f.LoadAnimation = LoadAnimation;
  f.FreeAnimation = FreeAnimation;
  f.FreeConstantTable = FreeConstantTable;
  f.LoadAnimationCompleted = LoadAnimationCompleted;
  f.fsCommand = command;
  f.loadVariables = loadVariables;
  f.loadVariablesNULL = loadVariablesNULL;
  f.setExternVariable = command;
  f.getExternVariable = getVariableCrap;
  f.sendVariables = sendVariables;
  f.allocateString = allocateStringFF;
  f.deallocateString = deallocateStringFF;
  f.drawString = drawStringFF;
  f.loadSound = loadSound;
  f.freeSound = freeSound;
  f.startSound = startSound;
  f.startSoundStream = startSoundStream;
  f.loadTexture = loadTexture;
  f.freeTexture = freeTexture;
  f.bindTexture = bindTexture;
  f.loadRenderingUnit = loadRenderingUnit;
  f.freeRenderingUnit = freeRenderingUnit;
  f.SetVertexMatrix = SetVertexMatrix;
  f.SetColourTransform = SetColourTransform;
  f.drawRenderingUnit = drawRenderingUnit;
  f.customControlRender = customControlRender;
  f.customControlUpdate = customControlUpdate;
  f.hitTest = nullptr;
  f.GetClock = VyxAuxQelGLVANT_GetVantTimeClock;
  f.getBytesTotal = getBytesTotal;
  f.getBytesLoaded = getBytesLoaded;
  f.getStageHeight = getStageHeight;
  f.getStageWidth = getStageWidth;
}

void SetBackgroundColour(unsigned argb) {
  if (!gpQelGLView) return;
  // Rotates alpha from the top byte to the bottom one: 0xFF102030 becomes 0x102030FF, which is
  // then split into red, green, blue and alpha.
  const unsigned rgba = (argb << 8) | (argb >> 24);
  gpQelGLView->SetBackgroundColour({uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)});
}

// Widens the runtime's 2D matrix to 4x4 with the translation in the last row. A null matrix keeps
// the previous one.
void SetVertexMatrix(VyxMatrix* m) {
  if (!m) return;
  std::memset(vertexMatrix, 0, sizeof vertexMatrix);
  vertexMatrix[0][0] = m->a;
  vertexMatrix[0][1] = m->b;
  vertexMatrix[1][0] = m->c;
  vertexMatrix[1][1] = m->d;
  vertexMatrix[2][2] = 1.0f;
  vertexMatrix[3][0] = m->tx;
  vertexMatrix[3][1] = m->ty;
  // Units and the masks pushed under this matrix share the z offset of 1, apart from the
  // full-viewport mask fill, which uses _gDepth.
  vertexMatrix[3][2] = 1.0f;
  vertexMatrix[3][3] = 1.0f;
  std::memcpy(vertexMatrixIntegralTranslate, vertexMatrix, sizeof vertexMatrix);
  // The cast cuts toward zero, so a translation of 10.75 becomes 10 and -3.5 becomes -3; scale and
  // rotation stay exact.
  for (int i = 0; i < 3; ++i) vertexMatrixIntegralTranslate[3][i] = float(int(vertexMatrix[3][i]));
}

// Uses the matrix of the last SetVertexMatrix; it starts as all zeros, not as the identity. Either
// output may be null when the caller needs one coordinate.
void VyxAuxQelGLVANT_TransformPoint(float x, float y, float* outX, float* outY) {
  const float in[3] = {x, y, 0.0f};
  float out[3];
  MATRIX4_vect3mult3(in, vertexMatrix, out);
  if (outX) *outX = out[0];
  if (outY) *outY = out[1];
}

void SetColourTransform(VyxCXForm* t) {
  if (!t) return;
  std::memcpy(colourScale, t->multiply, sizeof colourScale);
  std::memcpy(colourTranslate, t->add, sizeof colourTranslate);
}

unsigned VyxAuxQelGLVANT_TransformColour(unsigned c) {
  // Channels of `c` from the top: red, green, blue, alpha; the transform keeps alpha first.
  constexpr int kTransformIndex[4] = {1, 2, 3, 0};
  unsigned out = 0;
  for (int channel = 0; channel < 4; ++channel) {
    // Channel 0 is red at shift 24 and uses transform entry 1; channel 3 is alpha at shift 0 and
    // uses entry 0.
    const int shift = 24 - 8 * channel;
    const int k = kTransformIndex[channel];
    out |= TransformChannel((c >> shift) & 0xFF, colourScale[k], colourTranslate[k]) << shift;
  }
  return out;
}

void VyxAuxQelGLVANT_GetVantTimeClock(VyxSysClock* clock, bool) {
  if (!clock) return;
  OSCalendarTime calendar{};
  OSTicksToCalendarTime(OSGetTime(), &calendar);
  // The conversion is done before this point, so interrupts stay off just for the stores, and
  // other code on this core cannot see a half-written clock.
  const BOOL level = OSDisableInterrupts();
  clock->seconds = calendar.sec;
  clock->minutes = calendar.min;
  clock->hours = calendar.hour;
  clock->dayOfWeek = calendar.wday;
  clock->dayOfMonth = calendar.mday;
  clock->month = calendar.mon;
  clock->year = calendar.year;
  clock->milliseconds = calendar.msec;
  OSRestoreInterrupts(level);
}

int getBytesTotal(const char* name, VyxGetBytesEnum kind) {
  if (int(kind) != 0 || !name) return 0;
  char path[512];
  const int n = std::snprintf(path, sizeof path, "%s%s.big", gszFilePrefix, name);
  // snprintf returns the length the full path would have had, so 512 or more means it was cut and
  // could name another file. A missing file counts as 0 bytes.
  if (n < 0 || size_t(n) >= sizeof path || !FILE_exists(path)) return 0;
  return FILE_size(path);
}

// For kind 0 the loaded count equals the total: a running read is not measured, so a movie counts
// as loaded as soon as its archive exists.
int getBytesLoaded(const char* name, VyxGetBytesEnum kind) {
  return int(kind) == 0 || int(kind) == 1 ? getBytesTotal(name, kind) : 0;
}

float getStageWidth() {
  // GetShape fills six values at once; the zeros are the answer when there is no viewport.
  float x = 0, y = 0, width = 0, height = 0, depthNear = 0, depthFar = 0;
  if (gpQelGLView) gpQelGLView->GetShape(x, y, width, height, depthNear, depthFar);
  return width;
}

float getStageHeight() {
  float x = 0, y = 0, width = 0, height = 0, depthNear = 0, depthFar = 0;
  if (gpQelGLView) gpQelGLView->GetShape(x, y, width, height, depthNear, depthFar);
  return height;
}

// Even the empty text is a block of its own from slot 0, so it can be owned and freed like the
// answer of loadVariables.
char* loadVariablesNULL() { return CopyText("", 0); }

char* VyxAuxDecodeVariableFile(const uint8_t* bytes, uint32_t size) {
  if (!bytes) return CopyText("", 0);
  if (IsUTF8File(bytes, size)) return CopyText(bytes + 3, size - 3);
  if (!IsUCS2File(bytes, size)) return CopyText(bytes, size);
  // A trailing odd byte is no unit.
  const size_t count = (size - 2) / 2;
  const uint8_t* units = bytes + 2;
  // Measures first, then allocates and converts. The bytes FE FF 00 41 20 AC hold two units of 1
  // and 3 bytes, so length is 4 and the block takes 5.
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length += UTF8Size(uint16_t(units[2 * i] << 8 | units[2 * i + 1]));
  if (!gVyxFuncs.memAlloc || length >= UINT32_MAX) return nullptr;
  auto* text = static_cast<char*>(gVyxFuncs.memAlloc(unsigned(length + 1)));
  if (!text) return nullptr;
  text[UCS2ToUTF8(units, count, text)] = '\0';
  return text;
}

char* loadVariables(const char* name) {
  char path[512];
  const int n = std::snprintf(path, sizeof path, "%s%s", gszFilePrefix, name ? name : "");
  int size = 0;
  // A path that does not fit or a file that does not load leaves null here, which decodes to an
  // empty text, so null comes back just when slot 0 gives no memory.
  void* file = n >= 0 && size_t(n) < sizeof path ? FILE_loadsizez(path, kVariableFileFlags, &size) : nullptr;
  char* text = VyxAuxDecodeVariableFile(static_cast<const uint8_t*>(file), file && size > 0 ? uint32_t(size) : 0);
  // The decoded text is a separate copy, so the file block can go now.
  FILESYS_free(file);
  return text;
}

const char* getVariableCrap(const char* name) {
  if (name && std::strcmp(name, "in_vyx") == 0) return CopyText("1", 1);
  char answer[300];
  const int n = std::snprintf(answer, sizeof answer, "<value of '%s'>", name ? name : "");
  // A long name is cut to the 299 characters that answer holds, since snprintf reports the uncut
  // length; a formatting error gives the empty text.
  return CopyText(answer, n < 0 ? 0 : std::min(size_t(n), sizeof answer - 1));
}
