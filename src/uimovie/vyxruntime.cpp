// The runtime's entry points and its global objects' start-up and shutdown order.

#include <cstdarg>
#include <vector>

#include "uimovie/qelstring.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxarray_local.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacteranimationinst_local.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxclipstack_local.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxlinker_local.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxrenderingcontext.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxvaluevector.h"

// Stays null when zombieVectorSize is not positive, and VyxUpdateZombieVector then returns at
// once.
VyxValueVector* gpZombieVector = nullptr;
QelStringC gstrTempString;
unsigned gnCurTick = 0;
int gbBackgroundColorSet = 0;
int bDefaultMouseWheel = 0;

namespace {

// VyxShutdown does nothing while this is false, so a failing start-up sets it just before calling
// VyxShutdown to have the parts already made torn down.
bool bInitialized = false;

void PassthruToMemFree(void* block, unsigned) { gVyxFuncs.memFree(block); }

}  // namespace

bool VyxIsInitialized() { return bInitialized; }

// Builds the runtime from the bottom up: collector, string callbacks, string pool, value vectors,
// values and interpreter, then loader, linker and animation pool. Null `parms` means the defaults
// of VyxInitParmsT. After a false return the runtime has been shut down again, so the caller has
// nothing to undo.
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
  gpLinker = new VyxLinker;
  // Made only when the loader and linker both exist, so the single test of gpPool below covers all
  // three.
  gpPool = gpLoader && gpLinker ? new VyxAnimationPoolData(p) : nullptr;
  if (!gpPool) {
    if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("VyxInitialize: no memory for the loader, linker or scheduler\n");
    bInitialized = true;
    VyxShutdown(0);
    return false;
  }
  VyxMath::ClipStackInit(VyxMath::kClipStackBytes);
  gnCurTick = 0;
  bInitialized = true;
  return true;
}

// A second call does nothing. This also runs on a half-made runtime after a failed start-up, where
// the loader, linker and pool may be null; gpPool is therefore tested before use, and the deletes
// accept null.
void VyxShutdown(int mode) {
  if (!bInitialized) return;
  gVyxActionInterpreter.m_shuttingDown = 1;
  VyxMath::ClipStackShutdown();
  if (gpPool) gpPool->PreDestroy();
  // Forced, so holders with a nonzero zombie count are destroyed too, before the linker, loader
  // and pool are deleted.
  VyxUpdateZombieVector(true);
  delete gpLinker;
  gpLinker = nullptr;
  delete gpLoader;
  gpLoader = nullptr;
  VyxValueShutdown(mode);
  VyxArray::CleanNativeFunctions();
  VyxCharacterInst::CleanNativeFunctions();
  VyxGC::CleanAll();
  VyxValueShutdownRemaining();
  gpValuesToRelease->ReleaseValues();
  delete gpPool;
  gpPool = nullptr;
  delete gpZombieVector;
  gpZombieVector = nullptr;
  gstrTempString.Clear();
  StringPool::Teardown();
  // Drained a second time, since the steps after the first drain may have queued more values and
  // the vector itself is deleted just below.
  gpValuesToRelease->ReleaseValues();
  StringPool::ClearTemporaryPool();
  delete gpValuesToRelease;
  gpValuesToRelease = nullptr;
  QelStringC::sVyxCallbacks = nullptr;
  gVyxActionInterpreter.shutdown();
  bInitialized = false;
}

namespace {

// The lowest level's movie instance, when that level is a defined movie holder.
VyxCharacterAnimationInst* LowestMovie() {
  VyxCIH* root = VyxFirstLevel();
  if (!root || root->isUndefined() || root->getVtblIndex() != kVyxTypeCIHMovie) return nullptr;
  return static_cast<VyxCharacterAnimationInst*>(root->getInstance());
}

// Runs whole ticks of the lowest level's frame duration; the rest is kept for the next update.
// True when a tick ran.
bool RunTicks(VyxCharacterAnimationInst* instance, unsigned milliseconds) {
  const unsigned tick = instance->FrameDuration();
  // A movie is refused at load when its frame duration is 0.
  if (tick == 0) return false;
  // With a frame of 40 ms, 90 ms passed and 10 kept from before, acc is 100: two ticks run and 20
  // is kept for the next update.
  unsigned acc = milliseconds + instance->m_remainder;
  bool ran = false;
  while (acc >= tick) {
    acc -= tick;
    gpPool->tickIntervalTimers(tick);
    gpPool->getRootDisplayList().tick();
    gpPool->runActions();
    gpPool->ProcessInputs();
    gpLinker->Update();
    gnCurTick += tick;
    ran = true;
    // With no movie left there is nothing to tick and no instance to keep the rest in, so the
    // leftover time is dropped. This test also keeps the LowestMovie() call after the loop from
    // giving null.
    if (!LowestMovie()) return true;
  }
  // A tick may have placed another movie at the lowest level: the rest goes to the one there now.
  LowestMovie()->m_remainder = acc;
  return ran;
}

}  // namespace

