// Holds only what name resolution needs so far.
#include "uimovie/vyxruntimestate.h"

#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxvalue.h"

VyxValue* VyxRuntimeState::spCurrentThis = nullptr;
VyxValue* VyxRuntimeState::spConstructorTop = nullptr;
VyxValue* VyxRuntimeState::spCurrentFunctionHolder = nullptr;
VyxValue* VyxRuntimeState::saLevelRoots[VyxRuntimeState::kLevelCount] = {};
VyxValue* VyxRuntimeState::saArguments[VyxRuntimeState::kArgumentSlots] = {};
uint32_t VyxRuntimeState::saSpareWords[4] = {};

namespace {

bool IsLevel(int level) { return level >= 0 && level < VyxRuntimeState::kLevelCount; }

}  // namespace

VyxValue* _VyxGetAnimationAtLevel(int level) {
  if (!IsLevel(level)) return nullptr;
  VyxValue*& slot = VyxRuntimeState::saLevelRoots[level];
  if (!slot && gpPool) {
    auto* holder = new VyxCIH(kVyxTypeCIHBare, nullptr, "");
    holder->setDepth(level);
    holder->AddRef();  // the level's
    slot = holder;
  }
  return slot;
}

VyxCIH* VyxLevelHolder(int level) {
  return IsLevel(level) ? VyxCIH::FromValue(VyxRuntimeState::saLevelRoots[level]) : nullptr;
}

VyxCIH* VyxFirstLevel() {
  for (int level = 0; level < VyxRuntimeState::kLevelCount; ++level) {
    if (VyxCIH* holder = VyxLevelHolder(level)) return holder;
  }
  return nullptr;
}

void VyxSetLevelHolder(int level, VyxCIH* holder) {
  if (!IsLevel(level)) return;
  VyxValue* old = VyxRuntimeState::saLevelRoots[level];
  VyxRuntimeState::saLevelRoots[level] = holder;
  if (holder) holder->setDepth(level);
  if (old && old != holder) old->Release();
}

void VyxUnlinkLevelHolder(VyxCIH* holder) {
  for (VyxValue*& slot : VyxRuntimeState::saLevelRoots) {
    if (slot == holder) slot = nullptr;
  }
}

void VyxClearLevels() {
  for (VyxValue*& slot : VyxRuntimeState::saLevelRoots) {
    VyxCIH* holder = VyxCIH::FromValue(slot);
    if (!holder) continue;
    holder->AddRef();
    slot = nullptr;
    holder->setGCRoot(0);
    holder->ClearCIH(true);
    holder->Release();  // the level's
    holder->Release();
  }
}

void VyxRegisterLevelReferences() {
  for (VyxValue* slot : VyxRuntimeState::saLevelRoots) VyxGC::MarkValue(slot);
}

VyxValue* VyxHolderParent(VyxValue* holder) {
  VyxCIH* cih = VyxCIH::FromValue(holder);
  return cih ? cih->getParent() : nullptr;
}

VyxValue* VyxGetArgument(int index) {
  if (index < 0 || index >= VyxRuntimeState::kArgumentSlots || !VyxRuntimeState::saArguments[index]) {
    return gpUndefinedValue;
  }
  return VyxRuntimeState::saArguments[index];
}
