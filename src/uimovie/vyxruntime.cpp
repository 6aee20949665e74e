// The runtime's entry points and its global objects' start-up and shutdown order.

#include <cstdarg>
#include <vector>

#include "uimovie/qelstring.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxarray.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxruntimestate.h"
#include "uimovie/vyxstring.h"
#include "uimovie/vyxvaluevector.h"

VyxValueVector* gpZombieVector = nullptr;
QelStringC gstrTempString;
unsigned gnCurTick = 0;
int gbBackgroundColorSet = 0;
int bDefaultMouseWheel = 0;

namespace {

bool bInitialized = false;

void PassthruToMemFree(void* block, unsigned) { gVyxFuncs.memFree(block); }

}  // namespace

bool VyxIsInitialized() { return bInitialized; }

bool VyxInitialize(const VyxInitParmsT* parms) {
  const VyxInitParmsT defaults;
  const VyxInitParmsT& p = parms ? *parms : defaults;
  bDefaultMouseWheel = 0;
  if (!gVyxFuncs.memFreeSized) gVyxFuncs.memFreeSized = PassthruToMemFree;
  VyxInitializeGC();
  QelStringC::sVyxCallbacks = &gVyxFuncs;
  gstrTempString.Clear();
  StringPool::Initialize(p.stringPoolSize);
  gpValuesToRelease = new VyxValueVector(p.releaseVectorSize);
  gpZombieVector = p.zombieVectorSize > 0 ? new VyxValueVector(p.zombieVectorSize) : nullptr;
  VyxValueInitialize();
  if (!gVyxActionInterpreter.initialize(p)) {
    bInitialized = true;
    VyxShutdown(0);
    return false;
  }
  gpLoader = new VyxLoader;
  gnCurTick = 0;
  bInitialized = true;
  return true;
}

void VyxShutdown(int mode) {
  if (!bInitialized) return;
  gVyxActionInterpreter.m_shuttingDown = 1;
  delete gpLoader;
  gpLoader = nullptr;
  VyxValueShutdown(mode);
  VyxArray::CleanNativeFunctions();
  VyxGC::CleanAll();
  VyxValueShutdownRemaining();
  gpValuesToRelease->ReleaseValues();
  delete gpZombieVector;
  gpZombieVector = nullptr;
  gstrTempString.Clear();
  StringPool::Teardown();
  gpValuesToRelease->ReleaseValues();
  StringPool::ClearTemporaryPool();
  delete gpValuesToRelease;
  gpValuesToRelease = nullptr;
  QelStringC::sVyxCallbacks = nullptr;
  gVyxActionInterpreter.shutdown();
  bInitialized = false;
}

void VyxUpdate(unsigned) {
  if (!bInitialized) return;
  // Held for the update, so a file dropped inside it is deleted only at its end.
  std::vector<VyxSharedPtr<VyxFile>> pinned;
  if (gpLoader) {
    for (VyxFile* file : gpLoader->Files()) pinned.emplace_back(file);
    // No level holds a movie until the scheduler exists: the loader is polled so one can arrive.
    gpLoader->Update();
  }
  gpValuesToRelease->ReleaseValues();
  if (gbGarbageCollectThisFrame) {
    VyxGC::CleanUnreachable();
    gbGarbageCollectThisFrame = 0;
  }
  while (!pinned.empty()) pinned.pop_back();
}

void VyxRender() {}

void VyxCompleteAnimationAsyncLoad(VyxSharedPtr<VyxFile> file, void* image, uint32_t imageSize, void* constantTable,
                                   uint32_t constantTableSize, void* loadHandle) {
  if (!bInitialized || !gpLoader || !image) return;
  gpLoader->CompleteLoad(file.get(), static_cast<unsigned char*>(image), imageSize,
                         static_cast<unsigned char*>(constantTable), constantTableSize, loadHandle);
}

uint32_t VyxPackInput(int type, int state, int controller) {
  return 1u | (uint32_t(controller) & 0xffu) << 2 | (uint32_t(state) & 0x7fu) << 10 | uint32_t(type) << 17;
}

void VyxAddToInputQueue(VyxInputType, VyxInputState, VyxInputController) {
  // The input queue belongs to the scheduler; without one every event is ignored.
}

void VyxCallFunction(const char* functionName, char* result, size_t resultCapacity, const char* targetPath, int argc,
                     ...) {
  if (result && resultCapacity > 0) result[0] = '\0';
  std::vector<const char*> texts;
  va_list args;
  va_start(args, argc);
  for (int i = 0; i < argc; ++i) texts.push_back(va_arg(args, const char*));
  va_end(args);
  VyxValue* level0 = _VyxGetAnimationAtLevel(0);
  if (!level0 || !functionName) return;

  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  VyxValue* target = level0;
  if (targetPath) {
    const QelStringC path(targetPath);
    target = interpreter.getVariable(level0, level0, &path, 1, 1, 0);
  }
  const int before = interpreter.StackCount();
  for (size_t i = texts.size(); i-- > 0;) {
    VyxString* text = VyxString::Create();
    text->m_string = QelStringC(texts[i]);
    if (interpreter.Push(text)) continue;
    // A stack without room for every argument calls nothing.
    while (interpreter.StackCount() > before) interpreter.Pop();
    return;
  }
  const QelStringC name(functionName);
  VyxValue* function = interpreter.getVariable(target, target, &name, 1, 1, 0);
  interpreter.callFunction(target, function, int(texts.size()));
  // Only a result that the call left is read and popped, never a value from before it.
  if (interpreter.StackCount() <= before) return;
  if (result && resultCapacity > 0) interpreter.Top()->toString(result, resultCapacity);
  interpreter.Pop();
}