void VyxUpdate(unsigned milliseconds) {
  if (!bInitialized) return;
  // Held for the update, so a file dropped inside it is deleted only at its end.
  std::vector<VyxSharedPtr<VyxFile>> pinned;
  if (gpLoader) {
    for (VyxFile* file : gpLoader->Files()) pinned.emplace_back(file);
  }
  if (VyxCharacterAnimationInst* instance = LowestMovie()) {
    RunTicks(instance, milliseconds);
  } else {
    // Without a movie the linker still has to run, since RunTicks, the other place that updates
    // it, is not reached. Queued inputs are dropped rather than kept for a movie that comes later.
    gpLinker->Update();
    gpPool->ClearInputs();
  }
  gpValuesToRelease->ReleaseValues();
  if (gbGarbageCollectThisFrame) {
    VyxGC::CleanUnreachable();
    gbGarbageCollectThisFrame = 0;
  }
  while (!pinned.empty()) pinned.pop_back();
}

void VyxRender() {
  if (!bInitialized || !gpPool || !gpRenderingContext) return;
  gpPool->clearBIL();
  gpRenderingContext->BeginFrame();
  // Popped below only when this push succeeded, so the clip stack stays balanced after a refused
  // one.
  const bool pushed = VyxMath::ClipStackPushUnit();
  gpPool->getRootDisplayList().render(gpRenderingContext, kVyxMaskNone);
  if (pushed) VyxMath::ClipStackPop();
}

void VyxLoadAnimation(const char* movieName, const char* target) {
  if (!bInitialized) return;
  gbBackgroundColorSet = 0;
  gpLinker->Load(movieName ? movieName : "", target);
}

// Destroys the instances of zombie holders. Unless `force` is set, a holder with a nonzero zombie
// count is left for a later call; VyxScriptFunctionBase raises that count on its root movie, so a
// removed movie's instance stays while functions rooted in it exist.
void VyxUpdateZombieVector(bool force) {
  if (!gpZombieVector) return;
  for (int i = gpZombieVector->GetCount(); i-- > 0;) {
    // Destroying one holder may remove further items, so the index can lie past the end: at i = 5
    // with 3 items left, the loop just steps down to 2.
    if (i >= gpZombieVector->GetCount()) continue;
    VyxCIH* holder = VyxCIH::FromValue(gpZombieVector->GetItem(i));
    if (!holder || holder->getRemovalState() != VyxCIH::kZombie || (!force && holder->getZombieCount() != 0)) continue;
    gpZombieVector->RemoveItem(i);
    // The holder is off the list and marked live before its instance is destroyed, so a nested
    // call made during that destruction does not handle it again.
    holder->setRemovalState(VyxCIH::kLive);
    if (holder->getVtblIndex() == kVyxTypeCIHMovie) {
      auto* instance = static_cast<VyxCharacterAnimationInst*>(holder->getInstance());
      if (instance && instance->getFile()) {
        instance->getFile()->m_state = kVyxFileLinked;
        instance->ReleaseFile();
      }
    }
    holder->setGCRoot(0);
    holder->DestroyInstance();
    VyxPartialGarbageCollection();
  }
}

void VyxCompleteAnimationAsyncLoad(VyxSharedPtr<VyxFile> file, void* image, uint32_t imageSize, void* constantTable,
                                   uint32_t constantTableSize, void* loadHandle) {
  if (!bInitialized || !gpLoader || !image) return;
  gpLoader->CompleteLoad(file.get(), static_cast<unsigned char*>(image), imageSize,
                         static_cast<unsigned char*>(constantTable), constantTableSize, loadHandle);
}

uint32_t VyxPackInput(int type, int state, int controller) {
  // Bit 0 is set in every packed input, so the word is not 0 even when all three parts are. The
  // controller takes bits 2 to 9, the state bits 10 to 16, and the type starts at bit 17. Type 1,
  // state 2 and controller 3 give 1 + 12 + 2048 + 131072 = 133133.
  return 1u | (uint32_t(controller) & 0xffu) << 2 | (uint32_t(state) & 0x7fu) << 10 | uint32_t(type) << 17;
}

void VyxAddToInputQueue(VyxInputType type, VyxInputState state, VyxInputController controller) {
  if (!bInitialized || !gpPool) return;
  gpPool->addInput(VyxPackInput(type, state, controller));
}

void VyxCallFunction(const char* functionName, char* result, size_t resultCapacity, const char* targetPath, int argc,
                     ...) {
  // Emptied first, so every early return below leaves the caller a valid empty string.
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
  // Pushed from last to first, so the first argument ends on top of the stack.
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
